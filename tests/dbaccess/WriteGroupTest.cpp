// The write-group policy against a scripted engine: an in-memory "database" whose transaction can
// be told to survive a failure or to be thrown away, so every road of the policy — a failure that
// loses nothing, a rescue by replay, a replay that fails, a spoiled transaction found before
// COMMIT, the limits — is walked without a real server. The log's packing is checked on every
// value type, since a replay writes exactly what it unpacks.
#include "dbaccess/WriteGroup.h"
#include "tests/common/Failures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using dbaccess::Error;
using dbaccess::Value;
using testing_support::failureOf;

Error refusal(long native) { return dbaccess::providerFailure({{native, "23000", "rechazada", "Prueba"}}); }

// Rows are texts; a statement is the name of the table it writes to.
using TableName = std::shared_ptr<const std::string>;

class ScriptedEngine : public dbaccess::WriteGroupEngine, public dbaccess::ReplayHandler<TableName> {
public:
    std::vector<std::string> committed, pending;
    bool inTransaction = false;
    int begins = 0, commits = 0, restarts = 0, abandons = 0;
    bool survivesFailures = true;
    bool spoiled = false;       // checkSoundBeforeCommit throws while set
    int failRewriteNumber = 0;  // the n-th rewrite (1-based) throws
    long rewriteChanges = 1;    // what a rewrite reports as changed
    std::vector<std::string> rewritten;

    void beginGroup() override { ++begins, inTransaction = true; }
    bool failCommit = false;  // COMMIT fails, as when the server went away
    void commitGroup() override {
        if (failCommit) throw dbaccess::providerFailure({{0, "08S01", "se cortó la comunicación", "Prueba"}});
        ++commits;
        committed.insert(committed.end(), pending.begin(), pending.end());
        pending.clear();
        inTransaction = false;
    }
    void restartGroup() override { ++restarts, pending.clear(), spoiled = false; }
    void abandonGroup() noexcept override { ++abandons, pending.clear(), inTransaction = false; }
    bool groupSurvived(const Error&) override {
        if (!survivesFailures) pending.clear();
        return survivesFailures;
    }
    void checkSoundBeforeCommit() override {
        if (spoiled) throw refusal(25000);
    }
    long rewrite(const TableName& statement, const std::vector<Value>& values) override {
        if (++rewrites == failRewriteNumber) throw refusal(2627);
        const std::string row = *statement + ":" + values.at(0).asText();
        rewritten.push_back(row);
        pending.push_back(row);
        return rewriteChanges;
    }
    int rewrites = 0;
    // A batch's mark: the pending rows when it began.
    std::size_t batchMark = 0;
    void beginBatch() override { batchMark = pending.size(); }
    void endBatch() override {}
    bool savepointLost = false;  // undoBatch finds no savepoint (the transaction went with the failure)
    void undoBatch() override {
        if (savepointLost) throw refusal(1);
        pending.resize(batchMark);
    }
};

const auto kTable = std::make_shared<const std::string>("T");

// One write through the policy as an engine makes it: the row is written, then kept.
long writeRow(dbaccess::WriteGroup& group, ScriptedEngine& engine, const std::string& value,
              const Error* fails = nullptr) {
    return group.write([&] {
        if (fails) throw *fails;
        engine.pending.push_back("T:" + value);
        group.keep(kTable, engine, {Value::text(value)}, {}, 1);
        return 1L;
    });
}

class WriteGroupPolicy : public ::testing::Test {
protected:
    ScriptedEngine engine;
    dbaccess::WriteGroup group{engine, {std::chrono::hours(1), 1000, 1u << 20}};
};

TEST_F(WriteGroupPolicy, AFailureTheTransactionSurvivedIsRethrownAndLosesNothing) {
    writeRow(group, engine, "a");
    const Error dup = refusal(2627);
    EXPECT_EQ(failureOf([&] { writeRow(group, engine, "b", &dup); }).providerErrors().front().nativeError, 2627);
    writeRow(group, engine, "c");
    EXPECT_EQ(engine.restarts, 0);
    group.commit();
    EXPECT_EQ(engine.committed, (std::vector<std::string>{"T:a", "T:c"}));
    EXPECT_EQ(engine.begins, 1);
}

TEST_F(WriteGroupPolicy, ALostTransactionIsWrittenAgainInOrderAndTheFailureStillReachesTheCaller) {
    writeRow(group, engine, "a");
    writeRow(group, engine, "b");
    engine.survivesFailures = false;
    const Error dup = refusal(2627);
    const Error seen = failureOf([&] { writeRow(group, engine, "x", &dup); });
    EXPECT_EQ(seen.providerErrors().size(), 1u);
    EXPECT_EQ(seen.providerErrors().front().nativeError, 2627) << "the row's own failure, unchanged";
    EXPECT_EQ(engine.restarts, 1);
    EXPECT_EQ(engine.rewritten, (std::vector<std::string>{"T:a", "T:b"}));
    EXPECT_FALSE(group.broken());
    engine.survivesFailures = true;
    writeRow(group, engine, "c");
    group.commit();
    EXPECT_EQ(engine.committed, (std::vector<std::string>{"T:a", "T:b", "T:c"}));
}

// A replay that fails or changes another number of rows means the group's rows are gone: the
// error says so (never as the row's own refusal), and every later write is refused.
TEST_F(WriteGroupPolicy, AReplayThatFailsReportsTheLossAndBreaksTheGroup) {
    const struct {
        const char* how;
        int failRewrite;
        long changes;
    } cases[] = {{"rewrite refused", 2, 1}, {"rewrite changed no row", 0, 0}};
    for (const auto& c : cases) {
        ScriptedEngine e;
        dbaccess::WriteGroup g{e, {std::chrono::hours(1), 1000, 1u << 20}};
        writeRow(g, e, "a");
        writeRow(g, e, "b");
        e.survivesFailures = false;
        e.failRewriteNumber = c.failRewrite;
        e.rewriteChanges = c.changes;
        const Error dup = refusal(2627);
        const Error lost = failureOf([&] { writeRow(g, e, "x", &dup); });
        ASSERT_GE(lost.providerErrors().size(), 2u) << c.how;
        EXPECT_NE(lost.providerErrors().front().nativeError, 2627) << c.how;
        EXPECT_NE(lost.description().find("no se guardaron"), std::string::npos) << c.how << ": " << lost.description();
        EXPECT_EQ(lost.providerErrors().back().nativeError, 2627) << c.how << ": the row's own failure is kept";
        EXPECT_TRUE(g.broken()) << c.how;
        EXPECT_EQ(e.abandons, 1) << c.how;
        EXPECT_FALSE(failureOf([&] { writeRow(g, e, "later"); }).providerErrors().empty()) << c.how;
        g.commit();
        EXPECT_TRUE(e.committed.empty()) << c.how << ": nothing reported saved reaches the database";
    }
}

// The failure that reports a loss first says how many writes that had succeeded went with it, and
// says it once: the caller takes exactly those rows back from what it counted as saved.
TEST(WriteGroupLoss, TheFirstReportOfALossCountsTheWritesThatHadSucceeded) {
    const Error dup = refusal(2627);
    const struct {
        const char* how;
        // Writes "a", "b", "c" have succeeded; `lose` makes the group's loss happen and returns the
        // failure that reports it.
        std::function<Error(dbaccess::WriteGroup&, ScriptedEngine&)> lose;
        std::size_t expectedLost;
    } cases[] = {
        {"a write fails and the replay fails",
         [&](dbaccess::WriteGroup& g, ScriptedEngine& e) {
             e.survivesFailures = false;
             e.failRewriteNumber = 1;
             return failureOf([&] { writeRow(g, e, "x", &dup); });
         },
         3},
        {"a batch fails and the replay fails: the next write reports it",
         [&](dbaccess::WriteGroup& g, ScriptedEngine& e) {
             e.survivesFailures = false;
             e.savepointLost = true;  // the batch's failure took the transaction with it
             e.failRewriteNumber = 2;
             EXPECT_FALSE(g.writeAllOrNothing([&] {
                 e.pending.push_back("T:batch");
                 g.keep(kTable, e, {Value::text("batch")}, {}, 1);
                 throw dup;
             }));
             return failureOf([&] { writeRow(g, e, "next"); });
         },
         3},
        {"a batch's statement that wrote four rows counts four writes",
         [&](dbaccess::WriteGroup& g, ScriptedEngine& e) {
             const std::vector<Value> cells{Value::text("d"), Value::text("e"), Value::text("f"), Value::text("g")};
             const Value* const pointers[] = {&cells[0], &cells[1], &cells[2], &cells[3]};
             EXPECT_TRUE(g.writeAllOrNothing([&] {
                 e.pending.push_back("T:d");
                 g.keepCells(kTable, e, pointers, 4, 4, 4);
             }));
             e.survivesFailures = false;
             e.failRewriteNumber = 4;
             return failureOf([&] { writeRow(g, e, "x", &dup); });
         },
         7},
        {"a batch counted without its values, then the transaction is lost: no replay is tried",
         [&](dbaccess::WriteGroup& g, ScriptedEngine& e) {
             EXPECT_TRUE(g.writeAllOrNothing([&] {
                 e.pending.push_back("T:d");
                 g.countUnkept(4);
             }));
             writeRow(g, e, "h");
             e.survivesFailures = false;
             const Error loss = failureOf([&] { writeRow(g, e, "x", &dup); });
             EXPECT_EQ(e.rewrites, 0) << "the rest written again would leave the batch out";
             return loss;
         },
         8},
        {"COMMIT fails",
         [&](dbaccess::WriteGroup& g, ScriptedEngine& e) {
             e.failCommit = true;
             return failureOf([&] { g.commit(); });
         },
         3},
    };
    for (const auto& c : cases) {
        ScriptedEngine e;
        dbaccess::WriteGroup g{e, {std::chrono::hours(1), 1000, 1u << 20}};
        for (const char* v : {"a", "b", "c"}) writeRow(g, e, v);
        const Error loss = c.lose(g, e);
        EXPECT_EQ(loss.lostWrites(), c.expectedLost) << c.how;
        EXPECT_TRUE(dbaccess::reportsLostConnection(loss)) << c.how << ": " << loss.description();
        // Every later failure still says the group is lost, but counts nothing again.
        if (g.broken()) {
            const Error later = failureOf([&] { writeRow(g, e, "later"); });
            EXPECT_EQ(later.lostWrites(), 0u) << c.how;
            EXPECT_TRUE(dbaccess::reportsLostConnection(later)) << c.how;
        }
        g.commit();
        EXPECT_TRUE(e.committed.empty()) << c.how;
    }
}

// A write whose own success is followed by a COMMIT that fails is reported as failed, so its row was
// never counted as saved by the caller: the loss counts only the writes before it.
TEST(WriteGroupLoss, ACommitDueAfterAWriteThatFailsDoesNotCountThatWrite) {
    ScriptedEngine e;
    dbaccess::WriteGroup g{e, {std::chrono::hours(1), 3, 1u << 20}};
    writeRow(g, e, "a");
    writeRow(g, e, "b");
    e.failCommit = true;
    const Error loss = failureOf([&] { writeRow(g, e, "c"); });
    EXPECT_EQ(loss.lostWrites(), 2u);
    EXPECT_EQ(e.abandons, 1);
}

TEST(WriteGroupLoss, OnlyLinkFailuresAndTheLayersLossRecordSayTheConnectionIsGone) {
    const struct {
        dbaccess::ProviderError record;
        bool gone;        // reportsLostConnection
        bool unwritable;  // reportsDatabaseUnwritable
    } cases[] = {
        {{0, "08S01", "enlace de comunicación", "ODBC"}, true, true},
        {{0, "08003", "conexión no abierta", "ODBC"}, true, true},
        {{dbaccess::native::WritesLost, "", "perdidas", "Exportador"}, true, true},
        {{13, "53100", "database or disk is full", "SQLite"}, false, true},
        {{8, "25006", "attempt to write a readonly database", "SQLite"}, false, true},
        {{2627, "23000", "clave duplicada", "ODBC"}, false, false},
        {{515, "23000", "nulo", "ODBC"}, false, false},
        {{13, "HY000", "otra cosa", "SQLite"}, false, false},
        {{0, "08001", "no se pudo conectar", "ODBC"}, false, false},
        {{0, "22001", "value too long for type character varying(4)", "ODBC"}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dbaccess::reportsLostConnection(c.record), c.gone) << c.record.description;
        EXPECT_EQ(dbaccess::reportsLostConnection(dbaccess::providerFailure({c.record})), c.gone)
            << c.record.description;
        EXPECT_EQ(dbaccess::reportsDatabaseUnwritable(dbaccess::providerFailure({c.record})), c.unwritable)
            << c.record.description;
    }
}

TEST_F(WriteGroupPolicy, ATransactionSpoiledBeforeCommitIsRescuedThenCommitted) {
    writeRow(group, engine, "a");
    engine.spoiled = true;
    engine.pending.clear();  // what the server threw away
    group.commit();
    EXPECT_EQ(engine.restarts, 1);
    EXPECT_EQ(engine.committed, (std::vector<std::string>{"T:a"}));
}

TEST_F(WriteGroupPolicy, LimitsCommitAndAnEngineWithoutGroupingKeepsNothing) {
    dbaccess::WriteGroup small{engine, {std::chrono::hours(1), 3, 1u << 20}};
    for (const char* v : {"1", "2", "3", "4"}) writeRow(small, engine, v);
    EXPECT_EQ(engine.commits, 1);
    EXPECT_EQ(engine.committed.size(), 3u);
    EXPECT_TRUE(small.open());

    ScriptedEngine plain;
    dbaccess::WriteGroup none{plain, {}, false};
    writeRow(none, plain, "a");
    EXPECT_FALSE(none.open());
    EXPECT_EQ(plain.begins, 0);
    plain.survivesFailures = false;
    const Error dup = refusal(2627);
    failureOf([&] { writeRow(none, plain, "b", &dup); });
    EXPECT_EQ(plain.restarts, 0);
}

// A batch is all or nothing: a failure leaves the group exactly as before the batch — through the
// savepoint, or by replay when the savepoint went with the transaction — and the batch's rows are
// not kept for later replays.
TEST_F(WriteGroupPolicy, AFailedBatchLeavesTheGroupAsItWasBeforeIt) {
    auto batch = [&](std::vector<std::string> values, int failAt) {
        return group.writeAllOrNothing([&] {
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (static_cast<int>(i) == failAt) throw refusal(2627);
                engine.pending.push_back("T:" + values[i]);
                group.keep(kTable, engine, {Value::text(values[i])}, {}, 1);
            }
        });
    };
    writeRow(group, engine, "a");
    EXPECT_TRUE(batch({"b", "c"}, -1));
    EXPECT_FALSE(batch({"d", "e", "f"}, 2));
    EXPECT_EQ(engine.pending, (std::vector<std::string>{"T:a", "T:b", "T:c"}));
    EXPECT_EQ(engine.restarts, 0);

    engine.savepointLost = true;
    engine.pending.clear();  // the transaction is gone
    EXPECT_FALSE(batch({"g", "h"}, 1));
    EXPECT_EQ(engine.restarts, 1);
    EXPECT_EQ(engine.rewritten, (std::vector<std::string>{"T:a", "T:b", "T:c"}))
        << "the failed batches are not replayed";
    EXPECT_FALSE(group.broken());
    group.commit();
    EXPECT_EQ(engine.committed, (std::vector<std::string>{"T:a", "T:b", "T:c"}));
}

// A failed batch that counted its rows without their values takes them out again with the rest
// of it: the group written before it can still be written again.
TEST_F(WriteGroupPolicy, AFailedBatchOfUnkeptRowsLeavesTheGroupReplayable) {
    writeRow(group, engine, "a");
    EXPECT_FALSE(group.writeAllOrNothing([&] {
        engine.pending.push_back("T:b");
        group.countUnkept(3);
        throw refusal(2627);
    }));
    engine.survivesFailures = false;
    const Error dup = refusal(2627);
    EXPECT_EQ(failureOf([&] { writeRow(group, engine, "c", &dup); }).lostWrites(), 0u);
    EXPECT_EQ(engine.rewritten, (std::vector<std::string>{"T:a"}));
    EXPECT_FALSE(group.broken());
}

TEST(WriteLog, UnpacksEveryValueTypeAsKept) {
    dbaccess::DateTime when;
    ASSERT_TRUE(dbaccess::DateTime::parseIso("1899-12-30 23:59:58", when));
    const std::vector<Value> first = {Value(),
                                      Value::boolean(true),
                                      Value::integer(-42),
                                      Value::real(2.5),
                                      Value::decimal(dbaccess::Decimal{"12345678901234567890.25"}),
                                      Value::text(std::string(3000, 'n') + "ñ"),
                                      Value::dateTime(when),
                                      Value::binary(std::vector<std::uint8_t>(5000, 0))};
    const std::vector<Value> second = {Value::text("clave")};
    // Each statement type reaches its own handler, with its statement and its values.
    struct Written {
        const void* statement;
        std::vector<Value> values;
        long rowsChanged;
    };
    std::vector<Written> written;
    struct TextHandler : dbaccess::ReplayHandler<TableName> {
        std::vector<Written>& to;
        explicit TextHandler(std::vector<Written>& to) : to(to) {}
        long rewrite(const TableName& statement, const std::vector<Value>& values) override {
            to.push_back({statement.get(), values, 0});
            return 10;
        }
    } texts{written};
    struct NumberHandler : dbaccess::ReplayHandler<const int*> {
        std::vector<Written>& to;
        explicit NumberHandler(std::vector<Written>& to) : to(to) {}
        long rewrite(const int* const& statement, const std::vector<Value>& values) override {
            to.push_back({statement, values, 0});
            return 20;
        }
    } numbers{written};
    dbaccess::WriteLog log;
    const int other = 7;
    log.keep(kTable, texts, first, second, 1);
    log.keep(&other, numbers, {}, {Value::integer(1)}, 0);
    log.keep(kTable, texts, {Value::text("")}, {}, 3);
    std::vector<long> changed;
    log.replay([&](long now, long rowsChanged) {
        changed.push_back(now);
        written.at(changed.size() - 1).rowsChanged = rowsChanged;
    });
    ASSERT_EQ(written.size(), 3u);
    std::vector<Value> both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(written[0].statement, kTable.get());
    EXPECT_EQ(written[0].values, both);
    EXPECT_EQ(written[0].rowsChanged, 1);
    EXPECT_EQ(written[1].statement, &other);
    EXPECT_EQ(written[1].values, std::vector<Value>{Value::integer(1)});
    EXPECT_EQ(written[1].rowsChanged, 0);
    EXPECT_EQ(written[2].statement, kTable.get());
    EXPECT_EQ(written[2].values, std::vector<Value>{Value::text("")});
    EXPECT_EQ(written[2].rowsChanged, 3);
    EXPECT_EQ(changed, (std::vector<long>{10, 20, 10})) << "each handler's count is what the replay reports";
    EXPECT_EQ(log.rows(), 3u);
    log.clear();
    written.clear();
    log.replay([](long, long) { ADD_FAILURE() << "a cleared log replays nothing"; });
    EXPECT_TRUE(written.empty());
}

}  // namespace
