// The batched copy against the row-by-row copy it must equal. Every scenario runs twice, once each
// way, on fresh files, and everything the operator or the destination can tell apart is compared:
// the destination's rows value for value, every dialog with its texts, details and answers, the
// account under "Finalizado" and each table's last progress line. The scenarios are the cases the
// transfer tests already walk, and a few hundred generated tables (fixed seed) that mix every
// failure the batched copy must hand back to the row copy. Cancel is seen later on the batched path
// (after the batch in flight), so it is tested on its own: whatever moment it comes, the
// destination holds a prefix of the source, never a half-written batch or the pending row, and a
// second run with "Ignorar Datos Duplicados" completes the table.
#include "DifferentialRun.h"

#include <random>

namespace transfer_tests {
namespace {

using transfer::CopyMode;

std::string rows(int n, const std::function<std::string(int)>& row) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += (i > 1 ? ", " : "") + row(i);
    return out;
}

}  // namespace

// The shapes the transfer tests walk one by one, long enough for batches to form around them.
std::vector<Scenario> namedScenarios() {
    std::vector<Scenario> out;
    const auto seq = [](int n, const std::string& name) {
        return rows(n, [&](int i) {
            return "(" + std::to_string(i) + ", 'C" + std::to_string(i) + "', '" + name + " " + std::to_string(i) +
                   "')";
        });
    };
    {
        Scenario sc;
        sc.name = "a duplicate inside a batch, option off";
        sc.sourceSql = {"CREATE TABLE STOCK (ID INTEGER, CODIGO TEXT, NOMBRE TEXT)",
                        "INSERT INTO STOCK VALUES " + seq(150, "fila") + ", (40, 'C40', 'otra vez'), " +
                            seq(90, "más")};
        sc.destSql = {"CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, CODIGO TEXT UNIQUE, NOMBRE TEXT)"};
        sc.tables = {"STOCK"};
        sc.selected = {0};
        out.push_back(sc);
        sc.name = "the same, option on";
        sc.ignoreDuplicates = 1;
        out.push_back(sc);
    }
    {
        Scenario sc;
        sc.name = "every row repeats the key of the row before";
        sc.sourceSql = {"CREATE TABLE STOCK (ID INTEGER, CODIGO TEXT, NOMBRE TEXT)",
                        "INSERT INTO STOCK VALUES " + rows(300, [](int i) {
                            return "(" + std::to_string((i + 1) / 2) + ", 'C" + std::to_string(i) + "', 'n" +
                                   std::to_string(i) + "')";
                        })};
        sc.destSql = {"CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, CODIGO TEXT, NOMBRE TEXT)"};
        sc.tables = {"STOCK"};
        sc.selected = {0};
        out.push_back(sc);
    }
    {
        Scenario sc;
        sc.name = "MA_CUENTAS meeting existing rows, NOT NULL refusals and a null CABIMPORTE";
        sc.sourceSql = {"CREATE TABLE MA_CUENTAS (CODIGO TEXT, NOMBRE TEXT, CABIMPORTE NUMERIC)",
                        "INSERT INTO MA_CUENTAS VALUES " + rows(260, [](int i) {
                            return "('K" + std::to_string(i) + "', " +
                                   (i % 97 == 0 ? std::string("NULL") : "'cuenta " + std::to_string(i) + "'") + ", " +
                                   (i % 13 == 0 ? std::string("NULL") : std::to_string(i) + ".5") + ")";
                        })};
        sc.destSql = {"CREATE TABLE MA_CUENTAS (CODIGO TEXT PRIMARY KEY, NOMBRE TEXT NOT NULL, CABIMPORTE NUMERIC)",
                      "INSERT INTO MA_CUENTAS VALUES ('K70', 'antes', 1), ('K200', 'antes', 2)"};
        sc.tables = {"MA_CUENTAS"};
        sc.selected = {0};
        out.push_back(sc);
    }
    {
        Scenario sc;
        sc.name = "a dated movement table and a table the destination lacks";
        sc.sourceSql = {"CREATE TABLE MV_ASIENTOS (ID INTEGER, FECHA TEXT, DETALLE TEXT)",
                        "INSERT INTO MV_ASIENTOS VALUES " + rows(200,
                                                                 [](int i) {
                                                                     return "(" + std::to_string(i) + ", '2024-0" +
                                                                            std::to_string(1 + i % 9) + "-15', 'd')";
                                                                 }),
                        "CREATE TABLE NADA (X INTEGER)", "INSERT INTO NADA VALUES (1)"};
        sc.destSql = {"CREATE TABLE MV_ASIENTOS (ID INTEGER PRIMARY KEY AUTOINCREMENT, FECHA TEXT, DETALLE TEXT)"};
        sc.tables = {"NADA", "MV_ASIENTOS"};
        sc.selected = {0, 1};
        sc.date = QStringLiteral("01/05/2024");
        out.push_back(sc);
    }
    for (const auto& [answer, label] :
         {std::pair{support::mb::Retry, "Retry"}, {support::mb::Ignore, "Ignore"}, {support::mb::Abort, "Abort"}}) {
        Scenario sc;
        sc.name = std::string("the source fails mid-table, answered ") + label;
        sc.sourceSql = {"CREATE TABLE STOCK (ID INTEGER, CODIGO TEXT, NOMBRE TEXT)",
                        "INSERT INTO STOCK VALUES " + seq(300, "fila")};
        sc.destSql = {"CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, CODIGO TEXT, NOMBRE TEXT)"};
        sc.tables = {"STOCK"};
        sc.selected = {0};
        sc.failFetchNumber = 170;
        sc.fetchFailure.times = 1;
        sc.answers = {answer, answer};
        out.push_back(sc);
    }
    return out;
}

// The edges of a batch where values and refusals are concerned: every storage class through
// columns of every declared type (a decimal, date or boolean column changes values on their way
// through the program, a plain one must not), a number stored as text and text that looks like a
// number, a null CABIMPORTE into a text column, a NOT NULL refusal and a duplicate in the middle of
// a batch, a table's own conflict clause, and a source file cut short while its rows are read.
static std::vector<Scenario> edgeScenarios() {
    std::vector<Scenario> out;
    {
        const std::vector<std::string> types = {"",         "INTEGER",       "REAL",          "TEXT",       "BLOB",
                                                "NUMERIC",  "NUMERIC(15,2)", "DECIMAL(10,4)", "MONEY",      "DATE",
                                                "DATETIME", "BOOLEAN",       "BIT",           "VARCHAR(20)"};
        const std::vector<std::string> values = {"NULL",
                                                 "0",
                                                 "1",
                                                 "-1",
                                                 "5",
                                                 "12",
                                                 "9223372036854775807",
                                                 "-9223372036854775808",
                                                 "-0.0",
                                                 "0.1",
                                                 "12.5",
                                                 "12.0",
                                                 "1e300",
                                                 "-2.5e-10",
                                                 "123456789012.345678",
                                                 "99999999999999999999.5",
                                                 "'12'",
                                                 "'12.50'",
                                                 "' 12 '",
                                                 "'1e3'",
                                                 "'0x10'",
                                                 "'-0'",
                                                 "'abc'",
                                                 "''",
                                                 "'ñandú'",
                                                 "'a' || char(0) || 'b'",
                                                 "'2024-01-02'",
                                                 "'2024-01-02 03:04:05'",
                                                 "'2024-01-02T03:04:05.123'",
                                                 "'2024-13-45'",
                                                 "'true'",
                                                 "X'00ff'",
                                                 "X''",
                                                 "CAST('12' AS BLOB)",
                                                 "CAST('2024-01-02' AS BLOB)"};
        std::string source = "CREATE TABLE TIPOS (ID INTEGER, CABIMPORTE NUMERIC(15,2)";
        std::string dest = "CREATE TABLE TIPOS (ID INTEGER PRIMARY KEY, CABIMPORTE TEXT";
        std::vector<std::string> columns;
        for (std::size_t a = 0; a < types.size(); ++a)
            for (std::size_t b = 0; b < types.size(); ++b) {
                const std::string name = "C" + std::to_string(a) + "_" + std::to_string(b);
                columns.push_back(name);
                source += ", " + name + " " + types[a];
                dest += ", " + name + " " + types[b];
            }
        std::string rowsSql;
        for (int r = 0; r < 400; ++r) {
            rowsSql += (r ? ", (" : "(") + std::to_string(r + 1) + ", " +
                       (r % 3 == 0 ? "NULL" : std::to_string(r) + ".25");
            for (std::size_t c = 0; c < columns.size(); ++c) rowsSql += ", " + values[(r + c) % values.size()];
            rowsSql += ")";
        }
        Scenario sc;
        sc.name = "values of every storage class through columns of every declared type";
        sc.sourceSql = {source + ")", "INSERT INTO TIPOS VALUES " + rowsSql};
        sc.destSql = {dest + ")"};
        sc.tables = {"TIPOS"};
        sc.selected = {0};
        out.push_back(sc);
    }
    const auto stock = [](int n) {
        return rows(n, [](int i) {
            return "(" + std::to_string(i) + ", 'C" + std::to_string(i) + "', " +
                   (i == 100 || i == 401 ? std::string("NULL") : "'fila " + std::to_string(i) + "'") + ")";
        });
    };
    {
        Scenario sc;
        sc.name = "a NOT NULL refusal and a duplicate in the middle of batches";
        sc.sourceSql = {"CREATE TABLE STOCK (ID INTEGER, CODIGO TEXT, NOMBRE TEXT)",
                        "INSERT INTO STOCK VALUES " + stock(900) + ", (300, 'C300', 'otra vez'), " +
                            rows(600, [](int i) { return "(" + std::to_string(1000 + i) + ", 'D', 'x')"; })};
        sc.destSql = {"CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, CODIGO TEXT, NOMBRE TEXT NOT NULL)"};
        sc.tables = {"STOCK"};
        sc.selected = {0};
        out.push_back(sc);
    }
    // A table's own conflict clause: FAIL keeps the rows a statement wrote before the failing
    // one (so a batch of one statement is undone only by its savepoint), IGNORE writes nothing and
    // says nothing, REPLACE removes the row met.
    for (const std::string clause : {"FAIL", "IGNORE", "REPLACE"}) {
        Scenario sc;
        sc.name = "a unique code declared ON CONFLICT " + clause + ", met in the middle of batches";
        sc.sourceSql = {"CREATE TABLE STOCK (ID INTEGER, CODIGO TEXT, NOMBRE TEXT)",
                        "INSERT INTO STOCK VALUES " + rows(700, [](int i) {
                            return "(" + std::to_string(i) + ", 'C" + std::to_string(i % 250 == 0 ? 3 : i) + "', 'n')";
                        })};
        sc.destSql = {"CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, CODIGO TEXT UNIQUE ON CONFLICT " + clause +
                      ", NOMBRE TEXT)"};
        sc.tables = {"STOCK"};
        sc.selected = {0};
        out.push_back(sc);
    }
    // More rows than the source connection's page cache holds, so that rows past the cut really
    // cannot be read.
    for (const int cutAt : {90, 5000, 11000}) {
        Scenario sc;
        sc.name = "the source file cut short at fetch " + std::to_string(cutAt);
        sc.sourceSql = {"CREATE TABLE DATOS (ID INTEGER PRIMARY KEY, TEXTO TEXT)",
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
                        "INSERT INTO DATOS SELECT i, printf('%0300d', i) FROM n"};
        sc.destSql = {"CREATE TABLE DATOS (ID INTEGER PRIMARY KEY, TEXTO TEXT)"};
        sc.tables = {"DATOS"};
        sc.selected = {0};
        sc.cutSourceAtFetch = cutAt;
        sc.cutSourceToBytes = 8192 * 20;
        sc.answers = {support::mb::Ignore, support::mb::Ignore, support::mb::Ignore, support::mb::Ignore};
        out.push_back(sc);
    }
    return out;
}

namespace {

TEST(BatchedCopyDifferential, TheTransferScenariosComeOutTheSameBatched) {
    EXPECT_GT(expectSameBothWays(namedScenarios()).batchesTried, 10) << "the batched path was hardly tried";
}

TEST(BatchedCopyDifferential, TheEdgesOfValuesAndRefusalsComeOutTheSameBatched) {
    const BatchedTotals totals =
        expectSameBothWays(edgeScenarios(), nullptr, [](const Scenario& sc, const RunOutcome& batched) {
            if (sc.name.starts_with("the source file cut short")) {
                EXPECT_TRUE(batched.dialogs.join(QLatin1Char('\n')).contains(QStringLiteral("error[")))
                    << sc.name << ": the cut never reached the copy";
            }
        });
    if (HasFailure()) return;
    EXPECT_GT(totals.batchesTried, 20) << "the batched path was hardly tried";
    EXPECT_GT(totals.batchRowsWritten, 3000u) << "the batches wrote too few rows to prove anything";
}

TEST(BatchedCopyDifferential, GeneratedTablesComeOutTheSameBatched) {
    const BatchedTotals totals = expectSameBothWays(generatedScenarios(20261213, 150, false));
    if (HasFailure()) return;
    EXPECT_GT(totals.batchesTried, 150);
    EXPECT_GT(totals.batchRowsWritten, 10000u) << "the batched path wrote too few rows to prove anything";
}

// The next day's import: with "Ignorar Datos Duplicados" the batches skip the rows the destination
// already holds themselves, and must still come out exactly as the row copy's discards. A table
// with a trigger of its own keeps the row copy's way (a BEFORE trigger's work would stay for a
// skipped row, while the row copy's failed INSERT undoes it).
TEST(BatchedCopyDifferential, TheNextDaysImportComesOutTheSameBatched) {
    std::vector<Scenario> scenarios = rerunScenarios();
    {
        Scenario sc = scenarios.front();
        sc.name = "a table whose trigger writes a log of every row it is given";
        sc.destSql.insert(sc.destSql.begin() + 1, {"CREATE TABLE REGISTRO (ID INTEGER)",
                                                   "CREATE TRIGGER STOCK_REGISTRO BEFORE INSERT ON STOCK BEGIN "
                                                   "INSERT INTO REGISTRO VALUES (NEW.ID); END"});
        sc.sourceSql[1] += ", " + std::string("(901, 'C901', 'nueva'), (902, 'C902', 'nueva')");
        scenarios.push_back(sc);
    }
    const BatchedTotals totals = expectSameBothWays(scenarios, nullptr,
                                                    [](const Scenario& sc, const RunOutcome& batched) {
                                                        if (sc.name.starts_with("a table whose trigger")) {
                                                            EXPECT_EQ(batched.batchRowsSkipped, 0u) << sc.name;
                                                        }
                                                    });
    if (HasFailure()) return;
    EXPECT_GT(totals.batchRowsSkipped, 3000u) << "the batches hardly skipped duplicates themselves";
}

TEST(BatchedCopyDifferential, GeneratedNextDaysImportsComeOutTheSameBatched) {
    const BatchedTotals totals = expectSameBothWays(generatedScenarios(20261214, 120, false, true));
    if (HasFailure()) return;
    EXPECT_GT(totals.batchRowsSkipped, 3000u);
    EXPECT_GT(totals.batchRowsWritten, 1000u);
}

// The accounts' daily update: where the destination's only unique key is on exactly the first
// field, the batches find the rows the destination holds by that value, update them and add the
// rest, and must come out as the row copy's duplicate-then-update of each row. Elsewhere (a key of
// two fields, another unique field, a trigger, a unique index comparing otherwise than the field)
// every batch stays a plain insert, which fails at the first present row.
TEST(BatchedCopyDifferential, TheAccountsDailyUpdateComesOutTheSameBatched) {
    std::vector<Scenario> scenarios = foundRowsScenarios();
    const auto named = [&](const std::string& name) {
        return *std::find_if(scenarios.begin(), scenarios.end(), [&](const Scenario& sc) { return sc.name == name; });
    };
    const Scenario alternate = named("MA_CUENTAS, key on the code: every other account present");
    {
        Scenario sc = alternate;
        sc.name = "MA_CUENTAS with a trigger that logs every update";
        sc.destSql.insert(sc.destSql.begin() + 1, {"CREATE TABLE REGISTRO (CODIGO TEXT, NOMBRE TEXT)",
                                                   "CREATE TRIGGER CUENTAS_REGISTRO AFTER UPDATE ON MA_CUENTAS BEGIN "
                                                   "INSERT INTO REGISTRO VALUES (NEW.CODIGO, OLD.NOMBRE); END"});
        scenarios.push_back(sc);
    }
    // Codes written in another case: a key compared without regard to case finds them (the batch
    // too, where the row copy's query compares as the key does), a unique index that compares so
    // beside a key that does not makes the row copy's query miss them.
    Scenario noCase = alternate, otherIndex = alternate;
    for (int i = 3; i <= 700; i += 3) {
        const std::string upper = "'K" + std::to_string(i) + "',";
        for (Scenario* sc : {&noCase, &otherIndex}) {
            std::string& rows = sc->sourceSql[1];
            rows.replace(rows.find(upper), upper.size(), "'k" + std::to_string(i) + "',");
        }
    }
    noCase.name = "MA_CUENTAS, codes in another case, a key without regard to case";
    noCase.destSql[0] = "CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) COLLATE NOCASE PRIMARY KEY, NOMBRE VARCHAR(20) "
                        "NOT NULL, TIPO INTEGER, SALDO NUMERIC(15,2), OTRO VARCHAR(10))";
    otherIndex.name = "MA_CUENTAS, codes in another case, a unique index without regard to case";
    otherIndex.destSql.push_back("CREATE UNIQUE INDEX CUENTAS_SIN_CASO ON MA_CUENTAS (CODIGO COLLATE NOCASE)");
    scenarios.push_back(noCase);
    scenarios.push_back(otherIndex);

    const auto updatesInBatches = [](const std::string& name) {
        for (const char* where :
             {"key on the code", "unique code, no key", "key on the account", "a key without regard to case"})
            if (name.find(where) != std::string::npos) return true;
        return false;
    };
    const BatchedTotals totals =
        expectSameBothWays(scenarios, nullptr, [&](const Scenario& sc, const RunOutcome& batched) {
            if (!updatesInBatches(sc.name)) {
                EXPECT_EQ(batched.batchRowsUpdated, 0u) << sc.name;
            } else if (sc.name.find("no account present") == std::string::npos) {
                EXPECT_GT(batched.batchRowsUpdated, 0u) << sc.name << ": no batch updated the rows it found";
            }
        });
    if (HasFailure()) return;
    EXPECT_GT(totals.batchRowsUpdated, 3000u) << "the batches hardly updated the rows they found";
    EXPECT_GT(totals.batchRowsWritten, 2000u);
}

// Cancel at random moments: the destination holds the source's first rows and nothing else, a
// second run with "Ignorar Datos Duplicados" cancelled in turn still leaves a prefix, and a third
// completes the table with nothing doubled.
// One run of "Importar" over STOCK, batched; answers how many progress updates it made.
int importStock(const SqliteFile& source, const SqliteFile& dest, int cancelAt, int ignoreDuplicates) {
    support::ScriptedDialogs dialogs;
    support::FormObjects objects{dialogs};
    FakeTransferForm form;
    dbaccess::ConnectSettings settings;
    settings.provider = std::string(dbaccess::kSqlProvider);
    settings.database = source.path().toStdString();
    objects.SourceLink().Connection().OpenWith(dbaccess::openSession(settings));
    settings.database = dest.path().toStdString();
    objects.DestLink().Connection().OpenWith(dbaccess::openSession(settings));
    form.list.AddItem(QStringLiteral("STOCK"));
    form.list.select(0);
    form.ignoreDuplicates = ignoreDuplicates;
    dialogs.cancelFromUpdate(cancelAt);
    transfer::Command1_Click(form, objects, CopyMode::Batched);
    dbaccess::commitAllOpenSessions();
    return dialogs.updateCalls();
}

TEST(BatchedCancel, LeavesAPrefixOfTheSourceThatASecondRunCompletes) {
    // 2,000 keys; every 150th source row repeats the key before it, so batches fail now and then
    // and rows go one by one in between: cancels land on both paths.
    const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                             "INSERT INTO STOCK SELECT i, 'fila ' || i FROM n, (SELECT 0 AS k UNION ALL SELECT 1) "
                             "WHERE k = 0 OR i % 150 = 0 ORDER BY i, k";
    int updates = 0;
    {
        TestFolder folder;
        SqliteFile source(folder.filePath(QStringLiteral("o.db"))), dest(folder.filePath(QStringLiteral("d.db")));
        source.exec({"CREATE TABLE STOCK (ID INTEGER, NOMBRE TEXT)", fill.c_str()});
        dest.exec({"CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, NOMBRE TEXT)"});
        updates = importStock(source, dest, 0, 0);
    }
    ASSERT_GT(updates, 20);
    std::mt19937 random(7);
    for (int run = 0; run < 50; ++run) {
        TestFolder folder;
        SqliteFile source(folder.filePath(QStringLiteral("o.db"))), dest(folder.filePath(QStringLiteral("d.db")));
        source.exec({"CREATE TABLE STOCK (ID INTEGER, NOMBRE TEXT)", fill.c_str()});
        dest.exec({"CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, NOMBRE TEXT)"});
        const int cancelAt = std::uniform_int_distribution<int>(1, updates)(random);
        importStock(source, dest, cancelAt, 0);

        const QStringList saved = dest.rows("SELECT ID FROM STOCK ORDER BY ID");
        for (int i = 0; i < saved.size(); ++i)
            ASSERT_EQ(saved[i].toInt(), i + 1) << "cancel at update " << cancelAt << ": not a prefix of the source";
        ASSERT_LT(saved.size(), 2000) << "cancel at update " << cancelAt << " stopped nothing";

        // The next day's run, with the option, cancelled too: its batches skip the rows already
        // there, and a cancel among them still leaves a prefix of the source.
        const int rerunCancelAt = std::uniform_int_distribution<int>(1, updates)(random);
        importStock(source, dest, rerunCancelAt, 1);
        const QStringList rerunSaved = dest.rows("SELECT ID FROM STOCK ORDER BY ID");
        ASSERT_GE(rerunSaved.size(), saved.size());
        for (int i = 0; i < rerunSaved.size(); ++i)
            ASSERT_EQ(rerunSaved[i].toInt(), i + 1)
                << "cancel at update " << cancelAt << ", then at " << rerunCancelAt << ": not a prefix of the source";

        importStock(source, dest, 0, 1);
        EXPECT_EQ(dest.rows("SELECT count(*), count(DISTINCT ID), min(ID), max(ID) FROM STOCK"),
                  QStringList{"2000|2000|1|2000"})
            << "after a cancel at update " << cancelAt << ", then at " << rerunCancelAt;
    }
}

// A cancel among the accounts' daily update: the source's rows up to some row are written (present
// ones updated, new ones added), none after it, and a second run completes the table.
TEST(BatchedCancel, TheAccountsDailyUpdateStopsAfterAPrefixOfTheSource) {
    const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                             "INSERT INTO MA_CUENTAS SELECT printf('K%05d', i), 'nueva ' || i FROM n";
    const std::string existing = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                 "INSERT INTO MA_CUENTAS SELECT printf('K%05d', i), 'antes' FROM n WHERE i % 3 <> 1";
    const auto import = [](const SqliteFile& source, const SqliteFile& dest, int cancelAt) {
        support::ScriptedDialogs dialogs;
        support::FormObjects objects{dialogs};
        FakeTransferForm form;
        dbaccess::ConnectSettings settings;
        settings.provider = std::string(dbaccess::kSqlProvider);
        settings.database = source.path().toStdString();
        objects.SourceLink().Connection().OpenWith(dbaccess::openSession(settings));
        settings.database = dest.path().toStdString();
        objects.DestLink().Connection().OpenWith(dbaccess::openSession(settings));
        form.list.AddItem(QStringLiteral("MA_CUENTAS"));
        form.list.select(0);
        dialogs.cancelFromUpdate(cancelAt);
        transfer::Command1_Click(form, objects, CopyMode::Batched);
        dbaccess::commitAllOpenSessions();
        return dialogs.updateCalls();
    };
    const auto prepare = [&](const SqliteFile& source, const SqliteFile& dest) {
        source.exec({"CREATE TABLE MA_CUENTAS (CODIGO TEXT, NOMBRE TEXT)", fill.c_str()});
        dest.exec({"CREATE TABLE MA_CUENTAS (CODIGO TEXT PRIMARY KEY, NOMBRE TEXT)", existing.c_str()});
    };
    int updates = 0;
    {
        TestFolder folder;
        SqliteFile source(folder.filePath(QStringLiteral("o.db"))), dest(folder.filePath(QStringLiteral("d.db")));
        prepare(source, dest);
        updates = import(source, dest, 0);
        ASSERT_EQ(dest.rows("SELECT count(*) FROM MA_CUENTAS WHERE NOMBRE = 'nueva ' || (0 + substr(CODIGO, 2))"),
                  QStringList{"2000"});
    }
    ASSERT_GT(updates, 5);
    std::mt19937 random(31);
    for (int run = 0; run < 12; ++run) {
        TestFolder folder;
        SqliteFile source(folder.filePath(QStringLiteral("o.db"))), dest(folder.filePath(QStringLiteral("d.db")));
        prepare(source, dest);
        // Past the last batch's line nothing is left to stop.
        const int cancelAt = std::uniform_int_distribution<int>(1, updates - 2)(random);
        import(source, dest, cancelAt);
        // Every account up to the last one written holds its new name, none after it does, and
        // the new accounts after it are not there.
        const QStringList written = dest.rows(
            "SELECT coalesce(max(0 + substr(CODIGO, 2)), 0) FROM MA_CUENTAS WHERE NOMBRE LIKE 'nueva %'");
        const int last = written.value(0).toInt();
        ASSERT_LT(last, 2000) << "cancel at update " << cancelAt << " stopped nothing";
        EXPECT_EQ(dest.rows(QStringLiteral("SELECT count(*) FROM MA_CUENTAS WHERE (0 + substr(CODIGO, 2) <= %1 AND "
                                           "NOMBRE = 'nueva ' || (0 + substr(CODIGO, 2))) OR (0 + substr(CODIGO, 2) "
                                           "> %1 AND NOMBRE = 'antes')")
                                .arg(last)
                                .toStdString()
                                .c_str()),
                  dest.rows("SELECT count(*) FROM MA_CUENTAS"))
            << "cancel at update " << cancelAt << ": not a prefix of the source";
        int existingAfter = 0;
        for (int i = last + 1; i <= 2000; ++i) existingAfter += i % 3 != 1 ? 1 : 0;
        EXPECT_EQ(dest.rows(QStringLiteral("SELECT count(*) FROM MA_CUENTAS WHERE 0 + substr(CODIGO, 2) > %1")
                                .arg(last)
                                .toStdString()
                                .c_str()),
                  QStringList{QString::number(existingAfter)})
            << "cancel at update " << cancelAt << ": rows after the last one written";
        import(source, dest, 0);
        EXPECT_EQ(dest.rows("SELECT count(*) FROM MA_CUENTAS WHERE NOMBRE = 'nueva ' || (0 + substr(CODIGO, 2))"),
                  QStringList{"2000"})
            << "after a cancel at update " << cancelAt;
    }
}

}  // namespace
}  // namespace transfer_tests
