// Failures that raised no provider error on the destination reach the operator, whatever the
// destination's error list still holds from an earlier refusal: a source that fails to open, a
// source whose reading fails mid-table (also with the very number a duplicate key has on the
// destination), answered with Retry, Ignore or Abort.
#include "TransferFixture.h"

namespace transfer_tests {
namespace {

struct SourceFailureCase {
    const char* name;
    bool earlierRefusal;     // the destination refuses row 2 first, leaving its error list filled
    int failingFetch;        // 1 is the fetch made while opening; k reads row k
    int times;               // -1: the connection is gone for good
    long sourceNativeError;  // 0: a failure without provider records
    std::int16_t answer;
    QStringList expectedRows;
    bool finalizado;
    friend void PrintTo(const SourceFailureCase& c, std::ostream* os) { *os << c.name; }
};

class SourceFailureTest : public TransferTest, public ::testing::WithParamInterface<SourceFailureCase> {};

TEST_P(SourceFailureTest, ReachesTheOperatorWhoseAnswerDecides) {
    const SourceFailureCase& c = GetParam();
    source->exec({"CREATE TABLE MOVIMIENTOS (ID INTEGER, VALOR INTEGER)",
                  "INSERT INTO MOVIMIENTOS VALUES (1, 10), (2, -1), (3, 30), (4, 40), (5, 50)"});
    dest->exec({c.earlierRefusal ? "CREATE TABLE MOVIMIENTOS (ID INTEGER, VALOR INTEGER CHECK (VALOR >= 0))"
                                 : "CREATE TABLE MOVIMIENTOS (ID INTEGER, VALOR INTEGER)"});
    connect({"MOVIMIENTOS"});
    select({0});
    sourceSession->failFetchNumber = c.failingFetch;
    sourceSession->fetchFailure.times = c.times;
    if (c.sourceNativeError != 0)
        sourceSession->fetchFailure.records = {{c.sourceNativeError, "23000", "fallo del origen", "SQLite"}};
    dialogs.queueAnswer(c.answer);
    importar();

    ASSERT_EQ(errorDialogs().size(), 1u) << "one question, however the source keeps failing";
    EXPECT_EQ(errorDialogs()[0].error.procedure, "Command1.click");
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);
    EXPECT_EQ(dest->rows("SELECT ID FROM MOVIMIENTOS ORDER BY ID"), c.expectedRows);
    if (c.finalizado) {
        const Account a = onlyAccount();
        EXPECT_EQ(a.refused, c.earlierRefusal ? 1 : 0);
        EXPECT_EQ(a.inserted, c.expectedRows.size());
        EXPECT_EQ(a.text.contains("se detuvo antes del final"), c.answer == support::mb::Ignore)
            << a.text.toStdString();
    } else {
        // Abort: nothing more is called, the progress window is not finished, recordsets stay open.
        EXPECT_TRUE(messages().empty());
        EXPECT_TRUE(shownOf(Shown::Kind::ProgressFinish).empty());
        EXPECT_TRUE(objects.SourceRows().IsOpen());
        EXPECT_TRUE(objects.DestRows().IsOpen());
    }
}

using support::mb::Abort;
using support::mb::Ignore;
using support::mb::Retry;
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceFailureTest,
    ::testing::Values(
        SourceFailureCase{"OpenFailsOnceRetried", true, 1, 1, 0, Retry, {"1", "3", "4", "5"}, true},
        SourceFailureCase{"ReadFailsOnceRetried", false, 4, 1, 0, Retry, {"1", "2", "3", "4", "5"}, true},
        SourceFailureCase{"ConnectionGoneIgnoredEndsTheTable", true, 4, -1, 0, Ignore, {"1", "3"}, true},
        SourceFailureCase{"ConnectionGoneAborted", true, 4, -1, 0, Abort, {"1", "3"}, false},
        SourceFailureCase{"ConnectionGoneAbortedWithCleanList", false, 4, -1, 0, Abort, {"1", "2", "3"}, false},
        SourceFailureCase{
            "SourceDuplicateNumberIsNotADestinationDuplicate", true, 4, -1, 2627, Ignore, {"1", "3"}, true},
        SourceFailureCase{
            "SourceNullNumberIsNotADestinationRefusal", false, 4, -1, 515, Ignore, {"1", "2", "3"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace transfer_tests
