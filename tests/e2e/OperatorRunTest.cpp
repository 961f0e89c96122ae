// The operator's whole road through the real program, under a virtual X server: the demo databases
// are made by scripts/demo/make-demo.sh, the program is started as its own process with real xcb
// windows, and the test clicks and types into them through X input events exactly as a person
// would ("&Sql/Sql", the two "Base de Datos" fields with empty "Servidor", "Fecha Desde:",
// "Conectar al Servidor", the table list, "Importar"), answers every message box with its default
// button, and then reads both files with libsqlite3 to check what the copy really wrote.
//
// A second road starts from the default direction "&Access" with a real password-protected Access
// file from ${ACCESS_FIXTURES_DIR}. A third one gives a date that does not exist, leaves the error
// dialog with Escape (Abort), and then imports again with a good date in the same window.
//
// Message boxes are told apart by their window titles (the X server does not show their text): the
// one for a table the destination lacks is titled "Aviso al operador!!!", and every "Finalizado"
// carries the program's own title, the same as the main window's.

#include "tests/common/Prerequisites.h"
#include "tests/e2e/FormPoints.h"
#include "tests/e2e/SqliteProbe.h"
#include "tests/e2e/XDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace e2e {
namespace {

const QString kMainTitle = "Exportacion de Datos a SQL Server";
const QString kProgressTitle = "Exportacion de Access a SQL";
const QString kMissingTableTitle = "Aviso al operador!!!";
const QString kErrorTitle = "Error";
constexpr int kWindowTimeoutMs = 20000;
// How long no new message may come, while no progress window shows, before the test takes it that
// none will. Between two tables the program only asks the destination whether the next table
// exists, a matter of milliseconds: the margin is for a machine busy with other work. A message
// that came later still would make the next step's expected titles fail, not pass.
constexpr int kQuietMs = 10000;

struct Message {
    WindowId window;
    QString title;
};

class OperatorRun : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = XDriver::missingTools();
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(folder_.isValid());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");  // real X windows, whatever the test run sets
        program_.setProcessEnvironment(environment);
        program_.setWorkingDirectory(folder_.path());
        program_.setProcessChannelMode(QProcess::ForwardedChannels);

        // A freshly started virtual X server now and then refuses the very first client; a program
        // that ends before showing its window is started again, a few times at most.
        std::optional<Message> main;
        for (int attempt = 1; attempt <= 3 && !main; ++attempt) {
            program_.start(EXPORTADOR_PROGRAM, {});
            ASSERT_TRUE(program_.waitForStarted(10000)) << "cannot start " << EXPORTADOR_PROGRAM;
            driver_.emplace(program_.processId());
            main = waitFor([&](const Message& m) { return m.title == kMainTitle; });
            if (!main && !programEnded()) break;
            if (!main) QThread::msleep(500);
        }
        ASSERT_TRUE(main) << "the window \"" << kMainTitle.toStdString() << "\" did not appear" << exitNote();
        mainWindow_ = main->window;
        driver_->focus(mainWindow_);
    }

    void TearDown() override {
        if (program_.state() == QProcess::NotRunning) return;
        program_.terminate();
        if (!program_.waitForFinished(5000)) {
            program_.kill();
            program_.waitForFinished();
        }
    }

    // Runs a program to its end in the test's folder; true when it exited with 0.
    bool runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {}) const {
        QProcess tool;
        tool.setWorkingDirectory(folder_.path());
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(program, arguments);
        if (!tool.waitForStarted(10000)) return false;
        tool.write(input);
        tool.closeWriteChannel();
        return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    // True once the program has exited (QProcess learns of it only when asked, having no event
    // loop here).
    bool programEnded() const { return program_.state() == QProcess::NotRunning || program_.waitForFinished(0); }

    // For failure messages: how the program ended, if it has.
    std::string exitNote() const {
        return programEnded() ? " (the program ended with exit code " + std::to_string(program_.exitCode()) + ")" : "";
    }

    // The program's visible top-level windows with their titles.
    std::vector<Message> windows() const {
        std::vector<Message> found;
        for (WindowId w : driver_->visibleWindows())
            if (auto title = driver_->title(w)) found.push_back({w, *title});
        return found;
    }

    // Polls until a window for which `wanted` holds is visible; nothing after `timeoutMs`.
    std::optional<Message> waitFor(const std::function<bool(const Message&)>& wanted,
                                   int timeoutMs = kWindowTimeoutMs) const {
        QElapsedTimer clock;
        clock.start();
        do {
            if (programEnded()) return std::nullopt;
            for (const Message& m : windows())
                if (wanted(m)) return m;
            QThread::msleep(50);
        } while (clock.elapsed() < timeoutMs);
        return std::nullopt;
    }

    // The next message box: any window but the main window and the progress window.
    std::optional<Message> nextMessage(int timeoutMs = kWindowTimeoutMs) const {
        return waitFor([&](const Message& m) { return m.window != mainWindow_ && m.title != kProgressTitle; },
                       timeoutMs);
    }

    // Presses `key` in the message box and waits until it has closed.
    void answer(const Message& message, const QString& key) const {
        driver_->focus(message.window);
        driver_->keys({key});
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kWindowTimeoutMs) {
            const auto open = windows();
            if (std::none_of(open.begin(), open.end(), [&](const Message& m) { return m.window == message.window; }))
                return;
            QThread::msleep(50);
        }
        throw std::runtime_error("the message \"" + message.title.toStdString() + "\" did not close");
    }

    bool progressShowing() const {
        const auto open = windows();
        return std::any_of(open.begin(), open.end(), [](const Message& m) { return m.title == kProgressTitle; });
    }

    // Answers every message box that appears, until none has come for `quietMs` while no progress
    // window shows; their titles in order.
    std::vector<QString> answerMessagesUntilQuiet(int quietMs) const {
        std::vector<QString> titles;
        QElapsedTimer sinceLast;
        sinceLast.start();
        while (sinceLast.elapsed() < kWindowTimeoutMs) {
            if (auto message = nextMessage(titles.empty() ? kWindowTimeoutMs : quietMs)) {
                titles.push_back(message->title);
                answer(*message, "Return");
                sinceLast.restart();
            } else if (!progressShowing()) {
                break;
            }
        }
        return titles;
    }

    void typeInto(QPoint field, const QString& text) const {
        driver_->click(mainWindow_, field);
        driver_->type(text);
    }

    static std::string joined(const std::vector<QString>& titles) {
        QStringList list(titles.begin(), titles.end());
        return ("[" + list.join("] [") + "]").toStdString();
    }

    QTemporaryDir folder_;
    mutable QProcess program_;
    std::optional<XDriver> driver_;
    WindowId mainWindow_ = 0;
};

TEST_F(OperatorRun, CopiesTheSelectedDemoTablesTwiceFromOneSqliteFileToAnother) {
    ASSERT_TRUE(runTool("bash", {DEMO_SCRIPT, folder_.path()})) << "make-demo.sh failed";
    const QString sourcePath = folder_.filePath("origen.sqlite");
    const QString destPath = folder_.filePath("destino.sqlite");

    // Connect: "&Sql/Sql", both "Servidor" left empty, the two files in "Base de Datos".
    driver_->click(mainWindow_, form::kOptSqlSql);
    typeInto(form::kSourceDatabase, sourcePath);
    typeInto(form::kDestDatabase, destPath);
    typeInto(form::kFechaDesde, "01/07/2024");
    driver_->click(mainWindow_, form::kConectar);
    if (auto unexpected = nextMessage(1500)) {
        const std::string title = unexpected->title.toStdString();
        answer(*unexpected, "Escape");
        FAIL() << "\"Conectar al Servidor\" showed a message titled \"" << title << "\"";
    }

    // The list holds CLIENTES, MA_CUENTAS, MA_CUENTASADIC, MV_ASIENTOS, V_MV_CPTE, V_MV_STOCK:
    // select all but MA_CUENTASADIC with the keyboard (Space toggles the current entry). With
    // "Ignorar Datos Duplicados" left unticked, the accounts already in the destination are updated.
    driver_->click(mainWindow_, form::kListBelowEntries);
    driver_->keys({"Home", "space", "Down", "space", "Down", "Down", "space", "Down", "space", "Down", "space"});
    driver_->click(mainWindow_, form::kImportar);

    // One "Finalizado" per table the destination has, the missing-table message for V_MV_CPTE, in
    // list order, and nothing more.
    const QString& finalizado = kMainTitle;
    const std::vector<QString> titles = answerMessagesUntilQuiet(kQuietMs);
    ASSERT_EQ(titles, (std::vector<QString>{finalizado, finalizado, finalizado, kMissingTableTitle, finalizado}))
        << "messages seen: " << joined(titles) << exitNote();

    // A second import with "Ignorar Datos Duplicados" ticked and MA_CUENTASADIC added to the
    // selection: rows already in the destination are left as they are, new ones are added.
    driver_->click(mainWindow_, form::kChkIgnora);
    driver_->click(mainWindow_, form::kListBelowEntries);
    driver_->keys({"Home", "Down", "Down", "space"});
    driver_->click(mainWindow_, form::kImportar);
    const std::vector<QString> again = answerMessagesUntilQuiet(kQuietMs);
    ASSERT_EQ(again,
              (std::vector<QString>{finalizado, finalizado, finalizado, finalizado, kMissingTableTitle, finalizado}))
        << "messages seen on the second import: " << joined(again) << exitNote();

    // Stop the program the hard way: what it reported as done must already be on disk.
    program_.terminate();
    ASSERT_TRUE(program_.waitForFinished(5000));

    SqliteProbe db(destPath.toStdString());
    db.attach(sourcePath.toStdString(), "src");
    const auto count = [&](const std::string& sql) { return db.number(sql); };

    // The table the destination lacks is not created.
    EXPECT_EQ(count("SELECT count(*) FROM main.sqlite_master WHERE name = 'V_MV_CPTE'"), 0);

    // CLIENTES: every customer once (the second C0042 hit the key), accents, apostrophes, nulls,
    // dates and amounts exactly as in the source.
    EXPECT_EQ(count("SELECT count(*) FROM main.CLIENTES"), count("SELECT count(DISTINCT CODIGO) FROM src.CLIENTES"));
    EXPECT_EQ(count("SELECT count(*) FROM src.CLIENTES s LEFT JOIN main.CLIENTES d USING (CODIGO)"
                    " WHERE s.CODIGO NOT IN (SELECT CODIGO FROM src.CLIENTES GROUP BY CODIGO HAVING count(*) > 1)"
                    " AND NOT (d.RAZON_SOCIAL IS s.RAZON_SOCIAL AND d.CUIT IS s.CUIT AND d.DOMICILIO IS s.DOMICILIO"
                    " AND d.LOCALIDAD IS s.LOCALIDAD AND d.TELEFONO IS s.TELEFONO AND d.EMAIL IS s.EMAIL"
                    " AND d.FECHA_ALTA IS s.FECHA_ALTA AND d.LIMITE_CREDITO IS s.LIMITE_CREDITO)"),
              0)
        << "customers that differ from the source";
    EXPECT_EQ(db.text("SELECT RAZON_SOCIAL FROM main.CLIENTES WHERE CODIGO = 'C0008'"), "D'Angelo, Ramón");

    // MA_CUENTAS: the accounts already there took the source's names instead of new rows; the
    // destination's own account stays.
    EXPECT_EQ(count("SELECT count(*) FROM main.MA_CUENTAS"), count("SELECT count(*) FROM src.MA_CUENTAS") + 1);
    EXPECT_EQ(count("SELECT count(*) FROM src.MA_CUENTAS s LEFT JOIN main.MA_CUENTAS d USING (CODIGO)"
                    " WHERE NOT (d.NOMBRE IS s.NOMBRE AND d.TIPO IS s.TIPO AND d.NIVEL IS s.NIVEL"
                    " AND d.IMPUTABLE IS s.IMPUTABLE)"),
              0)
        << "accounts that differ from the source";
    EXPECT_EQ(db.text("SELECT NOMBRE FROM main.MA_CUENTAS WHERE CODIGO = '1.1.01.003'"),
              "Banco de la Nación - cuenta corriente");
    EXPECT_EQ(db.text("SELECT NOMBRE FROM main.MA_CUENTAS WHERE CODIGO = '9.9.99.999'"),
              "Cuenta transitoria de migración");

    // MA_CUENTASADIC, imported with duplicates ignored: the account already there kept its own
    // values, the others came from the source.
    EXPECT_EQ(count("SELECT count(*) FROM main.MA_CUENTASADIC"), count("SELECT count(*) FROM src.MA_CUENTASADIC"));
    EXPECT_EQ(db.text(
                  "SELECT CENTRO_COSTO || ' ' || OBSERVACIONES FROM main.MA_CUENTASADIC WHERE CODIGO = '1.1.01.002'"),
              "TES Cargada a mano, revisar");
    EXPECT_EQ(count("SELECT count(*) FROM src.MA_CUENTASADIC s LEFT JOIN main.MA_CUENTASADIC d USING (CODIGO)"
                    " WHERE s.CODIGO <> '1.1.01.002' AND NOT (d.CENTRO_COSTO IS s.CENTRO_COSTO"
                    " AND d.MONEDA IS s.MONEDA AND d.AJUSTA_INFLACION IS s.AJUSTA_INFLACION"
                    " AND d.OBSERVACIONES IS s.OBSERVACIONES)"),
              0)
        << "additional account data that differs from the source";

    // MV_ASIENTOS: only entries from 1 July 2024, numbered by the destination after 10000, a null
    // CABIMPORTE written as 0, everything else as in the source.
    const std::string fromJuly = " WHERE FECHA >= '2024-07-01'";
    ASSERT_GT(count("SELECT count(*) FROM src.MV_ASIENTOS" + fromJuly + " AND CABIMPORTE IS NULL"), 0)
        << "the demo source should hold null amounts after the date";
    EXPECT_EQ(count("SELECT count(*) FROM main.MV_ASIENTOS"), count("SELECT count(*) FROM src.MV_ASIENTOS" + fromJuly));
    EXPECT_GT(count("SELECT min(ID) FROM main.MV_ASIENTOS"), 10000);
    EXPECT_EQ(count("SELECT count(*) FROM src.MV_ASIENTOS s LEFT JOIN main.MV_ASIENTOS d USING (NUMERO, RENGLON)"
                    " WHERE s.FECHA >= '2024-07-01' AND NOT (d.FECHA IS s.FECHA"
                    " AND d.CUENTA IS s.CUENTA AND d.CONCEPTO IS s.CONCEPTO AND d.DEBE_HABER IS s.DEBE_HABER"
                    " AND d.CABIMPORTE IS IFNULL(s.CABIMPORTE, 0))"),
              0)
        << "journal lines that differ from the source";

    // V_MV_STOCK: the movements from 1 July 2024, as in the source.
    EXPECT_EQ(count("SELECT count(*) FROM main.V_MV_STOCK"), count("SELECT count(*) FROM src.V_MV_STOCK" + fromJuly));
    EXPECT_EQ(count("SELECT count(*) FROM src.V_MV_STOCK s LEFT JOIN main.V_MV_STOCK d USING (ID_MOV)"
                    " WHERE s.FECHA >= '2024-07-01' AND NOT (d.FECHA IS s.FECHA AND d.ARTICULO IS s.ARTICULO"
                    " AND d.DESCRIPCION IS s.DESCRIPCION AND d.DEPOSITO IS s.DEPOSITO AND d.TIPO_MOV IS s.TIPO_MOV"
                    " AND d.CANTIDAD IS s.CANTIDAD AND d.PRECIO_UNITARIO IS s.PRECIO_UNITARIO"
                    " AND d.COMPROBANTE IS s.COMPROBANTE)"),
              0)
        << "stock movements that differ from the source";
}

// A bad date ends the run in the error dialog; Abort (Escape) must give the window back, with no
// progress window left over it, so that the date can be put right and the table copied.
TEST_F(OperatorRun, AbortOnABadDateGivesTheWindowBackAndAGoodDateThenCopies) {
    ASSERT_TRUE(runTool("bash", {DEMO_SCRIPT, folder_.path()})) << "make-demo.sh failed";
    const QString sourcePath = folder_.filePath("origen.sqlite");
    const QString destPath = folder_.filePath("destino.sqlite");
    driver_->click(mainWindow_, form::kOptSqlSql);
    typeInto(form::kSourceDatabase, sourcePath);
    typeInto(form::kDestDatabase, destPath);
    typeInto(form::kFechaDesde, "31/02/2024");
    driver_->click(mainWindow_, form::kConectar);
    ASSERT_FALSE(nextMessage(1500)) << "\"Conectar al Servidor\" showed a message";

    // MV_ASIENTOS is the fourth entry.
    driver_->click(mainWindow_, form::kListBelowEntries);
    driver_->keys({"Home", "Down", "Down", "Down", "space"});
    driver_->click(mainWindow_, form::kImportar);
    const std::optional<Message> error = nextMessage();
    ASSERT_TRUE(error) << "no error dialog for the date" << exitNote();
    ASSERT_EQ(error->title, kErrorTitle);
    answer(*error, "Escape");

    // Nothing is left over the window: no message, no progress window.
    EXPECT_FALSE(nextMessage(1000)) << "a window stayed after Abort";
    EXPECT_FALSE(progressShowing()) << "the progress window stayed after Abort";

    // The window takes input again: the date is replaced, and the same selection is imported.
    driver_->click(mainWindow_, form::kFechaDesde);
    driver_->keys({"ctrl+a"});
    driver_->type("01/07/2024");
    driver_->click(mainWindow_, form::kImportar);
    const std::vector<QString> titles = answerMessagesUntilQuiet(kQuietMs);
    ASSERT_EQ(titles, std::vector<QString>{kMainTitle}) << "messages seen: " << joined(titles) << exitNote();

    program_.terminate();
    ASSERT_TRUE(program_.waitForFinished(5000));
    SqliteProbe db(destPath.toStdString());
    db.attach(sourcePath.toStdString(), "src");
    EXPECT_EQ(db.number("SELECT count(*) FROM main.MV_ASIENTOS"),
              db.number("SELECT count(*) FROM src.MV_ASIENTOS WHERE FECHA >= '2024-07-01'"));
    EXPECT_GT(db.number("SELECT count(*) FROM main.MV_ASIENTOS"), 0);
}

// The default direction "&Access": a password-protected Jet 4 file read with "Jet 4.0" and its
// password, into an SQLite destination that has the same table.
TEST_F(OperatorRun, CopiesAPasswordProtectedAccessTableIntoSqlite) {
    const QString accessFile = QString(ACCESS_FIXTURES_DIR) + "/password_V2003_with-password.mdb";
    if (!QFileInfo::exists(accessFile))
        SKIP_WITHOUT_ACCESS_FIXTURES("Access test files not found: " << ACCESS_FIXTURES_DIR);
    const QString destPath = folder_.filePath("destino.sqlite");
    ASSERT_TRUE(runTool("sqlite3", {"-bail", destPath}, "CREATE TABLE Table1 (ID integer PRIMARY KEY, Data text);"));

    driver_->click(mainWindow_, form::kOptJet40);
    typeInto(form::kAccessFile, accessFile);
    typeInto(form::kAccessPassword, "password");
    typeInto(form::kDestDatabase, destPath);
    driver_->click(mainWindow_, form::kConectar);
    if (auto unexpected = nextMessage(3000)) {
        const std::string title = unexpected->title.toStdString();
        answer(*unexpected, "Escape");
        FAIL() << "\"Conectar al Servidor\" showed a message titled \"" << title << "\"";
    }

    // The file's only table, Table1, is the list's only entry.
    driver_->click(mainWindow_, form::kListBelowEntries);
    driver_->keys({"Home", "space"});
    driver_->click(mainWindow_, form::kImportar);
    const std::vector<QString> titles = answerMessagesUntilQuiet(kQuietMs);
    ASSERT_EQ(titles, std::vector<QString>{kMainTitle}) << "messages seen: " << joined(titles) << exitNote();

    program_.terminate();
    ASSERT_TRUE(program_.waitForFinished(5000));
    SqliteProbe db(destPath.toStdString());
    EXPECT_EQ(db.text("SELECT group_concat(ID || '=' || Data, ',') FROM (SELECT * FROM Table1 ORDER BY ID)"),
              "1=One,2=Two,3=Three");
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
