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
        return rows(n, [&](int i) { return "(" + std::to_string(i) + ", 'C" + std::to_string(i) + "', '" + name + " " +
                                           std::to_string(i) + "')"; });
    };
    {
        Scenario sc;
        sc.name = "a duplicate inside a batch, option off";
        sc.sourceSql = {"CREATE TABLE STOCK (ID INTEGER, CODIGO TEXT, NOMBRE TEXT)",
                        "INSERT INTO STOCK VALUES " + seq(150, "fila") + ", (40, 'C40', 'otra vez'), " + seq(90, "más")};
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
                            return "('K" + std::to_string(i) + "', " + (i % 97 == 0 ? std::string("NULL") : "'cuenta " + std::to_string(i) + "'") +
                                   ", " + (i % 13 == 0 ? std::string("NULL") : std::to_string(i) + ".5") + ")";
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
                        "INSERT INTO MV_ASIENTOS VALUES " + rows(200, [](int i) {
                            return "(" + std::to_string(i) + ", '2024-0" + std::to_string(1 + i % 9) + "-15', 'd')";
                        }),
                        "CREATE TABLE NADA (X INTEGER)", "INSERT INTO NADA VALUES (1)"};
        sc.destSql = {"CREATE TABLE MV_ASIENTOS (ID INTEGER PRIMARY KEY AUTOINCREMENT, FECHA TEXT, DETALLE TEXT)"};
        sc.tables = {"NADA", "MV_ASIENTOS"};
        sc.selected = {0, 1};
        sc.date = QStringLiteral("01/05/2024");
        out.push_back(sc);
    }
    for (const auto& [answer, label] : {std::pair{support::mb::Retry, "Retry"}, {support::mb::Ignore, "Ignore"},
                                       {support::mb::Abort, "Abort"}}) {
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

namespace {

TEST(BatchedCopyDifferential, TheTransferScenariosComeOutTheSameBatched) {
    EXPECT_GT(expectSameBothWays(namedScenarios()).batchesTried, 10) << "the batched path was hardly tried";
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
        sc.destSql.insert(sc.destSql.begin() + 1,
                          {"CREATE TABLE REGISTRO (ID INTEGER)",
                           "CREATE TRIGGER STOCK_REGISTRO BEFORE INSERT ON STOCK BEGIN "
                           "INSERT INTO REGISTRO VALUES (NEW.ID); END"});
        sc.sourceSql[1] += ", " + std::string("(901, 'C901', 'nueva'), (902, 'C902', 'nueva')");
        scenarios.push_back(sc);
    }
    const BatchedTotals totals = expectSameBothWays(scenarios, nullptr, [](const Scenario& sc, const RunOutcome& batched) {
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

// Cancel at random moments: the destination holds the source's first rows and nothing else, and a
// second run with "Ignorar Datos Duplicados" completes the table with nothing doubled.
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
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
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

        importStock(source, dest, 0, 1);
        EXPECT_EQ(dest.rows("SELECT count(*), count(DISTINCT ID), min(ID), max(ID) FROM STOCK"),
                  QStringList{"2000|2000|1|2000"})
            << "after a cancel at update " << cancelAt;
    }
}

}  // namespace
}  // namespace transfer_tests
