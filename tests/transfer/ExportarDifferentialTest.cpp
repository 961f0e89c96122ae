// The unattended run against the window: each scenario runs once through the window's own two
// procedures ("Conectar al Servidor", then "Importar" on the scenario's tables) with scripted
// answers, and once through the `exportar` program, run as a process on fresh copies of the same
// databases with a job file and the policy that gives the same answers. The destination's rows,
// each table's account (read back from "Finalizado" on the window's side, from exportar's line on
// the other), the rows listed as not saved (exportar's CSV against what the window's run noted) and
// the exit status the window's accounts call for must all be the same.
//
// Bad options and bad job files: each gets its Spanish message and exit status 2, and leaves the
// destination, the CSV and the log as they were.
#include "DifferentialRun.h"

#include "connect/Command2.h"
#include "tools/exportar/Job.h"
#include "tools/exportar/RunReport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <sys/stat.h>

#include <map>

namespace transfer_tests {
namespace {

// The window's fields and list, for both of its procedures.
class WindowForm : public connecting::ConnectForm, public transfer::TransferForm {
public:
    bool OptTipo0Selected() const override { return accessSource; }
    bool OptJet0Selected() const override { return false; }
    support::TextBoxArray& txtfields() override { return fields; }
    support::ListBoxControl& List1() override { return list; }
    int ChkIgnora() const override { return ignoreDuplicates; }
    bool accessSource = false;
    int ignoreDuplicates = 0;
    testing_support::FakeTextBoxes fields;
    testing_support::FakeListBox list;
};

// The notes of each table of the window's run, in exportar's CSV form.
class NoteCollector : public transfer::TableWatcher {
public:
    void tableEnded(const transfer::TableAccount& account, bool) override {
        using K = transfer::RowNote::Kind;
        for (const transfer::RowNote& n : account.notes()) {
            const QString kind = n.kind == K::Duplicate ? QStringLiteral("omitida")
                                 : n.kind == K::Refused ? QStringLiteral("rechazada")
                                 : n.kind == K::Lost    ? QStringLiteral("no guardada")
                                                        : QStringLiteral("no copiada");
            rows << QStringLiteral("%1|%2|%3|%4|%5").arg(account.table()).arg(n.row).arg(n.key, kind, n.reason);
        }
    }
    QStringList rows;
};

struct Outcome {
    QStringList destination;
    QStringList accounts;  // "TABLE read ins upd dup ref notcopied lost"
    QStringList listed;
    int status = -1;
    bool skipped = false;  // a table of the scenario is not in the source's list
    QString errorText;
};

QStringList dump(const SqliteFile& file) {
    QStringList out;
    for (const QString& table : file.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        const std::string sql = "SELECT rowid, * FROM \"" + table.toStdString() + "\" ORDER BY rowid";
        for (const QString& row : file.rows(sql.c_str())) out << table + QStringLiteral(": ") + row;
    }
    return out;
}

QString accountLine(const QString& table, long read, long ins, long upd, long dup, long ref, long nc, long lost) {
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(table)
        .arg(read)
        .arg(ins)
        .arg(upd)
        .arg(dup)
        .arg(ref)
        .arg(nc)
        .arg(lost);
}

QString accessFileOf(const Scenario& sc) { return sc.accessFile; }

QStringList selectedNames(const Scenario& sc) {
    QStringList names;
    for (int i : sc.selected) names << sc.tables[i];
    return names;
}

void prepare(const Scenario& sc, const SqliteFile& source, const SqliteFile& dest) {
    for (const std::string& sql : sc.sourceSql) source.exec({sql.c_str()});
    for (const std::string& sql : sc.destSql) dest.exec({sql.c_str()});
}

// `watched`: the run is given a watcher, as exportar gives it; without, it runs as the window does.
Outcome windowRun(const Scenario& sc, bool watched = true) {
    TestFolder dir;
    SqliteFile source(dir.filePath(QStringLiteral("origen.db"))), dest(dir.filePath(QStringLiteral("destino.db")));
    prepare(sc, source, dest);
    Outcome outcome;
    support::ScriptedDialogs dialogs;
    NoteCollector notes;
    {
        support::FormObjects objects{dialogs};
        WindowForm form;
        const QString access = accessFileOf(sc);
        form.accessSource = !access.isEmpty();
        form.fields.set(access.isEmpty() ? QStringLiteral("databaseori") : QStringLiteral("baseaccess"),
                        access.isEmpty() ? source.path() : access);
        form.fields.set(QStringLiteral("database"), dest.path());
        form.fields.set(QStringLiteral("baseaccesspassword"), sc.accessPassword);
        if (access.isEmpty()) form.fields.set(QStringLiteral("FechaDesde"), sc.date);
        form.ignoreDuplicates = sc.ignoreDuplicates;
        connecting::Command2_Click(form, objects);
        if (!sc.accessFile.isEmpty())
            for (int i = 0; i < form.list.ListCount(); ++i) form.list.select(i);
        for (const QString& name : selectedNames(sc)) {
            const qsizetype at = form.list.items.indexOf(name);
            if (at < 0) {
                outcome.skipped = true;
                return outcome;
            }
            form.list.select(static_cast<int>(at));
        }
        transfer::Command1_Click(form, objects, transfer::CopyMode::Batched, transfer::SourceReading::AsMeasured,
                                 watched ? &notes : nullptr);
        dialogs.procedureEnded();
        dbaccess::commitAllOpenSessions();
    }
    outcome.destination = dump(dest);
    // The exit status the window's run calls for, read from what it showed.
    int status = exportar::status::Ok;
    for (const Shown& s : dialogs.shownOf(Shown::Kind::MessageBox)) {
        if (s.text != QStringLiteral("Finalizado")) {
            status = std::max(status, exportar::status::TableAbandoned);  // "La tabla … no existe …"
            continue;
        }
        const Account a = Account::from(s.details);
        const QString table = s.details.section(QLatin1Char('\n'), 0, 0).section(QStringLiteral(": "), 1);
        outcome.accounts << accountLine(table, a.read, a.inserted, a.updated, a.duplicates, a.refused, a.notCopied,
                                        a.lost);
        if (a.lost > 0 || s.details.contains(QStringLiteral("Se perdió la conexión")) ||
            s.details.contains(QStringLiteral("se detuvo antes del final")))
            status = std::max(status, exportar::status::TableAbandoned);
        if (a.refused > 0 || a.notCopied > 0) status = std::max(status, exportar::status::RowsRefused);
    }
    if (dialogs.unansweredQuestions() > 0) status = exportar::status::RunAbandoned;
    outcome.status = status;
    outcome.listed = notes.rows;
    return outcome;
}

QString exportarProgram() { return QStringLiteral(EXPORTAR); }

struct Process {
    int status = -1;
    QString out, err;
};

Process runExportar(const QStringList& arguments,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(exportarProgram(), arguments);
    EXPECT_TRUE(p.waitForFinished(600000)) << "exportar did not end";
    Process r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Splits one CSV line as exportar writes it (fields quoted only where they must be).
QStringList csvFields(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

Outcome exportarRun(const Scenario& sc) {
    TestFolder dir;
    SqliteFile source(dir.filePath(QStringLiteral("origen.db"))), dest(dir.filePath(QStringLiteral("destino.db")));
    prepare(sc, source, dest);
    const QString jobPath = dir.filePath(QStringLiteral("trabajo.ini")),
                  csv = dir.filePath(QStringLiteral("filas.csv"));
    {
        QSettings job(jobPath, QSettings::IniFormat);
        const QString access = accessFileOf(sc);
        if (access.isEmpty()) {
            job.setValue(QStringLiteral("origen/base"), source.path());
            job.setValue(QStringLiteral("tablas/nombres"), selectedNames(sc));
            if (!sc.date.isEmpty()) job.setValue(QStringLiteral("opciones/fecha_desde"), sc.date);
        } else {
            job.setValue(QStringLiteral("origen/access"), access);
            job.setValue(QStringLiteral("tablas/todas"), QStringLiteral("si"));
        }
        job.setValue(QStringLiteral("destino/base"), dest.path());
        job.setValue(QStringLiteral("opciones/ignorar_duplicados"), sc.ignoreDuplicates ? "si" : "no");
        job.setValue(QStringLiteral("opciones/csv"), csv);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("EXPORTADOR_CLAVE_ORIGEN"), sc.accessPassword);
    const Process p = runExportar({QStringLiteral("--trabajo"), jobPath}, env);
    Outcome outcome;
    outcome.status = p.status;
    outcome.errorText = p.err;
    outcome.destination = dump(dest);
    // "TABLE: leídas 1, insertadas 2, actualizadas 3, omitidas por duplicadas 4, rechazadas 5, no copiadas 6, no
    // guardadas 7[; …]"
    const QRegularExpression line(QStringLiteral(
        "^(.+): leídas (\\d+), insertadas (\\d+), actualizadas (\\d+), omitidas por duplicadas (\\d+), rechazadas "
        "(\\d+), no copiadas (\\d+), no guardadas (\\d+)"));
    for (const QString& l : p.out.split(QLatin1Char('\n'))) {
        const auto m = line.match(l);
        // A table the run was copying when it was abandoned gets a line of its own ("interrumpida")
        // where the window shows no "Finalizado".
        if (!m.hasMatch() || l.endsWith(QStringLiteral("; interrumpida"))) continue;
        outcome.accounts << m.captured(1) + QLatin1Char(' ') +
                                QStringList{m.captured(2), m.captured(3), m.captured(4), m.captured(5),
                                            m.captured(6), m.captured(7), m.captured(8)}
                                    .join(QLatin1Char(' '));
    }
    QFile file(csv);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_FALSE(lines.isEmpty());
        if (!lines.isEmpty()) {
            EXPECT_EQ(lines.takeFirst(), QStringLiteral("tabla,fila,clave,resultado,motivo"));
        }
        for (const QString& l : lines) outcome.listed << csvFields(l).join(QLatin1Char('|'));
    }
    return outcome;
}

bool unattendedShape(const Scenario& sc) {
    return sc.failFetchNumber == 0 && sc.cutSourceAtFetch == 0 && sc.cancelFromUpdate == 0 && sc.answers.empty();
}

// Runs each scenario both ways and compares; answers how many ran, and the statuses seen.
std::map<int, int> expectSameUnattended(const std::vector<Scenario>& scenarios, int& ran) {
    std::map<int, int> statuses;
    for (const Scenario& sc : scenarios) {
        if (!unattendedShape(sc)) continue;
        const Outcome window = windowRun(sc);
        if (window.skipped) continue;
        // A watcher changes nothing of the copy: the window's run without one ends the same.
        const Outcome unwatched = windowRun(sc, false);
        EXPECT_EQ(unwatched.destination, window.destination) << sc.name;
        EXPECT_EQ(unwatched.accounts, window.accounts) << sc.name;
        EXPECT_EQ(unwatched.status, window.status) << sc.name;
        EXPECT_TRUE(unwatched.listed.isEmpty()) << sc.name;
        const Outcome unattended = exportarRun(sc);
        EXPECT_EQ(unattended.destination, window.destination) << sc.name;
        EXPECT_EQ(unattended.accounts, window.accounts) << sc.name << "\n" << unattended.errorText.toStdString();
        EXPECT_EQ(unattended.listed, window.listed) << sc.name;
        EXPECT_EQ(unattended.status, window.status) << sc.name << "\n" << unattended.errorText.toStdString();
        if (::testing::Test::HasFailure()) break;
        ++ran;
        ++statuses[window.status];
    }
    return statuses;
}

TEST(ExportarDifferential, theTransferScenariosAsTheWindowRunsThem) {
    int ran = 0;
    const auto statuses = expectSameUnattended(namedScenarios(), ran);
    RecordProperty("scenarios", ran);
    EXPECT_GE(ran, 5);
    // The scenarios reach more than one outcome: a differential of runs that all end well would
    // not show that the statuses follow the accounts.
    EXPECT_GE(statuses.size(), 2u);
}

TEST(ExportarDifferential, theNextDaysImports) {
    int ran = 0;
    std::vector<Scenario> scenarios = rerunScenarios();
    for (Scenario& sc : generatedScenarios(34, 6, false, true)) scenarios.push_back(std::move(sc));
    const auto statuses = expectSameUnattended(scenarios, ran);
    RecordProperty("scenarios", ran);
    EXPECT_GE(ran, 8);
    EXPECT_GE(statuses.count(exportar::status::Ok) + statuses.count(exportar::status::RowsRefused), 1u);
}

// Access files written by Access (Jet 3, Jet 4 with a database password, ACE), every table of
// each, into SQLite tables made from the file's own definitions by mdbtools (an independent reader
// of the format); the password reaches exportar through EXPORTADOR_CLAVE_ORIGEN.
TEST(ExportarDifferential, accessFiles) {
    struct File {
        const char* name;
        const char* password;
        int tables;
    };
    int ran = 0;
    for (const File& f :
         {File{"testIndexCodesV1997.mdb", "", 29}, File{"password_V2003_with-password.mdb", "password", 1},
          File{"ace/testEmoticonsV2010.accdb", "", 1}}) {
        const QString file = QStringLiteral(ACCESS_FIXTURES_DIR "/") + QString::fromLatin1(f.name);
        if (!QFile::exists(file)) {
            if (qEnvironmentVariable("EXPORTADOR_REQUIRE_LIVE") == QLatin1String("1"))
                FAIL() << "missing " << file.toStdString();
            GTEST_SKIP() << "the Access test files are not beside the project";
        }
        QProcess schema;
        schema.start(QStringLiteral("mdb-schema"), {file, QStringLiteral("sqlite")});
        if (!schema.waitForFinished(60000) || schema.exitCode() != 0)
            GTEST_SKIP() << "mdb-schema (mdbtools) is missing";
        Scenario sc;
        sc.name = f.name;
        sc.accessFile = file;
        sc.accessPassword = QString::fromLatin1(f.password);
        sc.destSql = {schema.readAllStandardOutput().toStdString()};
        const auto statuses = expectSameUnattended({sc}, ran);
        EXPECT_EQ(statuses, (std::map<int, int>{{exportar::status::Ok, 1}})) << f.name;
        const Outcome window = windowRun(sc);
        EXPECT_EQ(window.accounts.size(), f.tables) << window.accounts.join('\n').toStdString();
        if (HasFailure()) break;
    }
    EXPECT_EQ(ran, 3);
}

// A destination server that is not running (nothing listens on its port): the window asks about
// each failed connect, and is answered Retry twice, then Abort; exportar with two retries does the
// same, touches nothing, and says it could not connect.
TEST(ExportarDifferential, aStoppedServer) {
    TestFolder dir;
    SqliteFile source(dir.filePath(QStringLiteral("origen.db")));
    source.exec({"CREATE TABLE STOCK (ID INTEGER)", "INSERT INTO STOCK VALUES (1)"});
    const QString server = QStringLiteral("postgresql://127.0.0.1:1/exportador");
    support::ScriptedDialogs dialogs;
    for (std::int16_t answer : {support::mb::Retry, support::mb::Retry, support::mb::Abort})
        dialogs.queueAnswer(answer);
    bool connected = true;
    {
        support::FormObjects objects{dialogs};
        WindowForm form;
        form.fields.set(QStringLiteral("databaseori"), source.path());
        form.fields.set(QStringLiteral("Server"), server);
        form.fields.set(QStringLiteral("database"), QStringLiteral("exportador"));
        connecting::Command2_Click(form, objects);
        connected = objects.DestLink().Connected();
    }
    EXPECT_FALSE(connected);
    std::vector<Shown> questions;
    for (const Shown& s : dialogs.shown())
        if (s.kind == Shown::Kind::MessageBox || s.kind == Shown::Kind::ErrorDialog) questions.push_back(s);
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);

    const Process p = runExportar({"--base-origen", source.path(), "--servidor", server, "--base", "exportador",
                                   "--tabla", "STOCK", "--reintentos", "2", "--pausa", "0"});
    EXPECT_EQ(p.status, exportar::status::NotConnected) << p.err.toStdString();
    // The same three tries, each told with the message the window showed.
    QString shown = questions.front().kind == Shown::Kind::MessageBox ? questions.front().text
                                                                      : questions.front().error.description;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));  // exportar tells each on one line
    EXPECT_EQ(p.err.count(shown), 3) << shown.toStdString() << "\n" << p.err.toStdString();
    EXPECT_TRUE(p.err.contains(QStringLiteral("reintento 2 de 2"))) << p.err.toStdString();
    EXPECT_TRUE(p.err.contains(QStringLiteral("no se pudo conectar con el destino"))) << p.err.toStdString();
    EXPECT_TRUE(p.out.isEmpty());
    EXPECT_EQ(source.rows("SELECT COUNT(*) FROM STOCK"), QStringList{"1"});
}

// ---------------------------------------------------------------------------------------------
// Bad options and bad job files.

class ExportarOptions : public ::testing::Test {
protected:
    void SetUp() override {
        source = std::make_unique<SqliteFile>(dir.filePath(QStringLiteral("origen.db")));
        dest = std::make_unique<SqliteFile>(dir.filePath(QStringLiteral("destino.db")));
        source->exec(
            {"CREATE TABLE STOCK (ID INTEGER, NOMBRE TEXT)", "INSERT INTO STOCK VALUES (1, 'uno'), (2, 'dos')"});
        dest->exec({"CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, NOMBRE TEXT NOT NULL)"});
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString writeFile(const char* name, const QByteArray& text, int mode = 0600) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        ::chmod(path(name).toLocal8Bit().constData(), static_cast<mode_t>(mode));
        return path(name);
    }
    QByteArray destBytes() const {
        QFile f(dest->path());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QStringList base() const {
        return {QStringLiteral("--base-origen"), source->path(),    QStringLiteral("--base"),     dest->path(),
                QStringLiteral("--csv"),         path("filas.csv"), QStringLiteral("--registro"), path("registro.log")};
    }
    TestFolder dir;
    std::unique_ptr<SqliteFile> source, dest;
};

TEST_F(ExportarOptions, aBadOptionOrJobIsToldInSpanishAndTouchesNothing) {
    const QString job = writeFile("trabajo.ini", "[origen]\nbase=x\n[destino]\nbase=y\n[tablas]\ntodas=si\n");
    const QString unknownKey = writeFile("desconocida.ini", "[opciones]\nignorar_duplicado=si\n");
    const QString withPassword = writeFile("conclave.ini", "[destino]\nclave=secreta\n");
    const QString notIni = writeFile("roto.ini", "[origen\nbase=\"sin cerrar\n");
    const QString openKey = writeFile("clave-abierta", "secreta\n", 0644);
    struct Case {
        QStringList arguments;
        QString said;
    };
    const QStringList t = {QStringLiteral("--tabla"), QStringLiteral("STOCK")};
    const std::vector<Case> cases = {
        {base() + t + QStringList{"--tablas", "X"}, "Opción desconocida: --tablas"},
        {base() + t + QStringList{"--clave", "secreta"}, "las contraseñas no se dan en la línea de órdenes"},
        {base() + t + QStringList{"suelto"}, "Argumento inesperado: suelto"},
        {QStringList{"--base-origen", source->path()} + t, "Falta la base de datos de destino"},
        {QStringList{"--base", dest->path()} + t, "Falta el origen"},
        {base(), "No se pidió ninguna tabla"},
        {base() + t + QStringList{"--todas"}, "Se piden tablas por nombre y todas a la vez"},
        {base() + t + QStringList{"--fecha-desde", "31/02/2024"}, "no es una fecha válida"},
        {base() + t + QStringList{"--reintentos", "muchos"}, "--reintentos: \"muchos\" no es un número"},
        {base() + t + QStringList{"--otros-errores", "seguir"}, "no es abandonar ni ignorar"},
        {base() + t + QStringList{"--jet", "4.0"}, "solo vale con un origen Access"},
        {base() + t + QStringList{"--access", path("a.mdb")}, "no los dos"},
        {base() + t + QStringList{"--ignorar-duplicados=si"}, "--ignorar-duplicados no lleva valor"},
        {base() + t + QStringList{"--pausa"}, "Falta el valor de --pausa"},
        {base() + t + QStringList{"--archivo-clave", openKey}, "otros usuarios pueden leer"},
        {base() + t + QStringList{"--archivo-clave", path("no-existe")}, "no existe el archivo de clave"},
        {base() + t + QStringList{"--csv", path("no-hay/filas.csv")}, "no se puede escribir en"},
        {QStringList{"--trabajo", path("no-existe.ini")}, "No existe el archivo de trabajo"},
        {QStringList{"--trabajo", unknownKey}, "clave desconocida: [opciones] ignorar_duplicado"},
        {QStringList{"--trabajo", withPassword}, "tiene una contraseña"},
        {QStringList{"--trabajo", notIni}, "no es un archivo INI válido"},
        {QStringList{"--trabajo", job, "--tabla", "STOCK"}, "Se piden tablas por nombre y todas a la vez"},
        {base() + QStringList{"--tabla", "NO_ESTA"}, "la tabla NO_ESTA no está entre las tablas del origen"},
    };
    const QByteArray before = destBytes();
    for (const Case& c : cases) {
        const Process p = runExportar(c.arguments);
        EXPECT_EQ(p.status, exportar::status::BadOptions) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(p.err.contains(c.said)) << c.said.toStdString() << " not in: " << p.err.toStdString();
        EXPECT_TRUE(p.out.isEmpty()) << p.out.toStdString();
        EXPECT_EQ(destBytes(), before) << c.arguments.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(path("filas.csv"))) << c.arguments.join(' ').toStdString();
    }
    EXPECT_EQ(dest->rows("SELECT COUNT(*) FROM STOCK"), QStringList{"0"});
}

TEST_F(ExportarOptions, theStatusSaysWhatHappened) {
    // A refused row (NOT NULL), listed with its key and the server's reason; the log keeps both runs.
    source->exec({"INSERT INTO STOCK VALUES (3, NULL)"});
    const QStringList t = {QStringLiteral("--tabla"), QStringLiteral("stock")};
    Process p = runExportar(base() + t);
    EXPECT_EQ(p.status, exportar::status::RowsRefused) << p.err.toStdString();
    EXPECT_TRUE(p.out.contains(QStringLiteral("STOCK: leídas 3, insertadas 2, actualizadas 0, omitidas por duplicadas "
                                              "0, rechazadas 1, no copiadas 0, no guardadas 0")))
        << p.out.toStdString();
    EXPECT_TRUE(p.out.contains(QStringLiteral("  fila 3 (ID=3): rechazada: "))) << p.out.toStdString();
    QFile csv(path("filas.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("STOCK,3,ID=3,rechazada,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("NOT NULL"))) << lines[1].toStdString();

    // The next day, with "Ignorar Datos Duplicados": the two rows copied are skipped and listed in the
    // CSV only; the refused row again.
    p = runExportar(base() + t + QStringList{"--ignorar-duplicados"});
    EXPECT_EQ(p.status, exportar::status::RowsRefused);
    EXPECT_TRUE(p.out.contains(QStringLiteral("omitidas por duplicadas 2, rechazadas 1"))) << p.out.toStdString();
    EXPECT_FALSE(p.out.contains(QStringLiteral("omitida:"))) << p.out.toStdString();

    // Every row in its place: 0.
    source->exec({"UPDATE STOCK SET NOMBRE = 'tres' WHERE ID = 3"});
    p = runExportar(base() + t + QStringList{"--ignorar-duplicados"});
    EXPECT_EQ(p.status, exportar::status::Ok) << p.out.toStdString() << p.err.toStdString();

    // A table the destination lacks: abandoned, the others still copied.
    source->exec({"CREATE TABLE OTRA (ID INTEGER)", "INSERT INTO OTRA VALUES (1)"});
    p = runExportar(base() + QStringList{"--todas", "--ignorar-duplicados"});
    EXPECT_EQ(p.status, exportar::status::TableAbandoned);
    EXPECT_TRUE(p.err.contains(QStringLiteral("La tabla OTRA no existe en la base de datos de destino")))
        << p.err.toStdString();

    // A source that is not there: could not connect, nothing written.
    p = runExportar({"--base-origen", path("no-existe.db"), "--base", dest->path(), "--tabla", "STOCK", "--reintentos",
                     "1", "--pausa", "0"});
    EXPECT_EQ(p.status, exportar::status::NotConnected) << p.err.toStdString();
    EXPECT_TRUE(p.err.contains(QStringLiteral("reintento 1 de 1"))) << p.err.toStdString();
    EXPECT_TRUE(p.err.contains(QStringLiteral("no se pudo conectar con el origen"))) << p.err.toStdString();

    QFile log(path("registro.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_EQ(logged.count(QStringLiteral("exportar: comienza")), 4) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QRegularExpression(
        QStringLiteral("== \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d exportar: termina con estado 4"))))
        << logged.toStdString();
}

// The next day's import of a table of 600 rows, a third of them copied before: the CSV names exactly
// those rows, by their keys, whichever way they were found to be duplicates (inside a batch, or one
// by one).
TEST_F(ExportarOptions, everySkippedDuplicateIsListedByItsKey) {
    std::string rows, copied;
    for (int id = 3; id <= 600; ++id) {
        rows += (rows.empty() ? "" : ", ") + ("(" + std::to_string(id) + ", 'n" + std::to_string(id) + "')");
        if (id % 3 == 0) copied += (copied.empty() ? "" : ", ") + ("(" + std::to_string(id) + ", 'antes')");
    }
    source->exec({("INSERT INTO STOCK VALUES " + rows).c_str()});
    dest->exec({("INSERT INTO STOCK VALUES " + copied).c_str()});
    const Process p = runExportar(base() + QStringList{"--tabla", "STOCK", "--ignorar-duplicados"});
    EXPECT_EQ(p.status, exportar::status::Ok) << p.err.toStdString();
    QFile csv(path("filas.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    QStringList listed = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    listed.removeFirst();
    QStringList expected;
    // Source rows 1 and 2 (IDs 1 and 2) are new; the source row of ID k is row k.
    for (int id = 3; id <= 600; ++id)
        if (id % 3 == 0)
            expected << QStringLiteral(
                            "STOCK,%1,ID=%1,omitida,clave duplicada: el destino ya tiene una fila con esa clave")
                            .arg(id);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(dest->rows("SELECT COUNT(*) FROM STOCK WHERE NOMBRE = 'antes'"), QStringList{"200"});
}

}  // namespace
}  // namespace transfer_tests
