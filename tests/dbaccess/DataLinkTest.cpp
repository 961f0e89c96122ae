// DataLink: the session object the window's procedures connect through.
#include "support/DataLink.h"
#include "tests/common/Failures.h"
#include "tests/dbaccess/SqliteBackend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

using dbaccess::Error;
namespace errc = dbaccess::errc;

// Counts blocking calls and runs them inline; nothing modal is ever shown here.
class CountingDialogs : public support::Dialogs {
public:
    // The count goes up before the work runs, so it still counts a call whose work throws. The
    // work runs inline on the calling thread, so a failure inside it reaches the test as an
    // ordinary exception.
    void runBlocking(const std::function<void()>& work) override {
        ++blockingCalls;
        work();
    }
    int blockingCalls = 0;

protected:
    // Every dialog answers at once with a fixed value: a message box gives Ok, an error dialog
    // Abort, and a progress update false. Progress start, total, finish and close are no-ops.
    std::int16_t doMessageBox(const QString&, int, const QString&, const QString&) override { return support::mb::Ok; }
    std::int16_t doErrorDialog(const support::ErrorReport&) override { return support::mb::Abort; }
    void doProgressStart(const QString&) override {}
    bool doProgressUpdate(const QString&, const QString&, const QString&) override { return false; }
    void doProgressTotal(long long) override {}
    void doProgressFinish() override {}
    void doCloseLeftOpen() override {}
};

// A session that can be told it has lost its connection.
class BreakableSession : public dbaccess::Session {
public:
    // Keeps a reference to the test's flag, not a copy, so setting that bool changes what broken()
    // reports from then on. The flag must still exist whenever broken() is asked.
    explicit BreakableSession(bool& broken) : broken_(broken) {}
    // Cursor calls return null, writes do nothing and quoting passes names through unchanged. Of
    // these overrides, only broken() is read by the tests here.
    std::unique_ptr<dbaccess::Cursor> tables() override { return nullptr; }
    std::unique_ptr<dbaccess::Cursor> query(const std::string&, const std::vector<dbaccess::Value>&) override {
        return nullptr;
    }
    std::string quoteIdentifier(std::string_view n) const override { return std::string(n); }
    std::string translateSql(const std::string& s) const override { return s; }
    std::vector<std::string> primaryKey(const std::string&) override { return {}; }
    void insertRow(const std::string&, const std::vector<std::string>&, const std::vector<dbaccess::Value>&) override {}
    long updateRow(const std::string&, const std::vector<std::string>&, const std::vector<dbaccess::Value>&,
                   const std::vector<std::string>&, const std::vector<dbaccess::Value>&) override {
        return 0;
    }
    void commit() override {}
    bool broken() const override { return broken_; }

private:
    bool& broken_;
};

using testing_support::failureOf;

// Before any Connect the link holds a closed connection. Closing it and opening a recordset
// through it both fail with ObjectClosed, and that layer failure adds nothing to the connection's
// Errors.
TEST(DataLink, HasAClosedConnectionBeforeAnyConnect) {
    CountingDialogs dialogs;
    support::DataLink link(dialogs);
    EXPECT_FALSE(link.Connected());
    EXPECT_FALSE(link.Connection().IsOpen());
    EXPECT_EQ(failureOf([&] { link.Connection().Close(); }).number(), errc::ObjectClosed);
    EXPECT_EQ(link.Connection().errors().Count(), 0);
    dbaccess::Recordset rs;
    EXPECT_EQ(failureOf([&] { link.OpenRecordset("T", rs, 0, 1, -1); }).number(), errc::ObjectClosed);
}

// An empty Server makes Connect open Database as an SQLite file, and it does so through exactly
// one runBlocking call.
TEST(DataLink, ConnectWithoutServerOpensTheSqliteFileThroughABlockingCall) {
    const std::string path = dbaccess::suite::newSqliteFile();
    dbaccess::suite::runSqlite(path, "CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT); INSERT INTO t VALUES (1, 'x');");
    CountingDialogs dialogs;
    support::DataLink link(dialogs);
    link.Provider = link.SqlProvider();
    link.Server = "";
    link.Database = QString::fromStdString(path);
    link.User = "sa";
    link.Password = "secreto";
    link.Connect(0, 3);
    EXPECT_EQ(dialogs.blockingCalls, 1);
    ASSERT_TRUE(link.Connected());

    dbaccess::Recordset source, dest;
    link.OpenRecordset("t", source, 0, 1, -1);
    // The ADO values 2 and 3 open the destination dynamic with optimistic locking, so it takes
    // AddNew. The source uses 0 and 1, forward-only and read-only. Column b of the new row is left
    // unset.
    link.OpenRecordset("SELECT TOP 1 * FROM t", dest, 2, 3, -1);
    dest.AddNew();
    dest.fields().Item(std::string("a")).setValue(dbaccess::Value::integer(2));
    dest.Update();
    link.CloseRecordset(dest);
    // Closing through the link closes the recordset itself. Reopening the source then reads the
    // row added through the other recordset, which brings the count to 2.
    link.CloseRecordset(source);
    EXPECT_FALSE(source.IsOpen());
    link.OpenRecordset("t", source, 0, 1, -1);
    int rows = 0;
    for (; !source.EOF(); source.MoveNext()) ++rows;
    EXPECT_EQ(rows, 2);
}

// No file exists at the path in the fresh temporary directory, so Connect fails with
// ProviderFailure. The password also appears in that path, yet it must not reach the thrown text
// or the single record kept in Errors.
TEST(DataLink, AFailedConnectNeverShowsThePassword) {
    QTemporaryDir dir;
    CountingDialogs dialogs;
    support::DataLink link(dialogs);
    link.Provider = link.SqlProvider();
    link.Password = "clave-9876";
    link.Database = dir.filePath("clave-9876.sqlite");  // a careless file name holding the password
    Error e = failureOf([&] { link.Connect(0, 3); });
    EXPECT_EQ(e.number(), errc::ProviderFailure);
    EXPECT_EQ(e.description().find("clave-9876"), std::string::npos) << e.description();
    ASSERT_EQ(link.Connection().errors().Count(), 1);
    EXPECT_EQ(link.Connection().errors().Item(0).description.find("clave-9876"), std::string::npos);
    EXPECT_FALSE(link.Connected());
}

// The engine's own words say "the database", never which one: a failed connect names the link's
// connection first, in the error and in the record a message shows, and leaves the rest as it came.
TEST(DataLink, AFailedConnectNamesWhichConnectionItIsAbout) {
    // Each role's prefix is added in front of the engine's text. The Unnamed role adds nothing, so
    // its failure must equal the plain link's word for word.
    const struct {
        support::LinkRole role;
        std::string prefix;
    } cases[] = {
        {support::LinkRole::Source, "Conexión de origen: "},
        {support::LinkRole::Destination, "Conexión de destino: "},
        {support::LinkRole::Unnamed, ""},
    };
    for (const auto& c : cases) {
        CountingDialogs dialogs;
        support::DataLink link(dialogs, c.role);
        link.Provider = link.SqlProvider();
        link.Database = "";  // no file named: the engine's text cannot tell which frame was left empty
        // A plain link with the same provider and no role fails the same way, and its error is the
        // engine's unprefixed text to compare against. Any difference from it can only be the
        // prefix.
        support::DataLink plain(dialogs);
        plain.Provider = link.SqlProvider();
        const Error unnamed = failureOf([&] { plain.Connect(0, 3); });
        const Error e = failureOf([&] { link.Connect(0, 3); });
        EXPECT_EQ(e.number(), unnamed.number()) << c.prefix;
        EXPECT_EQ(e.description(), c.prefix + unnamed.description());
        ASSERT_EQ(link.Connection().errors().Count(), 1) << c.prefix;
        EXPECT_EQ(link.Connection().errors().Item(0).description,
                  c.prefix + unnamed.providerErrors().front().description);
        // Only the description takes the prefix. The native error number is carried over
        // unchanged, and the thrown error's first record is the same text as the one kept in
        // Errors.
        EXPECT_EQ(link.Connection().errors().Item(0).nativeError, unnamed.providerErrors().front().nativeError);
        EXPECT_EQ(e.providerErrors().front().description, link.Connection().errors().Item(0).description);
    }
}

TEST(DataLink, ConnectedTurnsFalseOnceTheSessionBreaksAndConnectOpensAgain) {
    CountingDialogs dialogs;
    support::DataLink link(dialogs);
    bool broken = false;
    // OpenWith installs the session directly, without Connect. Connected() asks the session's
    // broken() on every call, so the link turns false as soon as the flag is set.
    link.Connection().OpenWith(std::make_unique<BreakableSession>(broken));
    EXPECT_TRUE(link.Connected());
    broken = true;
    EXPECT_FALSE(link.Connected());

    link.Database = QString::fromStdString(dbaccess::suite::newSqliteFile());
    // Connect replaces the broken session with a new one on an SQLite file, and the link reports
    // connected again.
    link.Connect(0, 3);
    EXPECT_TRUE(link.Connected());
}

// In access mode with the Jet 4.0 provider, ConnectFile must hand the file to the Access engine.
// That engine refuses an SQLite file, so the call throws and the link stays unconnected.
TEST(DataLink, ConnectFileOpensInAccessModeOnly) {
    CountingDialogs dialogs;
    support::DataLink link(dialogs);
    link.setAccessMode(true);
    EXPECT_TRUE(link.AccessMode());
    link.Provider = link.Jet40Provider();
    link.Database = QString::fromStdString(dbaccess::suite::newSqliteFile());
    // An SQLite file is no Access file: the Access engine, not SQLite, must have been asked.
    EXPECT_THROW(link.ConnectFile(), Error);
    EXPECT_FALSE(link.Connected());
}

// Two separate links give the same provider names, so these names do not depend on any one link's
// state.
TEST(DataLink, EverySessionNamesTheSameThreeProviders) {
    CountingDialogs dialogs;
    support::DataLink a(dialogs), b(dialogs);
    for (const support::DataLink* link : {&a, &b}) {
        EXPECT_EQ(link->SqlProvider(), QStringLiteral("SqlServer.ODBC"));
        EXPECT_EQ(link->Jet35Provider(), QStringLiteral("Access.Jet.3.5"));
        EXPECT_EQ(link->Jet40Provider(), QStringLiteral("Access.Jet.4.0"));
    }
}

}  // namespace
