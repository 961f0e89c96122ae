// Recordset::ReadAheadWhile: a streamed recordset's next rows fetched on a reading thread while the
// caller works on another session. The rows join the held ones in the cursor's order; a fetch
// that fails is met by the move (or the reading ahead) that reaches its row, as reading ahead on
// the caller's thread meets it; the cursor is never lent when the work's session is the rows' own
// or the engine does not allow it; and the cursor is back before ReadAheadWhile returns, however
// the work ends.
#include "dbaccess/Connection.h"
#include "dbaccess/ReadingThread.h"
#include "dbaccess/Recordset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using dbaccess::Value;

// A session that only lends its connection to recordsets opened on cursors of the test's own.
class PlainSession : public dbaccess::Session {
public:
    explicit PlainSession(bool threadable) : threadable_(threadable) {}
    std::unique_ptr<dbaccess::Cursor> tables() override { return nullptr; }
    std::unique_ptr<dbaccess::Cursor> query(const std::string&, const std::vector<Value>&) override { return nullptr; }
    std::string quoteIdentifier(std::string_view n) const override { return std::string(n); }
    std::string translateSql(const std::string& s) const override { return s; }
    std::vector<std::string> primaryKey(const std::string&) override { return {}; }
    void insertRow(const std::string&, const std::vector<std::string>&, const std::vector<Value>&) override {}
    long updateRow(const std::string&, const std::vector<std::string>&, const std::vector<Value>&,
                   const std::vector<std::string>&, const std::vector<Value>&) override {
        return 0;
    }
    void commit() override {}
    bool broken() const override { return false; }
    bool readsOnAnotherThread() const override { return threadable_; }

private:
    bool threadable_;
};

// Rows 1 to `rows` of one integer column; the fetch of row `failAt` fails once, with a database
// error or with something else.
class CountingCursor : public dbaccess::Cursor {
public:
    enum class Failure { None, DatabaseError, OtherError };
    CountingCursor(int rows, int failAt = 0, Failure failure = Failure::None)
        : rows_(rows), failAt_(failAt), failure_(failure) {
        columns_.push_back({"N", "", "", false});
    }
    const std::vector<dbaccess::ColumnInfo>& columns() const override { return columns_; }
    bool next(std::vector<Value>& row) override {
        {
            std::lock_guard lock(fetchedMutex_);
            ++fetches;
        }
        fetched_.notify_all();
        if (std::this_thread::get_id() != madeOn_) ++fetchesElsewhere;
        if (next_ == failAt_ && failure_ != Failure::None) {
            const Failure f = std::exchange(failure_, Failure::None);
            ++next_;  // the row is lost with its fetch, as a server's would be
            if (f == Failure::DatabaseError)
                throw dbaccess::providerFailure({{7, "HY000", "la lectura falló", "prueba"}});
            throw std::runtime_error("no memory");
        }
        if (next_ > rows_) return false;
        row.assign(1, Value::integer(next_++));
        return true;
    }
    // Waits, however long the machine takes, until `n` rows have been asked for.
    void waitForFetches(int n) {
        std::unique_lock lock(fetchedMutex_);
        fetched_.wait(lock, [&] { return fetches >= n; });
    }
    std::atomic<int> fetches{0};
    std::atomic<int> fetchesElsewhere{0};

private:
    std::mutex fetchedMutex_;
    std::condition_variable fetched_;
    std::vector<dbaccess::ColumnInfo> columns_;
    int rows_, failAt_;
    Failure failure_;
    int next_ = 1;
    const std::thread::id madeOn_ = std::this_thread::get_id();
};

class ReadAheadWhileTest : public ::testing::Test {
protected:
    // The rows' connection (its session may be read on another thread unless told otherwise) and a
    // second one for the work.
    void open(std::unique_ptr<CountingCursor> c, bool threadable = true) {
        cursor = c.get();
        rowsConnection.OpenWith(std::make_unique<PlainSession>(threadable));
        workConnection.OpenWith(std::make_unique<PlainSession>(true));
        rowsConnection.errors().Clear();
        rows.OpenOnCursor(rowsConnection, std::move(c));
    }
    // Work that lasts until the cursor has been asked `fetches` rows, however long that takes.
    std::function<void()> workUntilFetched(int fetches) {
        return [this, fetches] { cursor->waitForFetches(fetches); };
    }
    long current() { return static_cast<long>(rows.fields().Item(std::int16_t{0}).value().asInteger()); }

    dbaccess::Connection rowsConnection, workConnection;
    dbaccess::Recordset rows;
    dbaccess::ReadingThread reader;
    CountingCursor* cursor = nullptr;
};

TEST_F(ReadAheadWhileTest, RowsJoinTheHeldOnesInTheCursorsOrder) {
    open(std::make_unique<CountingCursor>(100));
    ASSERT_EQ(rows.ReadAhead(10), 10u);
    rows.ReadAheadWhile(60, reader, workConnection, workUntilFetched(60));
    EXPECT_EQ(cursor->fetchesElsewhere, 50);
    ASSERT_EQ(rows.ReadAhead(60), 60u);
    EXPECT_EQ(cursor->fetches, 60) << "rows were fetched again on this thread";
    for (std::size_t i = 0; i < 60; ++i) EXPECT_EQ(rows.HeldRow(i)[0].asInteger(), static_cast<long long>(i + 1));
    // The rest come one by one, in order, and then the end.
    rows.SkipHeld(59);
    for (long n = 60; n <= 100; ++n, rows.MoveNext()) ASSERT_EQ(current(), n);
    EXPECT_TRUE(rows.EOF());
}

// A fetch that fails on the reading thread is met where reading on this thread would meet it: not
// by a reading ahead that the rows held already satisfy, but by the reading ahead or the move that
// needs its row; a database error reaches the connection's Errors there, and the fetch may be
// tried again.
TEST_F(ReadAheadWhileTest, AFailureReadAheadIsMetByWhatReachesItsRow) {
    for (const auto failure : {CountingCursor::Failure::DatabaseError, CountingCursor::Failure::OtherError}) {
        const bool database = failure == CountingCursor::Failure::DatabaseError;
        SCOPED_TRACE(database ? "a database error" : "another error");
        open(std::make_unique<CountingCursor>(50, 30, failure));
        ASSERT_EQ(rows.ReadAhead(10), 10u);
        rows.ReadAheadWhile(40, reader, workConnection, workUntilFetched(30));
        EXPECT_EQ(rows.ReadAhead(29), 29u);  // rows 1 to 29 held, nothing thrown
        EXPECT_EQ(rowsConnection.errors().Count(), 0);
        if (database)
            EXPECT_EQ(rows.ReadAhead(40), 29u);  // reading ahead keeps a database error for the move
        else
            EXPECT_THROW(rows.ReadAhead(40), std::runtime_error);
        rows.SkipHeld(28);
        EXPECT_EQ(current(), 29);
        if (database) {
            try {
                rows.MoveNext();
                ADD_FAILURE() << "the move onto the failed row went through";
            } catch (const dbaccess::Error& e) {
                ASSERT_EQ(rowsConnection.errors().Count(), 1);
                EXPECT_EQ(rowsConnection.errors().Item(0).nativeError, 7);
            }
            EXPECT_EQ(current(), 29) << "a failed move left the row";
        }
        rows.MoveNext();  // the fetch again: the row after the lost one
        EXPECT_EQ(current(), 31);
        rows.Close();
        rowsConnection.Close();
        workConnection.Close();
    }
}

// The work's own session, or an engine that cannot be read on another thread: the work runs and
// nothing is read meanwhile.
TEST_F(ReadAheadWhileTest, NothingIsLentWhereTheSessionMayNotBeShared) {
    for (const bool sameSession : {true, false}) {
        SCOPED_TRACE(sameSession ? "the work's own session" : "an engine read on its own thread only");
        open(std::make_unique<CountingCursor>(100), sameSession);
        bool worked = false;
        rows.ReadAheadWhile(60, reader, sameSession ? rowsConnection : workConnection, [&] {
            worked = true;
            EXPECT_EQ(reader.lendings(), 0u) << "the cursor was lent for the work";
        });
        EXPECT_TRUE(worked);
        EXPECT_EQ(reader.lendings(), 0u);
        EXPECT_EQ(cursor->fetches, 1);  // the first row, fetched at the open
        EXPECT_EQ(cursor->fetchesElsewhere, 0);
        rows.Close();
        rowsConnection.Close();
        workConnection.Close();
    }
}

// Work that throws: the cursor comes back first, with the rows read so far held, and nothing reads
// it afterwards.
TEST_F(ReadAheadWhileTest, TheCursorComesBackWhenTheWorkFails) {
    open(std::make_unique<CountingCursor>(1000000));
    EXPECT_THROW(rows.ReadAheadWhile(1000000, reader, workConnection,
                                     [&] {
                                         workUntilFetched(100)();
                                         throw std::runtime_error("the destination gave way");
                                     }),
                 std::runtime_error);
    const int fetched = cursor->fetches;
    EXPECT_GE(fetched, 100);
    // The reading thread reads another cursor to its end: it has gone on from the first, which
    // must not have been read meanwhile.
    dbaccess::RowsRead probeRows;
    CountingCursor probe(3);
    reader.lend(probe, 10, std::move(probeRows));
    dbaccess::ReadingThread::waitForReadings();
    const dbaccess::RowsRead probed = reader.takeBack();
    EXPECT_EQ(probed.count, 3u);
    EXPECT_TRUE(probed.ended);
    EXPECT_EQ(cursor->fetches, fetched) << "the cursor was read after it came back";
    const std::size_t held = rows.ReadAhead(static_cast<std::size_t>(fetched));
    EXPECT_EQ(held, static_cast<std::size_t>(fetched));
    EXPECT_EQ(rows.HeldRow(held - 1)[0].asInteger(), fetched);
}

}  // namespace
