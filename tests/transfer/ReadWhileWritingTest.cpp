// Reading the source on a second thread while the destination writes a batch must change nothing
// the operator or the destination can tell: every scenario of the batched-copy tests runs batched
// twice, reading while writing and reading in turn, and everything is compared (rows, stored
// values, every dialog and every progress line, answers, the batches written and skipped), with
// cancels at the moments between batches added. Then what only the reading thread can get wrong:
// a source failure among the rows it read meets the operator at its own row, a cancel stops the
// reading with the batch, and no thread outlives the run however the run ends.
#include "DifferentialRun.h"

#include "support/Dialogs.h"

#include "dbaccess/ReadingThread.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace transfer_tests {
namespace {

using transfer::SourceReading;

// The scenarios again, each also cancelled at the progress lines around its first batches: the
// first row's line (3), the first batch's (4) and the next ones, where a reading is just over.
std::vector<Scenario> withCancels(const std::vector<Scenario>& scenarios) {
    std::vector<Scenario> out = scenarios;
    for (const Scenario& sc : scenarios)
        for (int at : {3, 4, 5, 7}) {
            Scenario cancelled = sc;
            cancelled.name += ", cancelled at progress line " + std::to_string(at);
            cancelled.cancelFromUpdate = at;
            out.push_back(std::move(cancelled));
        }
    return out;
}

TEST(ReadWhileWritingDifferential, TheTransferScenariosComeOutTheSame) {
    std::vector<Scenario> scenarios = namedScenarios();
    for (Scenario& sc : rerunScenarios()) scenarios.push_back(std::move(sc));
    const ReadElsewhere elsewhere = expectSameReadingEitherWay(withCancels(scenarios));
    if (HasFailure()) return;
    EXPECT_GT(elsewhere.fetches, 5000) << "the reading thread hardly read";
    EXPECT_GT(elsewhere.failures, 0) << "no source failure came among the rows read ahead";
}

TEST(ReadWhileWritingDifferential, GeneratedTablesComeOutTheSame) {
    std::vector<Scenario> scenarios = withCancels(generatedScenarios(20261215, 40, false));
    for (Scenario& sc : generatedScenarios(20261216, 40, false, true)) scenarios.push_back(std::move(sc));
    const ReadElsewhere elsewhere = expectSameReadingEitherWay(scenarios);
    if (HasFailure()) return;
    EXPECT_GT(elsewhere.fetches, 5000) << "the reading thread hardly read";
    EXPECT_GT(elsewhere.failures, 0) << "no source failure came among the rows read ahead";
}

// As measured, a copy into SQLite reads in turn: there the two threads would only compete for the
// same processors (the live PostgreSQL test checks that a copy through libpq reads while writing).
// Every batch waits for any reading lent for it to be over, so a cursor lent would be read.
TEST(ReadWhileWritingAsMeasured, ACopyIntoSqliteReadsInTurn) {
    Scenario sc = namedScenarios().front();
    sc.batchesWaitForTheReading = true;
    const RunOutcome outcome = runScenario(sc, transfer::CopyMode::Batched, nullptr, SourceReading::AsMeasured);
    EXPECT_GT(outcome.batchesTried, 0);
    EXPECT_EQ(outcome.fetchesOnAnotherThread, 0);
}

// ---------------------------------------------------------------------------------------------

// The threads this process has now.
int threadsOfThisProcess() {
    int n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

class ReadWhileWritingTest : public TransferTest {
protected:
    // STOCK with `rows` rows (ID 1, 2, … and a code and a name) on both sides, the destination empty.
    void stock(int rows) {
        source->exec({"CREATE TABLE STOCK (ID INTEGER, CODIGO TEXT, NOMBRE TEXT)"});
        source->exec({("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(rows) + ") INSERT INTO STOCK SELECT i, 'C' || i, 'fila ' || i FROM n")
                          .c_str()});
        dest->exec({"CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, CODIGO TEXT, NOMBRE TEXT)"});
        connect({QStringLiteral("STOCK")});
        select({0});
    }
    // Every batch waits, as a slow server would, until the reading lent for it is over (its rows
    // read, the rows over or a fetch failed), however slowly this machine runs it; then `then` runs.
    void batchesWaitForTheReading(std::function<void(int batch)> then = {}) {
        destSession->onBatch = [then, batch = 0]() mutable {
            dbaccess::ReadingThread::waitForReadings();
            if (then) then(++batch);
        };
    }
    QStringList savedIds() const { return dest->rows("SELECT ID FROM STOCK ORDER BY rowid"); }
    static QStringList ids(int from, int to) {
        QStringList out;
        for (int i = from; i <= to; ++i) out << QString::number(i);
        return out;
    }
    // Every progress line's first and third parts, as "STOCK - n|value".
    QStringList progressBefore(std::size_t shownIndex) const {
        QStringList out;
        const std::vector<Shown>& all = dialogs.shown();
        for (std::size_t i = 0; i < shownIndex && i < all.size(); ++i)
            if (all[i].kind == Shown::Kind::ProgressUpdate) out << all[i].line1 + QLatin1Char('|') + all[i].line3;
        return out;
    }
    std::size_t indexOfFirst(Shown::Kind kind) const {
        const std::vector<Shown>& all = dialogs.shown();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].kind == kind) return i;
        return all.size();
    }
};

// A fetch that fails among the rows the reading thread read is kept until the copy reaches it: the
// rows before it are saved, the operator is asked once, after the progress line of the last row
// saved, and the answer acts there exactly as reading in turn. The failing fetches are the first,
// a middle and the last row of a batch read while the one before it was written (batches of 64,
// 128 and 256 rows from row 2 on), and the end of the source just after a failure.
struct FailureCase {
    const char* name;
    int failingFetch;  // the source row whose fetch fails
    std::int16_t answer;
    int rows = 1000;
};

class FailureAmongRowsReadAhead : public ReadWhileWritingTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureAmongRowsReadAhead, MeetsTheOperatorAtItsOwnRow) {
    const FailureCase c = GetParam();
    stock(c.rows);
    sourceSession->failFetchNumber = c.failingFetch;
    sourceSession->fetchFailure.times = 1;
    batchesWaitForTheReading();
    dialogs.queueAnswer(c.answer);
    reading = SourceReading::WhileWriting;
    importar();

    EXPECT_TRUE(sourceSession->failedOnAnotherThread()) << "the failing fetch was not the reading thread's";
    ASSERT_EQ(errorDialogs().size(), 1u);
    EXPECT_EQ(errorDialogs()[0].error.description, QStringLiteral("injected failure"));
    // The last line before the question is the last saved row's.
    const int lastSaved = c.failingFetch - 1;
    const QStringList before = progressBefore(indexOfFirst(Shown::Kind::ErrorDialog));
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(before.back(), QStringLiteral("STOCK - %1|%2").arg(lastSaved - 1).arg(lastSaved));
    if (c.answer == support::mb::Retry) {
        EXPECT_EQ(savedIds(), ids(1, c.rows));  // the fetch again, and the copy goes on
        EXPECT_EQ(onlyAccount().inserted, c.rows);
    } else {
        EXPECT_EQ(savedIds(), ids(1, lastSaved));
        if (c.answer == support::mb::Ignore) {
            EXPECT_EQ(onlyAccount().inserted, lastSaved);  // the table ends there
        }
        if (c.answer == support::mb::Abort) {
            EXPECT_TRUE(accounts().empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureAmongRowsReadAhead,
                         ::testing::Values(FailureCase{"FirstOfABatchAbort", 66, support::mb::Abort},
                                           FailureCase{"MiddleOfABatchRetry", 130, support::mb::Retry},
                                           FailureCase{"LastOfABatchIgnore", 193, support::mb::Ignore},
                                           FailureCase{"LaterBatchAbort", 300, support::mb::Abort},
                                           FailureCase{"LastRowOfTheSourceRetry", 300, support::mb::Retry, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cancel seen at a batch's progress line, while the next batch's rows have just been read: the
// run ends there with what the batches wrote, nothing is read after it, and no thread is left.
TEST_F(ReadWhileWritingTest, ACancelBetweenBatchesStopsTheReadingAndLeavesNoThread) {
    stock(5000);
    // Lines: opening, first row, row 1, then one per batch: 2 to 65, 66 to 193.
    dialogs.cancelFromUpdate(5);
    batchesWaitForTheReading();
    reading = SourceReading::WhileWriting;
    const int threadsBefore = threadsOfThisProcess();
    importar();
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
    EXPECT_EQ(savedIds(), ids(1, 193));
    EXPECT_GT(sourceSession->fetchesOnAnotherThread(), 0);
    EXPECT_TRUE(accounts().empty());
    EXPECT_EQ(shownOf(Shown::Kind::ProgressFinish).size(), 1u);
}

// However the run leaves — the destination failing with something that is not a database error
// while the thread reads a slow source, or the operator's Abort after a source failure among the
// rows read ahead — it leaves no thread behind and nothing reads the source after it.
class RunEnding : public ReadWhileWritingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RunEnding, LeavesNoThreadBehind) {
    const bool abort = GetParam();
    stock(20000);
    // Released by the third batch as it gives way: the reading thread holds the source's cursor
    // then, in the middle of a reading.
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool open = false, reachedGate = false;
    if (abort) {
        sourceSession->failFetchNumber = 100;
        sourceSession->fetchFailure.times = 1;
        dialogs.queueAnswer(support::mb::Abort);
        batchesWaitForTheReading();
    } else {
        // The third batch gives way once the thread has started on the fourth's rows: it waits at
        // the source's 460th fetch until the batch lets it go on.
        sourceSession->onFetch = [&](int fetch) {
            if (fetch != 460) return;
            std::unique_lock lock(gateMutex);
            reachedGate = true;
            gateOpened.notify_all();
            gateOpened.wait(lock, [&] { return open; });
        };
        destSession->onBatch = [&, batch = 0]() mutable {
            if (++batch < 3) {
                dbaccess::ReadingThread::waitForReadings();
                return;
            }
            {
                std::unique_lock lock(gateMutex);
                gateOpened.wait(lock, [&] { return reachedGate; });
                open = true;
            }
            gateOpened.notify_all();
            throw std::runtime_error("the destination gave way");
        };
    }
    reading = SourceReading::WhileWriting;
    const int threadsBefore = threadsOfThisProcess();
    if (abort)
        importar();
    else
        EXPECT_THROW(importar(), std::runtime_error);
    // The reading thread was joined with the run: nothing is left to read the source afterwards.
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
    EXPECT_GT(sourceSession->fetchesOnAnotherThread(), 0);
    if (abort) {
        EXPECT_TRUE(sourceSession->failedOnAnotherThread());
        EXPECT_EQ(savedIds(), ids(1, 99));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, RunEnding, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Abort" : "NotADatabaseError"); });

}  // namespace
}  // namespace transfer_tests
