// A destination that is lost (its connection gone, its write group thrown away) or that can store
// nothing (a full disk, a read-only file) is never taken for a destination that refused a row: the
// operator sees the provider's message in the error dialog, and the account takes every row the
// destination lost out of "Insertadas" into a count of its own, with its row numbers.
//
// First the recovery and the account against injected failures on a SQLite destination, where
// every case is exact; then the real thing: a PostgreSQL server, and one that speaks SQL Server's
// protocol, of the test's own stopped as by a crash in the middle of a table, started again, the
// rows counted, and the table completed by a second run with "Ignorar Datos Duplicados".
#include "tests/common/ManualClock.h"
#include "TransferFixture.h"
#include "tests/common/Prerequisites.h"
#include "tests/connect/FakeConnectForm.h"
#include "tests/odbc/LiveServers.h"

#include "connect/Command2.h"

#include "dbaccess/Connection.h"

#include <QDir>
#include <QProcess>

#include <unistd.h>

namespace transfer_tests {
namespace {

using support::mb::Abort;
using support::mb::Ignore;
using support::mb::Retry;

struct LostCase {
    const char* name;
    int failingRow;  // the row whose insert meets the failure
    dbaccess::ProviderError record;
    int times;               // -1: every write from then on
    std::size_t lostWrites;  // writes that had succeeded and went with the failure
    std::vector<std::int16_t> answers;
    int errorDialogs;
    bool finalizado;
    long read, inserted, refused, notCopied, lost;
    const char* lostRows;  // "(filas X a Y)" when some were lost
    friend void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }
};

const dbaccess::ProviderError kLinkGone{0, "08S01", "could not receive data from server: Connection reset by peer",
                                        "PostgreSQL"};
const dbaccess::ProviderError kDiskFull{13, "53100", "database or disk is full", "SQLite"};
const dbaccess::ProviderError kReadOnly{8, "25006", "attempt to write a readonly database", "SQLite"};
const dbaccess::ProviderError kOtherRefusal{547, "23000", "restricción CHECK", "SQLite"};

class LostDestinationTest : public TransferTest, public ::testing::WithParamInterface<LostCase> {};

// Rows 1…5; row 2 breaks the destination's CHECK and is refused on its own, so the saved rows
// before a loss are not consecutive and the mapping from lost writes to rows is put to the test.
TEST_P(LostDestinationTest, GoesToTheOperatorAndTakesTheLostRowsOutOfTheSavedOnes) {
    const LostCase& c = GetParam();
    source->exec({"CREATE TABLE MOVIMIENTOS (ID INTEGER, VALOR INTEGER)",
                  "INSERT INTO MOVIMIENTOS VALUES (1, 10), (2, -1), (3, 30), (4, 40), (5, 50)"});
    dest->exec({"CREATE TABLE MOVIMIENTOS (ID INTEGER, VALOR INTEGER CHECK (VALOR >= 0))"});
    connect({"MOVIMIENTOS"});
    select({0});
    copyMode = transfer::CopyMode::RowByRow;
    sourceSession->onFetch = [&](int fetch) {
        if (fetch != c.failingRow) return;
        destSession->insertFailure.times = c.times;
        destSession->insertFailure.records = {c.record};
        destSession->insertFailure.lostWrites = c.lostWrites;
    };
    for (std::int16_t answer : c.answers) dialogs.queueAnswer(answer);
    importar();

    ASSERT_EQ(errorDialogs().size(), static_cast<std::size_t>(c.errorDialogs));
    for (const Shown& shown : errorDialogs())
        EXPECT_EQ(shown.error.description.toStdString(), c.record.description) << "the provider's own message";
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);
    if (!c.finalizado) {
        EXPECT_TRUE(messages().empty());
        return;
    }
    const Account a = onlyAccount();
    EXPECT_EQ(a.read, c.read) << a.text.toStdString();
    EXPECT_EQ(a.inserted, c.inserted) << a.text.toStdString();
    EXPECT_EQ(a.refused, c.refused) << a.text.toStdString();
    EXPECT_EQ(a.notCopied, c.notCopied) << a.text.toStdString();
    EXPECT_EQ(a.lost, c.lost) << a.text.toStdString();
    if (c.lost > 0) {
        EXPECT_TRUE(a.text.contains(QString::fromUtf8(c.lostRows))) << a.text.toStdString();
    }
    EXPECT_EQ(a.text.contains("el resto de la tabla no se copió"), c.errorDialogs > 0 && c.answers.back() == Ignore)
        << a.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostDestinationTest,
    ::testing::Values(
        // Saved before the loss: rows 1 and 3; both were in the lost group.
        LostCase{"LinkGoneIgnoredEndsTheTable", 4, kLinkGone, -1, 2, {Ignore}, 1, true, 4, 0, 1, 1, 2, "(filas 1 a 3)"},
        LostCase{"LinkGoneAborted", 4, kLinkGone, -1, 2, {Abort}, 1, false, 0, 0, 0, 0, 0, ""},
        LostCase{"LinkGoneRetriedThenIgnored",
                 4,
                 kLinkGone,
                 -1,
                 2,
                 {Retry, Ignore},
                 2,
                 true,
                 4,
                 0,
                 1,
                 1,
                 2,
                 "(filas 1 a 3)"},
        // Saved before: rows 1, 3, 4; only the newest write went with the group.
        LostCase{"OnlyTheNewestWriteLost", 5, kLinkGone, -1, 1, {Ignore}, 1, true, 5, 2, 1, 1, 1, "(filas 4 a 4)"},
        // The link went and came back before the retry: nothing counted twice.
        LostCase{"LinkBackOnRetry", 4, kLinkGone, 1, 2, {Retry}, 1, true, 5, 2, 1, 0, 2, "(filas 1 a 3)"},
        LostCase{"DiskFullIgnored", 4, kDiskFull, -1, 0, {Ignore}, 1, true, 4, 2, 1, 1, 0, ""},
        LostCase{"ReadOnlyAborted", 1, kReadOnly, -1, 0, {Abort}, 1, false, 0, 0, 0, 0, 0, ""},
        // A refusal of one row is still passed over without asking.
        // (row 4, left pending, is saved by the next AddNew after all).
        LostCase{"ARefusalIsNoLoss", 4, kOtherRefusal, 1, 0, {}, 0, true, 5, 4, 1, 0, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A loss of the destination that surfaces while the source moves on to the next row: the row before
// was settled and the next one is not yet counted, so no row is open. The account then takes the
// lost saves out of "Insertadas" and counts no row twice (none as not copied). The failure names
// the destination's connection, as every failure names the connection it came through, and the
// recovery trusts that name wherever the step belongs; in the batched copy it is met by reading
// ahead and thrown by the move that reaches it.
class LossWhileTheSourceMovesTest : public TransferTest, public ::testing::WithParamInterface<transfer::CopyMode> {};

TEST_P(LossWhileTheSourceMovesTest, CountsEveryRowReadOnceWithTheLostSavesAsLost) {
    source->exec({"CREATE TABLE MOVIMIENTOS (ID INTEGER, VALOR INTEGER)",
                  "INSERT INTO MOVIMIENTOS VALUES (1, 10), (2, 20), (3, 30), (4, 40), (5, 50)"});
    dest->exec({"CREATE TABLE MOVIMIENTOS (ID INTEGER, VALOR INTEGER)"});
    connect({"MOVIMIENTOS"});
    select({0});
    copyMode = GetParam();
    // Fetch 1 opens the table on row 1; fetch 4 is the move past row 3.
    sourceSession->onFetch = [&](int fetch) {
        if (fetch != 4) return;
        dbaccess::Error loss = dbaccess::providerFailure({kLinkGone});
        loss.setLostWrites(2);
        loss.stampConnection(objects.DestLink().Connection().id());
        throw loss;
    };
    dialogs.queueAnswer(Ignore);
    importar();

    ASSERT_EQ(errorDialogs().size(), 1u);
    EXPECT_EQ(errorDialogs()[0].error.description.toStdString(), kLinkGone.description);
    const Account a = onlyAccount();
    EXPECT_EQ(a.read, 3) << a.text.toStdString();
    EXPECT_EQ(a.inserted, 1) << a.text.toStdString();
    EXPECT_EQ(a.lost, 2) << a.text.toStdString();
    EXPECT_EQ(a.notCopied, 0) << a.text.toStdString();
    EXPECT_TRUE(a.text.contains("(filas 2 a 3)")) << a.text.toStdString();
    EXPECT_TRUE(a.text.contains("el resto de la tabla no se copió")) << a.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, LossWhileTheSourceMovesTest,
                         ::testing::Values(transfer::CopyMode::RowByRow, transfer::CopyMode::Batched),
                         [](const auto& info) {
                             return std::string(info.param == transfer::CopyMode::RowByRow ? "RowByRow" : "Batched");
                         });

// A real SQLite destination that runs out of room, and one that cannot be written at all. The
// room runs out on a 256 KB tmpfs (only root may mount one; the case skips otherwise).
class FullOrReadOnlyDestinationTest : public TransferTest {
protected:
    void TearDown() override {
        if (objects.DestLink().Connection().IsOpen()) objects.DestLink().Connection().Close();
        if (!mountPoint.isEmpty()) QProcess::execute("umount", {"-l", mountPoint});
    }
    bool mountSmallDisk() {
        if (getuid() != 0) return false;
        mountPoint = dir.filePath("pequeno");
        QDir().mkpath(mountPoint);
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", mountPoint}) != 0) {
            mountPoint.clear();
            return false;
        }
        return true;
    }
    void fillSource(int rows) {
        source->exec({"CREATE TABLE DATOS (ID INTEGER PRIMARY KEY, TEXTO TEXT)"});
        const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                 std::to_string(rows) + ") INSERT INTO DATOS SELECT i, printf('%0200d', i) FROM n";
        source->exec({fill.c_str()});
    }
    QString mountPoint;
};

TEST_F(FullOrReadOnlyDestinationTest, AFullDiskReachesTheOperatorAndNothingUnsavedCountsAsSaved) {
    if (!mountSmallDisk()) SKIP_WITHOUT_PREREQUISITE("a small tmpfs needs root");
    fillSource(5000);
    dest = std::make_unique<SqliteFile>(mountPoint + "/destino.db");
    dest->exec({"CREATE TABLE DATOS (ID INTEGER PRIMARY KEY, TEXTO TEXT)"});
    connect({"DATOS"});
    select({0});
    dialogs.queueAnswer(Ignore);
    importar();
    ASSERT_GE(errorDialogs().size(), 1u);
    EXPECT_FALSE(errorDialogs()[0].error.description.isEmpty());
    EXPECT_TRUE(errorDialogs()[0].error.description.contains("disk is full"))
        << errorDialogs()[0].error.description.toStdString();
    const Account a = onlyAccount();
    EXPECT_LT(a.inserted, 5000) << a.text.toStdString();
    EXPECT_EQ(a.refused, 0) << "a full disk refuses no row of its own: " << a.text.toStdString();
    EXPECT_EQ(dest->rows("SELECT count(*) FROM DATOS"), QStringList{QString::number(a.inserted)})
        << a.text.toStdString();
}

TEST_F(FullOrReadOnlyDestinationTest, AReadOnlyFileReachesTheOperator) {
    fillSource(10);
    dest->exec({"CREATE TABLE DATOS (ID INTEGER PRIMARY KEY, TEXTO TEXT)"});
    // Root writes through file modes; an immutable file it cannot.
    const QString path = dest->path();
    const bool root = getuid() == 0;
    if (root ? QProcess::execute("chattr", {"+i", path}) != 0
             : !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup))
        SKIP_WITHOUT_PREREQUISITE("cannot make the file read-only here");
    connect({"DATOS"});
    select({0});
    dialogs.queueAnswer(Abort);
    importar();
    if (root) QProcess::execute("chattr", {"-i", path});
    ASSERT_EQ(errorDialogs().size(), 1u);
    EXPECT_TRUE(errorDialogs()[0].error.description.contains("readonly"))
        << errorDialogs()[0].error.description.toStdString();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(dest->rows("SELECT count(*) FROM DATOS"), QStringList{"0"});
}

// The server stopped as by a crash (pg_ctl stop -m immediate) while a table of 200,000 rows is
// being copied in batches, on a server of this test's own; then the road the operator is told to
// take: "Conectar al Servidor" once the server is back (it opens the broken destination afresh) and
// "Importar" again with "Ignorar Datos Duplicados", on the same window and connections.
enum class StopRoad { PsqlOdbc, Libpq, SqlServer };
const char* stopRoadName(StopRoad road) {
    return road == StopRoad::PsqlOdbc ? "psqlODBC" : road == StopRoad::Libpq ? "libpq" : "SqlServer";
}

// The server the test stops: PostgreSQL (through psqlODBC or libpq) or one that speaks SQL Server's
// protocol, each a server of the test's own.
class StoppableServer {
public:
    explicit StoppableServer(StopRoad road) : road_(road) {
        if (road == StopRoad::SqlServer)
            sqlServer_ = std::make_unique<odbctest::OwnSqlServer>();
        else
            postgres_ = std::make_unique<odbctest::OwnServer>();
    }
    void stop() { sqlServer_ ? sqlServer_->stop() : postgres_->stop(); }
    void start() { sqlServer_ ? sqlServer_->start() : postgres_->start(); }
    // What "Servidor", "Base de Datos", "Usuario" and "PassWord" hold to reach it.
    QString serverField() const {
        switch (road_) {
            case StopRoad::PsqlOdbc:
                return QStringLiteral("Driver=%1;Server=127.0.0.1;Port=%2")
                    .arg(odbctest::kPsqlOdbcDriver, QString::fromStdString(postgres_->port()));
            case StopRoad::Libpq:
                return QStringLiteral("postgresql://127.0.0.1:%1").arg(QString::fromStdString(postgres_->port()));
            case StopRoad::SqlServer: return QString::fromStdString(sqlServer_->server());
        }
        return {};
    }
    QString database() const { return sqlServer_ ? QStringLiteral("master") : QStringLiteral("postgres"); }
    QString user() const {
        return sqlServer_ ? QString::fromStdString(odbctest::sqlServerSpec("").user) : QStringLiteral("postgres");
    }
    QString password() const {
        return sqlServer_ ? QString::fromStdString(odbctest::sqlServerSpec("").password) : QString();
    }
    void run(const std::string& sql) {
        if (sqlServer_)
            odbctest::runSqlServerAt(sqlServer_->server(), "master", sql);
        else
            odbctest::runPsql("postgres", sql, postgres_->port());
    }
    long count(const std::string& sql) {
        if (!sqlServer_) return std::stol(odbctest::runPsql("postgres", sql, postgres_->port()));
        std::unique_ptr<dbaccess::Session> session =
            dbaccess::openSession(odbctest::sqlServerSpecAt(sqlServer_->server(), "master"));
        std::unique_ptr<dbaccess::Cursor> rows = session->query(sql, {});
        std::vector<dbaccess::Value> row;
        if (!rows->next(row) || row.empty()) throw std::runtime_error("no count for " + sql);
        const long n = static_cast<long>(row.front().asInteger());
        while (rows->next(row)) {
        }
        return n;
    }

private:
    StopRoad road_;
    std::unique_ptr<odbctest::OwnServer> postgres_;
    std::unique_ptr<odbctest::OwnSqlServer> sqlServer_;
};

class ServerStopTest : public ::testing::TestWithParam<StopRoad> {
protected:
    void SetUp() override {
        if (GetParam() == StopRoad::SqlServer) {
            if (const std::string why = odbctest::sqlServerUnavailable(); !why.empty()) SKIP_WITHOUT_SQL_SERVER(why);
            if (const std::string why = odbctest::OwnSqlServer::unavailable(); !why.empty())
                SKIP_WITHOUT_SQL_SERVER(why);
        } else if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) {
            SKIP_WITHOUT_PREREQUISITE(why);
        }
        server = std::make_unique<StoppableServer>(GetParam());
    }

    static constexpr int kRows = 200000;
    // Halfway through a group of 20,000 rows, and past its first batch even where the next batch is
    // read while one is written: the stop then comes while the batch before the one being read is
    // written, and the group has rows to lose whichever way that write ends.
    static constexpr int kStopAtFetch = 55500;

    // "Conectar al Servidor" with SQLite as the source and the server as the destination.
    void conectar() {
        connect_tests::FakeConnectForm window;
        window.fields.set("databaseori", source->path());
        window.fields.set("Server", server->serverField());
        window.fields.set("database", server->database());
        window.fields.set("usuario", server->user());
        window.fields.set("password", server->password());
        connecting::Command2_Click(window, objects);
    }
    // "Importar" of MOVS; what it showed.
    std::vector<Shown> importar(int ignoreDuplicates, std::vector<std::int16_t> answers) {
        dialogs.clear();
        FakeTransferForm form;
        form.list.AddItem("MOVS");
        form.list.select(0);
        form.ignoreDuplicates = ignoreDuplicates;
        for (std::int16_t a : answers) dialogs.queueAnswer(a);
        transfer::Command1_Click(form, objects, transfer::CopyMode::Batched);
        return dialogs.shown();
    }
    static std::vector<Shown> of(const std::vector<Shown>& shown, Shown::Kind kind) {
        std::vector<Shown> out;
        for (const Shown& s : shown)
            if (s.kind == kind) out.push_back(s);
        return out;
    }
    static Account accountOf(const std::vector<Shown>& shown) {
        for (const Shown& s : of(shown, Shown::Kind::MessageBox))
            if (s.text == QStringLiteral("Finalizado")) return Account::from(s.details);
        ADD_FAILURE() << "no Finalizado";
        return {};
    }
    // The source: MOVS with kRows rows, ids 1 to kRows.
    void makeSource() {
        source = std::make_unique<SqliteFile>(dir.filePath("origen.db"));
        const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                 std::to_string(kRows) + ") INSERT INTO MOVS SELECT i, 'fila ' || i FROM n";
        source->exec({"CREATE TABLE MOVS (ID INTEGER PRIMARY KEY, TEXTO TEXT)", fill.c_str()});
    }
    // The server is stopped from inside the copy, when the source has given kStopAtFetch rows.
    void stopServerAtFetch() {
        dbaccess::ConnectSettings sourceSettings;
        sourceSettings.provider = std::string(dbaccess::kSqlProvider);
        sourceSettings.database = source->path().toStdString();
        auto watched = std::make_unique<FaultySession>(dbaccess::openSession(sourceSettings));
        watched->onFetch = [this](int fetch) {
            if (fetch == kStopAtFetch) server->stop();
        };
        objects.SourceLink().Connection().Close();
        objects.SourceLink().Connection().OpenWith(std::move(watched));
    }
    long serverCount(const std::string& where = "") { return server->count("SELECT count(*) FROM movs " + where); }
    void TearDown() override {
        for (support::DataLink* link : {&objects.DestLink(), &objects.SourceLink()}) {
            try {
                if (link->Connection().IsOpen()) link->Connection().Close();
            } catch (const dbaccess::Error&) {
                // A connection of a stopped server has nothing left to commit.
            }
        }
    }

    std::unique_ptr<StoppableServer> server;
    QTemporaryDir dir;
    std::unique_ptr<SqliteFile> source;
    support::ScriptedDialogs dialogs;
    support::FormObjects objects{dialogs};
};

TEST_P(ServerStopTest, TheOperatorIsToldTheAccountHoldsOnlySavedRowsAndARerunCompletesTheTable) {
    server->run("CREATE TABLE movs (id integer PRIMARY KEY, texto varchar(40))");
    makeSource();
    conectar();
    ASSERT_TRUE(objects.DestLink().Connected());
    // The destination's groups commit only at their row limit, never by age: the stop then always
    // falls inside an open group, and the rows that went with it are named in the account.
    objects.DestLink().Connection().session().setGroupClock(testclock::ManualClock().clock());

    stopServerAtFetch();

    const std::vector<Shown> first = importar(0, {Ignore});
    const auto errors = of(first, Shown::Kind::ErrorDialog);
    ASSERT_GE(errors.size(), 1u);
    EXPECT_FALSE(errors[0].error.description.isEmpty());
    const Account a = accountOf(first);
    std::cout << "[          ] after the stop: " << a.text.toStdString()
              << "\n[          ] dialog: " << errors[0].error.description.toStdString() << std::endl;
    EXPECT_EQ(a.refused, 0) << a.text.toStdString();
    EXPECT_EQ(a.sumOfFates(), a.read) << a.text.toStdString();
    EXPECT_FALSE(objects.DestLink().Connected());

    server->start();
    const long held = serverCount();
    EXPECT_EQ(held, a.inserted) << "every row counted as inserted is on the server, and no other";
    const QRegularExpression span(QStringLiteral("\\(filas (\\d+) a (\\d+)\\)"));
    const auto m = span.match(a.text);
    ASSERT_TRUE(m.hasMatch()) << "the rows lost with the open group are named: " << a.text.toStdString();
    EXPECT_EQ(serverCount("WHERE id BETWEEN " + m.captured(1).toStdString() + " AND " + m.captured(2).toStdString()),
              0);

    dialogs.clear();
    conectar();
    EXPECT_TRUE(of(dialogs.shown(), Shown::Kind::MessageBox).empty());
    ASSERT_TRUE(objects.DestLink().Connected()) << "Conectar al Servidor opens the broken destination afresh";
    const std::vector<Shown> second = importar(1, {});
    EXPECT_TRUE(of(second, Shown::Kind::ErrorDialog).empty());
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);
    const Account b = accountOf(second);
    EXPECT_EQ(b.inserted, kRows - held) << b.text.toStdString();
    EXPECT_EQ(b.duplicates, held) << b.text.toStdString();
    dbaccess::commitAllOpenSessions();
    EXPECT_EQ(serverCount(), kRows);
    EXPECT_EQ(server->count("SELECT count(DISTINCT id) FROM movs"), kRows);
}

// The same stop in the middle of the next day's run: the table holds 95 % of the source's rows
// (every twentieth missing), so the batches that meet the stop are ones that skip duplicates. The
// rows lost with the open group are neither refused nor saved, those the server holds are, and a
// run once the server is back completes the table.
TEST_P(ServerStopTest, AStopDuringTheNextDaysRunLosesOnlyTheOpenGroup) {
    server->run("CREATE TABLE movs (id integer PRIMARY KEY, texto varchar(40))");
    // Every id from 1 to kRows but every twentieth, as a query each server evaluates itself.
    server->run(GetParam() == StopRoad::SqlServer
                    ? "WITH d AS (SELECT n FROM (VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)) v (n)), "
                      "i AS (SELECT a.n + 10 * b.n + 100 * c.n + 1000 * e.n + 10000 * f.n + 100000 * g.n + 1 AS i "
                      "FROM d a CROSS JOIN d b CROSS JOIN d c CROSS JOIN d e CROSS JOIN d f CROSS JOIN d g) "
                      "INSERT INTO movs (id, texto) SELECT i, 'fila ' + CONVERT(varchar(10), i) FROM i WHERE i <= " +
                          std::to_string(kRows) + " AND i % 20 <> 7"
                    : "INSERT INTO movs SELECT i, 'fila ' || i FROM generate_series(1, " + std::to_string(kRows) +
                          ") i WHERE i % 20 <> 7");
    const long before = serverCount();
    makeSource();
    conectar();
    ASSERT_TRUE(objects.DestLink().Connected());
    objects.DestLink().Connection().session().setGroupClock(testclock::ManualClock().clock());
    stopServerAtFetch();

    const std::vector<Shown> first = importar(1, {Ignore});
    ASSERT_GE(of(first, Shown::Kind::ErrorDialog).size(), 1u);
    const Account a = accountOf(first);
    std::cout << "[          ] after the stop: " << a.text.toStdString() << std::endl;
    EXPECT_EQ(a.refused, 0) << a.text.toStdString();
    EXPECT_EQ(a.sumOfFates(), a.read) << a.text.toStdString();
    EXPECT_GT(a.duplicates, 0) << a.text.toStdString();

    server->start();
    EXPECT_EQ(serverCount(), before + a.inserted) << "every row counted as inserted is on the server, and no other";
    dialogs.clear();
    conectar();
    ASSERT_TRUE(objects.DestLink().Connected());
    const std::vector<Shown> second = importar(1, {});
    EXPECT_TRUE(of(second, Shown::Kind::ErrorDialog).empty());
    const Account b = accountOf(second);
    EXPECT_EQ(b.inserted, kRows - before - a.inserted) << b.text.toStdString();
    dbaccess::commitAllOpenSessions();
    EXPECT_EQ(serverCount(), kRows);
    EXPECT_EQ(server->count(GetParam() == StopRoad::SqlServer
                                ? "SELECT count(*) FROM movs WHERE texto = 'fila ' + CONVERT(varchar(10), id)"
                                : "SELECT count(*) FROM movs WHERE texto = 'fila ' || id"),
              kRows);
}

INSTANTIATE_TEST_SUITE_P(Roads, ServerStopTest,
                         ::testing::Values(StopRoad::PsqlOdbc, StopRoad::Libpq, StopRoad::SqlServer),
                         [](const auto& info) { return std::string(stopRoadName(info.param)); });

}  // namespace
}  // namespace transfer_tests

namespace transfer_tests {
namespace {

// A real SQLite source that breaks in the middle of a table: its file cut short while the rows are
// being read. The failure is the source's: it reaches the operator, nothing is refused, and the
// account counts as inserted exactly the rows the destination holds.
TEST_F(TransferTest, ASourceFileCutShortMidTableReachesTheOperator) {
    source->exec({"CREATE TABLE DATOS (ID INTEGER PRIMARY KEY, TEXTO TEXT)",
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                  "INSERT INTO DATOS SELECT i, printf('%0300d', i) FROM n"});
    dest->exec({"CREATE TABLE DATOS (ID INTEGER PRIMARY KEY, TEXTO TEXT)"});
    connect({"DATOS"});
    select({0});
    sourceSession->onFetch = [&](int fetch) {
        if (fetch == 2000) {
            ASSERT_EQ(::truncate(source->path().toUtf8().constData(), 8192), 0);
        }
    };
    dialogs.queueAnswer(Ignore);
    importar();
    ASSERT_EQ(errorDialogs().size(), 1u);
    EXPECT_FALSE(errorDialogs()[0].error.description.isEmpty());
    const Account a = onlyAccount();
    EXPECT_EQ(a.refused, 0) << a.text.toStdString();
    EXPECT_LT(a.read, 20000) << a.text.toStdString();
    EXPECT_EQ(dest->rows("SELECT count(*) FROM DATOS"), QStringList{QString::number(a.inserted)})
        << a.text.toStdString();
}

}  // namespace
}  // namespace transfer_tests
