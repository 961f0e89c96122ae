#include "DifferentialRun.h"

#include "dbaccess/ReadingThread.h"
#include "tests/common/ManualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include <unistd.h>

namespace transfer_tests {

namespace {

QString describe(const Shown& s) {
    using K = Shown::Kind;
    switch (s.kind) {
        case K::MessageBox:
            return QStringLiteral("message[%1|%2|%3|%4|answer %5]")
                .arg(s.text, s.title, s.details)
                .arg(s.style)
                .arg(s.answer);
        case K::ErrorDialog:
            return QStringLiteral("error[%1|%2|%3|%4|answer %5]")
                .arg(s.error.number)
                .arg(s.error.description, s.error.source, s.error.procedure)
                .arg(s.answer);
        case K::ProgressStart: return QStringLiteral("progress start[%1]").arg(s.text);
        case K::ProgressFinish: return QStringLiteral("progress finish");
        case K::LeftOpenClosed: return QStringLiteral("left open closed");
        case K::ProgressUpdate: break;
    }
    return {};
}

// Every dialog but the progress lines; each table's last line where its window closes or the run
// ends.
QStringList dialogTrace(const std::vector<Shown>& shown) {
    QStringList out;
    QString lastLine;
    for (const Shown& s : shown) {
        if (s.kind == Shown::Kind::ProgressUpdate) {
            lastLine = s.line1 + QLatin1Char('|') + s.line2 + QLatin1Char('|') + s.line3;
            continue;
        }
        if (s.kind == Shown::Kind::ProgressFinish) out << QStringLiteral("last line[%1]").arg(lastLine);
        out << describe(s);
    }
    out << QStringLiteral("last line at the end[%1]").arg(lastLine);
    return out;
}

QStringList sqliteDump(const SqliteFile& file) {
    QStringList out;
    for (const QString& table : file.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        const std::string sql = "SELECT rowid, * FROM \"" +
                                QString(table).replace(QStringLiteral("\""), QStringLiteral("\"\"")).toStdString() +
                                "\" ORDER BY rowid";
        for (const QString& row : file.rows(sql.c_str())) out << table + QStringLiteral(": ") + row;
    }
    return out;
}

// A stored value written so that two values read the same only when they are the same value of
// the same storage class: 12, 12.0 and '12' differ, and a real shows every digit it has.
std::string storedValueSql(const std::string& column) {
    // A text's every byte, a NUL among them, which quote() would stop at.
    return "CASE typeof(" + column + ") WHEN 'real' THEN 'r' || printf('%!.17g', " + column +
           ") WHEN 'text' THEN 't' || hex(" + column + ") ELSE quote(" + column + ") END";
}

// The same rows as sqliteDump, each value as storedValueSql writes it.
QStringList sqliteStoredValues(const SqliteFile& file) {
    QStringList out;
    auto quoted = [](const QString& name) {
        return "\"" + QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")).toStdString() + "\"";
    };
    for (const QString& table : file.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        std::string sql = "SELECT rowid";
        const std::string columns = "SELECT name FROM pragma_table_info(" +
                                    ("'" +
                                     QString(table).replace(QStringLiteral("'"), QStringLiteral("''")).toStdString() +
                                     "'") +
                                    ") ORDER BY cid";
        for (const QString& column : file.rows(columns.c_str())) sql += ", " + storedValueSql(quoted(column));
        sql += " FROM " + quoted(table) + " ORDER BY rowid";
        for (const QString& row : file.rows(sql.c_str())) out << table + QStringLiteral(": ") + row;
    }
    return out;
}

}  // namespace

namespace {
QString folderTemplate() {
    const QString memory = QStringLiteral("/dev/shm");
    const QString base = QFileInfo(memory).isDir() && QFileInfo(memory).isWritable() ? memory : QDir::tempPath();
    return base + QStringLiteral("/exportador-XXXXXX");
}
}  // namespace

TestFolder::TestFolder() : QTemporaryDir(folderTemplate()) {}

RunOutcome runScenario(const Scenario& sc, transfer::CopyMode mode, const DestinationBackend* backend,
                       transfer::SourceReading reading) {
    TestFolder dir;
    SqliteFile source(dir.filePath(QStringLiteral("origen.db")));
    SqliteFile destFile(dir.filePath(QStringLiteral("destino.db")));
    for (const std::string& sql : sc.sourceSql) source.exec({sql.c_str()});
    support::ScriptedDialogs dialogs;
    RunOutcome outcome;
    {
        support::FormObjects objects{dialogs};
        FakeTransferForm form;
        dbaccess::ConnectSettings settings;
        settings.provider = std::string(dbaccess::kSqlProvider);
        settings.database = source.path().toStdString();
        auto faulty = std::make_unique<FaultySession>(dbaccess::openSession(settings));
        FaultySession* sourceWatch = faulty.get();
        faulty->failFetchNumber = sc.failFetchNumber;
        faulty->fetchFailure = sc.fetchFailure;
        if (sc.cutSourceAtFetch > 0) {
            const QByteArray path = source.path().toUtf8();
            faulty->onFetch = [&sc, path](int fetch) {
                if (fetch == sc.cutSourceAtFetch) {
                    ASSERT_EQ(::truncate(path.constData(), sc.cutSourceToBytes), 0);
                }
            };
        }
        objects.SourceLink().Connection().OpenWith(std::move(faulty));

        std::unique_ptr<dbaccess::Session> destSession;
        if (backend) {
            backend->prepare(sc.destSql);
            destSession = backend->open();
        } else {
            for (const std::string& sql : sc.destSql) destFile.exec({sql.c_str()});
            settings.database = destFile.path().toStdString();
            destSession = dbaccess::openSession(settings);
        }
        // The destination's groups age only by this clock, which never moves: a group commits
        // where the copy asks it to (and at its row limit), the same in both modes, instead of
        // wherever a second happens to run out on a busy machine.
        destSession->setGroupClock(testclock::ManualClock().clock());
        auto faultyDest = std::make_unique<FaultySession>(std::move(destSession));
        FaultySession* destWatch = faultyDest.get();
        if (sc.batchesWaitForTheReading) destWatch->onBatch = [] { dbaccess::ReadingThread::waitForReadings(); };
        objects.DestLink().Connection().OpenWith(std::move(faultyDest));

        for (const QString& t : sc.tables) form.list.AddItem(t);
        for (int i : sc.selected) form.list.select(i);
        form.ignoreDuplicates = sc.ignoreDuplicates;
        if (!sc.date.isNull()) form.fields.set(QStringLiteral("FechaDesde"), sc.date);
        for (std::int16_t a : sc.answers) dialogs.queueAnswer(a);
        if (sc.cancelFromUpdate > 0) dialogs.cancelFromUpdate(sc.cancelFromUpdate);

        transfer::Command1_Click(form, objects, mode, reading);
        dbaccess::commitAllOpenSessions();
        outcome.fetchesOnAnotherThread = sourceWatch->fetchesOnAnotherThread();
        outcome.failedOnAnotherThread = sourceWatch->failedOnAnotherThread();
        outcome.batchesTried = destWatch->batchesTried;
        outcome.batchRowsWritten = destWatch->batchRowsWritten;
        outcome.batchRowsSkipped = destWatch->batchRowsSkipped;
        outcome.batchRowsUpdated = destWatch->batchRowsUpdated;
    }
    outcome.destination = backend ? backend->dump() : sqliteDump(destFile);
    if (!backend) outcome.storedValues = sqliteStoredValues(destFile);
    outcome.dialogs = dialogTrace(dialogs.shown());
    for (const Shown& s : dialogs.shownOf(Shown::Kind::ProgressUpdate))
        outcome.progressLines << s.line1 + QLatin1Char('|') + s.line2 + QLatin1Char('|') + s.line3;
    outcome.unanswered = dialogs.unansweredQuestions();
    return outcome;
}

namespace {
// "(i, 'C<i>', '<name> i')" for i in [from, to], joined by commas, skipping where `skip(i)`.
std::string stockRows(int from, int to, const std::string& name, const std::function<bool(int)>& skip = {}) {
    std::string out;
    for (int i = from; i <= to; ++i) {
        if (skip && skip(i)) continue;
        out += (out.empty() ? "(" : ", (") + std::to_string(i) + ", 'C" + std::to_string(i) + "', '" + name + " " +
               std::to_string(i) + "')";
    }
    return out;
}
}  // namespace

std::vector<Scenario> rerunScenarios() {
    std::vector<Scenario> out;
    const std::string sourceTable = "CREATE TABLE STOCK (ID INTEGER, CODIGO VARCHAR(20), NOMBRE VARCHAR(20))";
    const std::string destTable =
        "CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) UNIQUE, NOMBRE VARCHAR(20))";
    auto stock = [&](const std::string& name, const std::string& sourceRows, const std::string& destRows) {
        Scenario sc;
        sc.name = name;
        sc.sourceSql = {sourceTable, "INSERT INTO STOCK VALUES " + sourceRows};
        sc.destSql = {destTable};
        if (!destRows.empty()) sc.destSql.push_back("INSERT INTO STOCK VALUES " + destRows);
        sc.tables = {"STOCK"};
        sc.selected = {0};
        sc.ignoreDuplicates = 1;
        return sc;
    };
    out.push_back(stock("every row already copied", stockRows(1, 900, "fila"), stockRows(1, 900, "antes")));
    out.push_back(stock("the rows of the day after the rows already copied", stockRows(1, 900, "fila"),
                        stockRows(1, 855, "antes")));
    out.push_back(stock("new rows scattered among rows already copied", stockRows(1, 900, "fila"),
                        stockRows(1, 900, "antes", [](int i) { return i % 20 == 7; })));
    // The batches are 64, 128, 256 … rows long: rows already copied at the first, second, middle
    // and last place of them, and alone between new rows.
    out.push_back(
        stock("duplicates at every place of a batch", stockRows(1, 900, "fila"), stockRows(1, 900, "antes", [](int i) {
                  const int place = i % 64;
                  return !(place == 1 || place == 2 || place == 0 || place == 32 || i % 97 == 0);
              })));
    out.push_back(stock("rows that repeat each other inside one batch",
                        stockRows(1, 300, "fila") + ", " + stockRows(100, 140, "otra") + ", " +
                            stockRows(290, 400, "más") + ", " + stockRows(350, 352, "tercera"),
                        stockRows(200, 250, "antes")));
    // The first row goes through the row copy, then batches of 64, 128, 256 and 512 rows take
    // source rows 2–65, 66–193, 194–449 and 450–900: rows already copied at the first, a middle and
    // the last place of each, every other row new.
    out.push_back(stock("a few duplicates at the first, a middle and the last place of each batch",
                        stockRows(1, 900, "fila"), stockRows(1, 900, "antes", [](int i) {
                            for (int at : {2, 33, 65, 66, 130, 193, 194, 300, 449, 450, 700, 900})
                                if (i == at) return false;
                            return true;
                        })));
    // Row 150 comes first with a code the destination holds (skipped on the code, its key still
    // free), then again with a code of its own, in the same batch: the second is written. And the
    // other way round for row 170: written first, then skipped on its key.
    out.push_back(stock("a row skipped on its code whose key a later row of the batch writes",
                        stockRows(1, 100, "fila") + ", (150, 'C5', 'código ajeno'), (170, 'C170', 'primera'), " +
                            stockRows(101, 300, "fila", [](int i) { return i == 170; }) + ", (170, 'C9999', 'segunda')",
                        stockRows(1, 40, "antes")));
    // New keys with one code between them, in one batch: the first written, the second skipped for
    // it, exactly in the source's order.
    out.push_back(stock("new rows of one batch that meet each other on a unique code",
                        stockRows(1, 120, "fila") + ", (500, 'C777', 'primera'), (501, 'C777', 'segunda'), " +
                            "(502, 'C778', 'tercera'), (499, 'C778', 'cuarta'), " + stockRows(121, 400, "fila"),
                        stockRows(1, 400, "antes", [](int i) { return i % 3 != 0; })));
    {
        // A key of two columns: rows meet existing ones on the pair, never on either column alone.
        Scenario sc;
        sc.name = "a key of two columns, rows already copied scattered";
        std::string source, dest;
        for (int i = 0; i < 700; ++i) {
            const std::string row = "(" + std::to_string(i / 10) + ", " + std::to_string(i % 10) + ", 'línea " +
                                    std::to_string(i) + "')";
            source += (i > 0 ? ", " : "") + row;
            if (i % 7 == 3 || i % 10 == 9)
                dest += (dest.empty() ? "(" : ", (") + std::to_string(i / 10) + ", " + std::to_string(i % 10) +
                        ", 'antes')";
        }
        // Keys that only one column of the pair matches: new rows.
        dest += ", (1000, 0, 'antes'), (0, 1000, 'antes')";
        sc.sourceSql = {"CREATE TABLE LINEAS (DOC INTEGER, LINEA INTEGER, TEXTO VARCHAR(20))",
                        "INSERT INTO LINEAS VALUES " + source};
        sc.destSql = {"CREATE TABLE LINEAS (DOC INTEGER, LINEA INTEGER, TEXTO VARCHAR(20), PRIMARY KEY (DOC, LINEA))",
                      "INSERT INTO LINEAS VALUES " + dest};
        sc.tables = {"LINEAS"};
        sc.selected = {0};
        sc.ignoreDuplicates = 1;
        out.push_back(sc);
    }
    {
        // No primary key, a unique code only: a batch tells only its count of rows written.
        Scenario sc = stock("a table with a unique code and no key", stockRows(1, 600, "fila"),
                            stockRows(1, 600, "antes", [](int i) { return i % 9 != 4; }));
        sc.destSql.front() = "CREATE TABLE STOCK (ID INTEGER, CODIGO VARCHAR(20) UNIQUE, NOMBRE VARCHAR(20))";
        out.push_back(sc);
    }
    out.push_back(stock("a duplicate only on a unique code that is not the key", stockRows(1, 600, "fila"),
                        "(5001, 'C10', 'antes'), (5002, 'C300', 'antes'), (5003, 'C301', 'antes'), (5004, 'C599', "
                        "'antes')"));
    // Rows without a name, which the destination refuses, among rows two thirds of which (or all
    // but the refused ones: a batch must not pass a refusal off as a skipped duplicate) are
    // already copied.
    for (const bool allCopied : {false, true}) {
        Scenario sc = stock(allCopied ? "NOT NULL refusals among rows all already copied"
                                      : "NOT NULL refusals among duplicates",
                            "", "");
        std::string source;
        for (int i = 1; i <= 700; ++i)
            source += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'C" + std::to_string(i) + "', " +
                      (i % 45 == 0 ? std::string("NULL") : "'fila " + std::to_string(i) + "'") + ")";
        sc.sourceSql = {sourceTable, "INSERT INTO STOCK VALUES " + source};
        sc.destSql = {
            "CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) UNIQUE, NOMBRE VARCHAR(20) NOT NULL)",
            "INSERT INTO STOCK VALUES " +
                stockRows(1, 700, "antes", [allCopied](int i) { return allCopied ? i % 45 == 0 : i % 3 == 0; })};
        out.push_back(sc);
    }
    // A row that repeats the key of an earlier row of its batch and lacks a required value: the row
    // copy writes the first and refuses the second for its missing value, not as a duplicate.
    {
        Scenario sc = stock("a repeated key whose second row lacks a required value", "", "");
        std::string source = stockRows(1, 150, "fila") + ", (151, 'C151', 'fila 151'), (151, 'C9151', NULL), " +
                             stockRows(152, 300, "fila") + ", (20, 'C9020', NULL)";
        sc.sourceSql = {sourceTable, "INSERT INTO STOCK VALUES " + source};
        sc.destSql = {
            "CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) UNIQUE, NOMBRE VARCHAR(20) NOT NULL)",
            "INSERT INTO STOCK VALUES " + stockRows(1, 100, "antes")};
        out.push_back(sc);
    }
    // A key of two columns, the account's code a text: rows that share one part of the key with a
    // row already copied are new, and codes that differ from a copied one only in letter case or
    // trailing blanks are new or duplicates as the destination compares them.
    {
        Scenario sc;
        sc.name = "a key of two columns, codes differing in case and trailing blanks";
        std::string source, dest;
        const char* codes[] = {"A1", "a1", "A1 ", "B2", "b2 ", "C3"};
        for (int line = 1; line <= 120; ++line)
            for (int k = 0; k < 6; ++k) {
                const std::string row = std::string("('") + codes[k] + "', " + std::to_string(line) + ", " +
                                        std::to_string(line * 10 + k) + ")";
                source += (source.empty() ? "" : ", ") + row;
                if ((k == 0 || k == 3) && line % 4 != 1) dest += (dest.empty() ? "" : ", ") + row;
            }
        sc.sourceSql = {"CREATE TABLE MOVS (CUENTA VARCHAR(10), LINEA INTEGER, IMPORTE INTEGER)",
                        "INSERT INTO MOVS VALUES " + source};
        sc.destSql = {
            "CREATE TABLE MOVS (CUENTA VARCHAR(10), LINEA INTEGER, IMPORTE INTEGER, PRIMARY KEY (CUENTA, LINEA))",
            "INSERT INTO MOVS VALUES " + dest};
        sc.tables = {"MOVS"};
        sc.selected = {0};
        sc.ignoreDuplicates = 1;
        out.push_back(sc);
    }
    // Rows already copied whose account a foreign key would refuse too, and two new rows it refuses:
    // a lone INSERT meets the key before the foreign key (which is checked once the row is in the
    // table), so the first are skipped duplicates and only the second are refused. SQLite, which
    // leaves foreign keys unchecked unless told, skips the first and writes the second.
    {
        Scenario sc;
        sc.name = "duplicates whose account a foreign key would refuse too";
        std::string source, dest;
        for (int i = 1; i <= 400; ++i) {
            const std::string account = (i % 50 == 0 || i == 333 || i == 377) ? "NOEXISTE"
                                                                              : "K" + std::to_string(i % 5);
            source += (i > 1 ? ", (" : "(") + std::to_string(i) + ", '" + account + "', " + std::to_string(i) + ")";
            if (i <= 300) dest += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'K" + std::to_string(i % 5) + "', 0)";
        }
        sc.sourceSql = {"CREATE TABLE APUNTES (ID INTEGER, CUENTA VARCHAR(20), IMPORTE INTEGER)",
                        "INSERT INTO APUNTES VALUES " + source};
        sc.destSql = {"CREATE TABLE CUENTAS (CODIGO VARCHAR(20) PRIMARY KEY)",
                      "INSERT INTO CUENTAS VALUES ('K0'), ('K1'), ('K2'), ('K3'), ('K4')",
                      "CREATE TABLE APUNTES (ID INTEGER PRIMARY KEY, CUENTA VARCHAR(20) REFERENCES CUENTAS (CODIGO), "
                      "IMPORTE INTEGER)",
                      "INSERT INTO APUNTES VALUES " + dest};
        sc.tables = {"APUNTES"};
        sc.selected = {0};
        sc.ignoreDuplicates = 1;
        sc.answers = std::vector<std::int16_t>(8, support::mb::Ignore);
        out.push_back(sc);
    }
    for (int option : {1, 0}) {
        Scenario sc;
        sc.name = std::string("MA_CUENTAS meeting the accounts already copied, option ") + (option ? "on" : "off");
        std::string source, dest;
        for (int i = 1; i <= 500; ++i) {
            source += (i > 1 ? ", (" : "(") + std::string("'K") + std::to_string(i) + "', 'cuenta " +
                      std::to_string(i) + "', " + (i % 11 == 0 ? std::string("NULL") : std::to_string(i) + ".5") + ")";
            if (i % 10 != 3) dest += (dest.empty() ? "('K" : ", ('K") + std::to_string(i) + "', 'antes', 1)";
        }
        sc.sourceSql = {"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20), NOMBRE VARCHAR(20), CABIMPORTE NUMERIC(15,2))",
                        "INSERT INTO MA_CUENTAS VALUES " + source};
        sc.destSql = {"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) PRIMARY KEY, NOMBRE VARCHAR(20) NOT NULL, "
                      "CABIMPORTE NUMERIC(15,2))",
                      "INSERT INTO MA_CUENTAS VALUES " + dest};
        sc.tables = {"MA_CUENTAS"};
        sc.selected = {0};
        sc.ignoreDuplicates = option;
        out.push_back(sc);
    }
    {
        Scenario sc = stock("the source fails among rows already copied, answered Ignore", stockRows(1, 900, "fila"),
                            stockRows(1, 800, "antes"));
        sc.failFetchNumber = 500;
        sc.fetchFailure.times = 1;
        sc.answers = {support::mb::Ignore, support::mb::Ignore};
        out.push_back(sc);
    }
    return out;
}

std::vector<Scenario> foundRowsScenarios() {
    std::vector<Scenario> out;
    // Row 1 goes alone, then batches of 64, 128, 256 and 512 rows while nothing fails: rows 2, 65,
    // 66, 193, 194, 449 and 450 are the first and last places of the first batches.
    const std::vector<int> edges = {1, 2, 3, 64, 65, 66, 67, 192, 193, 194, 195, 448, 449, 450, 451, 700};
    const auto isEdge = [&](int i) { return std::find(edges.begin(), edges.end(), i) != edges.end(); };
    std::mt19937 random(31);
    std::vector<char> coin(701);
    for (char& c : coin) c = std::uniform_int_distribution<int>(0, 1)(random) != 0;
    struct Present {
        const char* label;
        std::function<bool(int)> holds;
    };
    const std::vector<Present> patterns = {
        {"every account present", [](int) { return true; }},
        {"no account present", [](int) { return false; }},
        {"every other account present", [](int i) { return i % 2 == 0; }},
        {"accounts present at random", [&](int i) { return coin[static_cast<std::size_t>(i)] != 0; }},
        {"accounts present at the first and last places of each batch", isEdge},
        {"accounts present but at the first and last places of each batch", [&](int i) { return !isEdge(i); }},
    };
    const std::string cuentasSource =
        "CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20), NOMBRE VARCHAR(40), TIPO INTEGER, SALDO NUMERIC(15,2))";
    const auto cuenta = [](int i, const std::string& nombre, const std::string& saldo) {
        return "('K" + std::to_string(i) + "', " + nombre + ", " + std::to_string(i % 7) + ", " + saldo + ")";
    };
    const auto sourceRows = [&](int n, const std::function<std::string(int)>& nombre) {
        std::string rows;
        for (int i = 1; i <= n; ++i)
            rows += (i > 1 ? ", " : "") + cuenta(i, nombre(i), std::to_string(i) + "." + std::to_string(i % 100));
        return rows;
    };
    const auto plainName = [](int i) { return "'cuenta " + std::to_string(i) + "'"; };
    const auto destRows = [&](int n, const std::function<bool(int)>& holds) {
        std::string rows;
        for (int i = 1; i <= n; ++i)
            if (holds(i))
                rows += std::string(rows.empty() ? "" : ", ") + "('K" + std::to_string(i) + "', 'antes " +
                        std::to_string(i) + "', 0, 0, 'x')";
        return rows;
    };
    // The destination keeps a field of its own (OTRO), which an update leaves as it was.
    const std::vector<std::pair<std::string, std::string>> keyed = {
        {"key on the code", "CODIGO VARCHAR(20) PRIMARY KEY, NOMBRE VARCHAR(20) NOT NULL"},
        {"unique code, no key", "CODIGO VARCHAR(20) NOT NULL UNIQUE, NOMBRE VARCHAR(20) NOT NULL"},
    };
    const auto cuentas = [&](const std::string& name, const std::string& columns, const std::string& source,
                             const std::string& dest) {
        Scenario sc;
        sc.name = name;
        sc.sourceSql = {cuentasSource, "INSERT INTO MA_CUENTAS VALUES " + source};
        sc.destSql = {"CREATE TABLE MA_CUENTAS (" + columns + ", TIPO INTEGER, SALDO NUMERIC(15,2), OTRO VARCHAR(10))"};
        if (!dest.empty()) sc.destSql.push_back("INSERT INTO MA_CUENTAS VALUES " + dest);
        sc.tables = {"MA_CUENTAS"};
        sc.selected = {0};
        sc.answers = std::vector<std::int16_t>(6, support::mb::Ignore);
        return sc;
    };
    for (const auto& [label, columns] : keyed)
        for (const Present& p : patterns)
            out.push_back(cuentas(std::string("MA_CUENTAS, ") + label + ": " + p.label, columns,
                                  sourceRows(700, plainName), destRows(700, p.holds)));
    // Without a unique key on the code alone the row copy decides each row.
    for (const auto& [label, columns] : std::vector<std::pair<std::string, std::string>>{
             {"a key of code and type", "CODIGO VARCHAR(20), NOMBRE VARCHAR(20) NOT NULL"},
             {"a unique name beside the key", "CODIGO VARCHAR(20) PRIMARY KEY, NOMBRE VARCHAR(20) NOT NULL UNIQUE"}}) {
        Scenario sc = cuentas(std::string("MA_CUENTAS, ") + label + ": every other account present", columns,
                              sourceRows(400, plainName), destRows(400, [](int i) { return i % 2 == 0; }));
        if (label == "a key of code and type")
            sc.destSql[0] = "CREATE TABLE MA_CUENTAS (" + columns +
                            ", TIPO INTEGER, SALDO NUMERIC(15,2), OTRO VARCHAR(10), PRIMARY KEY (CODIGO, TIPO))";
        out.push_back(sc);
    }
    // Present rows (and new ones) whose new values the destination refuses: a missing name, a name
    // too long for its column (refused by the column where the destination checks lengths, and by
    // a CHECK constraint everywhere), in the middle of batches.
    for (const auto& [label, columns] : keyed) {
        const auto refused = [](int i) {
            if (i % 97 == 5 || i == 66 || i == 300) return std::string("NULL");
            if (i % 89 == 7 || i == 193 || i == 301) return std::string("'un nombre demasiado largo para la columna'");
            return "'cuenta " + std::to_string(i) + "'";
        };
        out.push_back(cuentas(std::string("MA_CUENTAS, ") + label + ": refused values among present and new rows",
                              columns + " CHECK (length(NOMBRE) <= 20)", sourceRows(700, refused),
                              destRows(700, [](int i) { return i % 3 != 0; })));
    }
    // Rows of the source with one code: both present, both new, within a batch and across two.
    for (const auto& [label, columns] : keyed) {
        std::string source = sourceRows(300, plainName);
        for (int i : {40, 41, 120, 121, 250, 31, 5, 199})
            source += ", " + cuenta(i, "'otra vez " + std::to_string(i) + "'", "-" + std::to_string(i));
        source += ", " + cuenta(1000, "'nueva'", "1") + ", " + cuenta(1000, "'nueva otra vez'", "2");
        for (int i = 301; i <= 500; ++i)
            source += ", " + cuenta(i, plainName(i), "0") +
                      (i % 50 == 0 ? ", " + cuenta(i - 1, "'repetida'", "3") : "");
        out.push_back(cuentas(std::string("MA_CUENTAS, ") + label + ": one code twice in the source", columns, source,
                              destRows(500, [](int i) { return i % 4 != 1; })));
    }
    // MA_CUENTASADIC, its first field a number: the key on it, and a unique number beside an
    // auto-numbered key.
    for (const auto& [label, dest] : std::vector<std::pair<std::string, std::string>>{
             {"key on the account", "CREATE TABLE MA_CUENTASADIC (CUENTA INTEGER PRIMARY KEY, DATO VARCHAR(30), "
                                    "IMPORTE NUMERIC(15,2))"},
             {"the account not unique",
              "CREATE TABLE MA_CUENTASADIC (CUENTA INTEGER, DATO VARCHAR(30), IMPORTE NUMERIC(15,2))"}}) {
        Scenario sc;
        sc.name = "MA_CUENTASADIC, " + label + ": accounts present at random";
        std::string source, existing;
        for (int i = 1; i <= 600; ++i) {
            source += std::string(i > 1 ? ", " : "") + "(" + std::to_string(i * 3) + ", 'dato " + std::to_string(i) +
                      "', " + std::to_string(i) + ".25)";
            if (coin[static_cast<std::size_t>(i % 700)])
                existing += std::string(existing.empty() ? "" : ", ") + "(" + std::to_string(i * 3) + ", 'viejo', 0)";
        }
        source += ", (30, 'repetida', 1), (3000, 'nueva', 2), (3000, 'nueva otra vez', 3)";
        sc.sourceSql = {"CREATE TABLE MA_CUENTASADIC (CUENTA INTEGER, DATO VARCHAR(30), IMPORTE NUMERIC(15,2))",
                        "INSERT INTO MA_CUENTASADIC VALUES " + source};
        sc.destSql = {dest, "INSERT INTO MA_CUENTASADIC VALUES " + existing};
        sc.tables = {"MA_CUENTASADIC"};
        sc.selected = {0};
        sc.answers = std::vector<std::int16_t>(6, support::mb::Ignore);
        out.push_back(sc);
    }
    return out;
}

std::vector<Scenario> generatedScenarios(unsigned seed, int count, bool postgres, bool rerun) {
    std::mt19937 random(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<Scenario> scenarios;
    for (int k = 0; k < count; ++k) {
        Scenario sc;
        sc.name = "generated " + std::to_string(k);
        sc.ignoreDuplicates = chance(rerun ? 0.75 : 0.4) ? 1 : 0;
        const int tables = between(1, 3);
        int fetches = 0;
        for (int t = 0; t < tables; ++t) {
            const bool cuentas = t == 0 && chance(0.3);
            const std::string name = cuentas ? (chance(0.5) ? "MA_CUENTAS" : "ma_cuentasadic")
                                             : "G" + std::to_string(t);
            // The destination's shape.
            const bool autoKey = !cuentas && chance(0.25);
            const bool uniqueCode = chance(0.5);
            const bool nameRequired = chance(0.3);
            const bool importeRequired = chance(0.2);
            const bool extra = chance(0.6);
            std::string idType = autoKey ? (postgres ? "SERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT")
                                         : (chance(0.85) ? "INTEGER PRIMARY KEY" : "INTEGER");
            const std::string text = postgres ? "VARCHAR(12)" : "TEXT";
            sc.sourceSql.push_back(
                "CREATE TABLE \"" + name +
                "\" (ID INTEGER, CODIGO TEXT, NOMBRE TEXT, CABIMPORTE NUMERIC, FECHA TEXT, EXTRA TEXT)");
            std::string dest = "CREATE TABLE " + name + " (ID " + idType + ", CODIGO " + text +
                               (uniqueCode ? " UNIQUE" : "") + ", NOMBRE " + text + (nameRequired ? " NOT NULL" : "") +
                               ", CABIMPORTE NUMERIC(15,2)" + (importeRequired ? " NOT NULL" : "") + ", FECHA " +
                               (postgres ? "DATE" : "TEXT") + (extra ? ", EXTRA " + text : "") + ")";
            sc.destSql.push_back(dest);
            // Rows the destination holds already.
            const int existing = between(0, 4);
            for (int e = 0; e < existing; ++e) {
                const int id = between(1, 200);
                sc.destSql.push_back("INSERT INTO " + name + " (ID, CODIGO, NOMBRE, CABIMPORTE, FECHA) VALUES (" +
                                     std::to_string(id) + ", 'X" + std::to_string(id) + "', 'antes', 1, '2001-01-01')" +
                                     (postgres ? " ON CONFLICT DO NOTHING" : " ON CONFLICT DO NOTHING"));
            }
            // The source rows.
            const int rows = between(2, 400);
            fetches += rows + 1;
            std::string insert = "INSERT INTO \"" + name + "\" VALUES ";
            int id = 0;
            std::vector<int> codes, ids;
            for (int r = 0; r < rows; ++r) {
                if (chance(0.02) && id > 0) {
                    // the same key as the row before
                } else if (chance(0.02) && id > 5) {
                    id = between(1, id);  // a key seen earlier, maybe in the same batch
                } else {
                    id = id + 1;
                }
                int code = chance(0.01) && !codes.empty()
                               ? codes[static_cast<std::size_t>(between(0, static_cast<int>(codes.size()) - 1))]
                               : id;
                if (chance(0.01)) code = between(1, 200);  // perhaps an existing row's code
                codes.push_back(code);
                ids.push_back(id);
                const std::string nombre = chance(0.01)                 ? "NULL"
                                           : (postgres && chance(0.01)) ? "'un nombre demasiado largo'"
                                                                        : "'ñandú " + std::to_string(r) + "'";
                const std::string importe = chance(0.1) ? "NULL" : std::to_string(between(-99999, 99999)) + ".25";
                const std::string fecha = chance(0.05) ? "NULL"
                                                       : "'20" + std::to_string(10 + between(0, 9)) + "-0" +
                                                             std::to_string(between(1, 9)) + "-1" +
                                                             std::to_string(between(0, 9)) + "'";
                insert += (r ? ", (" : "(") + std::to_string(id) + ", " +
                          (chance(0.01) ? "NULL" : "'X" + std::to_string(code) + "'") + ", " + nombre + ", " + importe +
                          ", " + fecha + ", 'e" + std::to_string(r) + "')";
            }
            sc.sourceSql.push_back(insert);
            if (rerun) {
                // The table copied before: the destination holds a share of the source's rows,
                // most with the same key and code, some meeting only the key or only the code.
                const double share = std::uniform_real_distribution<double>(0.3, 1.0)(random);
                std::string preload;
                for (std::size_t r = 0; r < ids.size(); ++r) {
                    if (!chance(share)) continue;
                    const double variant = std::uniform_real_distribution<double>(0, 1)(random);
                    const int pid = variant < 0.95 ? ids[r] : ids[r] + 100000;
                    const std::string pcode = variant < 0.85 || variant >= 0.95 ? "X" + std::to_string(codes[r])
                                                                                : "Y" + std::to_string(ids[r]);
                    preload += (preload.empty() ? "" : ", ") +
                               ("(" + std::to_string(pid) + ", '" + pcode + "', 'previo', 0, '2001-01-01')");
                }
                if (!preload.empty())
                    sc.destSql.push_back("INSERT INTO " + name + " (ID, CODIGO, NOMBRE, CABIMPORTE, FECHA) VALUES " +
                                         preload + " ON CONFLICT DO NOTHING");
            }
            sc.tables << QString::fromStdString(name);
            sc.selected.push_back(t);
        }
        if (chance(0.2)) {
            sc.failFetchNumber = between(1, fetches);
            const int how = between(0, 2);
            sc.fetchFailure.times = how == 0 ? 1 : (chance(0.5) ? 1 : -1);
            const std::int16_t answer = how == 0   ? support::mb::Retry
                                        : how == 1 ? support::mb::Ignore
                                                   : support::mb::Abort;
            for (int i = 0; i < 4; ++i) sc.answers.push_back(answer);
        }
        scenarios.push_back(std::move(sc));
    }
    return scenarios;
}

namespace {
// Where two lists first differ, as a short text (the lists can be long: a destination's rows).
std::string firstDifference(const QStringList& got, const QStringList& expected) {
    for (qsizetype i = 0; i < std::min(got.size(), expected.size()); ++i) {
        if (got[i] == expected[i]) continue;
        const QStringList g = got[i].split(QLatin1Char('|')), e = expected[i].split(QLatin1Char('|'));
        for (qsizetype k = 0; k < std::min(g.size(), e.size()); ++k)
            if (g[k] != e[k])
                return "entry " + std::to_string(i) + ", part " + std::to_string(k) + ": " + g[k].toStdString() +
                       " instead of " + e[k].toStdString() + " (" + got[i].left(300).toStdString() + " instead of " +
                       expected[i].left(300).toStdString() + ")";
        return "entry " + std::to_string(i) + ": " + got[i].toStdString() + " instead of " + expected[i].toStdString();
    }
    return std::to_string(got.size()) + " entries instead of " + std::to_string(expected.size());
}
}  // namespace

ReadElsewhere expectSameReadingEitherWay(const std::vector<Scenario>& scenarios, const DestinationBackend* backend) {
    ReadElsewhere elsewhere;
    for (Scenario sc : scenarios) {
        sc.batchesWaitForTheReading = true;
        const RunOutcome inTurn = runScenario(sc, transfer::CopyMode::Batched, backend,
                                              transfer::SourceReading::InTurn);
        const RunOutcome overlapped = runScenario(sc, transfer::CopyMode::Batched, backend,
                                                  transfer::SourceReading::WhileWriting);
        EXPECT_TRUE(overlapped.destination == inTurn.destination)
            << sc.name << ": " << firstDifference(overlapped.destination, inTurn.destination);
        EXPECT_TRUE(overlapped.storedValues == inTurn.storedValues)
            << sc.name << ": " << firstDifference(overlapped.storedValues, inTurn.storedValues);
        EXPECT_TRUE(overlapped.dialogs == inTurn.dialogs)
            << sc.name << ": " << firstDifference(overlapped.dialogs, inTurn.dialogs);
        EXPECT_TRUE(overlapped.progressLines == inTurn.progressLines)
            << sc.name << ": " << firstDifference(overlapped.progressLines, inTurn.progressLines);
        EXPECT_EQ(overlapped.unanswered, inTurn.unanswered) << sc.name;
        EXPECT_EQ(overlapped.batchesTried, inTurn.batchesTried) << sc.name;
        EXPECT_EQ(overlapped.batchRowsWritten, inTurn.batchRowsWritten) << sc.name;
        EXPECT_EQ(overlapped.batchRowsSkipped, inTurn.batchRowsSkipped) << sc.name;
        EXPECT_EQ(overlapped.batchRowsUpdated, inTurn.batchRowsUpdated) << sc.name;
        EXPECT_EQ(inTurn.fetchesOnAnotherThread, 0) << sc.name;
        if (::testing::Test::HasFailure()) break;
        elsewhere.fetches += overlapped.fetchesOnAnotherThread;
        elsewhere.failures += overlapped.failedOnAnotherThread ? 1 : 0;
    }
    return elsewhere;
}

BatchedTotals expectSameBothWays(const std::vector<Scenario>& scenarios, const DestinationBackend* backend,
                                 const std::function<void(const Scenario&, const RunOutcome&)>& eachBatched) {
    BatchedTotals totals;
    for (const Scenario& sc : scenarios) {
        const RunOutcome byRow = runScenario(sc, transfer::CopyMode::RowByRow, backend);
        const RunOutcome batched = runScenario(sc, transfer::CopyMode::Batched, backend);
        EXPECT_TRUE(batched.destination == byRow.destination)
            << sc.name << ": " << firstDifference(batched.destination, byRow.destination);
        EXPECT_TRUE(batched.storedValues == byRow.storedValues)
            << sc.name << ": " << firstDifference(batched.storedValues, byRow.storedValues);
        EXPECT_TRUE(batched.dialogs == byRow.dialogs)
            << sc.name << ": " << firstDifference(batched.dialogs, byRow.dialogs);
        EXPECT_EQ(batched.unanswered, byRow.unanswered) << sc.name;
        EXPECT_EQ(byRow.batchesTried, 0) << sc.name;
        if (eachBatched) eachBatched(sc, batched);
        if (::testing::Test::HasFailure()) break;
        totals.batchesTried += batched.batchesTried;
        totals.batchRowsWritten += batched.batchRowsWritten;
        totals.batchRowsSkipped += batched.batchRowsSkipped;
        totals.batchRowsUpdated += batched.batchRowsUpdated;
    }
    return totals;
}

}  // namespace transfer_tests
