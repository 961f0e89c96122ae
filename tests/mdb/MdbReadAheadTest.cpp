// A table read asked ahead (Session::readAhead, what the transfer does before it commits a table)
// must change nothing but when the reader works: every table reads as a plain read gives it, a
// wrong hint reads the table asked for, a table that fails to open fails at its own open with the
// same words, and an answer asked ahead and never wanted is never read by any other request.
#include "dbaccess/mdb/AccessErrors.h"
#include "dbaccess/mdb/MdbEngine.h"
#include "tests/common/ChildProcesses.h"
#include "tests/mdb/AccessFixtures.h"

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace dbaccess;
using namespace mdbtest;

namespace {

// What opening a table as the transfer does gives: the count, then the rows (or the failure).
struct TableRead {
    std::optional<long long> count;
    std::vector<ColumnInfo> columns;
    std::vector<std::string> leftOut;
    std::vector<std::vector<Value>> rows;
    std::optional<Error> failure;
};

TableRead readAsTheTransferDoes(Session& s, const std::string& table) {
    TableRead out;
    const std::string sql = s.translateSql(s.quoteIdentifier(table));
    out.count = s.countRows(sql);
    try {
        auto cursor = s.query(sql, {});
        out.columns = cursor->columns();
        out.leftOut = cursor->leftOutColumns();
        std::vector<Value> row;
        while (cursor->next(row)) out.rows.push_back(row);
    } catch (const Error& e) {
        out.failure = e;
    }
    return out;
}

void expectSameRead(const TableRead& ahead, const TableRead& plain) {
    EXPECT_EQ(ahead.count, plain.count);
    ASSERT_EQ(ahead.columns.size(), plain.columns.size());
    for (std::size_t i = 0; i < plain.columns.size(); ++i) {
        EXPECT_EQ(ahead.columns[i].name, plain.columns[i].name);
        EXPECT_EQ(ahead.columns[i].baseTable, plain.columns[i].baseTable);
        EXPECT_EQ(ahead.columns[i].autoIncrement, plain.columns[i].autoIncrement);
    }
    EXPECT_EQ(ahead.leftOut, plain.leftOut);
    EXPECT_EQ(ahead.rows, plain.rows);
    ASSERT_EQ(ahead.failure.has_value(), plain.failure.has_value());
    if (plain.failure) {
        EXPECT_EQ(ahead.failure->number(), plain.failure->number());
        EXPECT_EQ(ahead.failure->description(), plain.failure->description());
        EXPECT_EQ(ahead.failure->source(), plain.failure->source());
        ASSERT_EQ(ahead.failure->providerErrors().size(), plain.failure->providerErrors().size());
        EXPECT_EQ(ahead.failure->providerErrors().front().nativeError,
                  plain.failure->providerErrors().front().nativeError);
        EXPECT_EQ(ahead.failure->providerErrors().front().sqlState, plain.failure->providerErrors().front().sqlState);
    }
}

std::vector<std::string> tablesOf(Session& s) {
    std::vector<std::string> out;
    for (const auto& [name, type] : catalogue(s))
        if (type == "TABLE") out.push_back(name);
    return out;
}

}  // namespace

// Every table of several files, damaged ones among them, read one after the other with the next
// table asked ahead before each is finished (as the transfer asks), gives what plain reads give:
// counts, columns, rows and failures, word for word; and one reader serves the whole walk.
// The hint is also given wrong (the table after next): the table asked for is read all the same.
TEST(ReadAhead, EveryTableReadsAsAPlainReadGivesItWhateverTableWasAskedAhead) {
    REQUIRE_ACCESS_FIXTURES();
    const char* files[] = {"testV1997.mdb",
                           "testIndexCodesV1997.mdb",
                           "test2V2003.mdb",
                           "ace/attachments.accdb",
                           "ace/calcFieldTestV2010.accdb",
                           "malformed/jet3_null_usage_map.mdb",
                           "malformed/jet3_property_list_overread.mdb"};
    int failures = 0, tablesRead = 0;
    for (const char* file : files) {
        for (const int skip : {1, 2}) {  // 1: the right table asked ahead; 2: the one after it
            SCOPED_TRACE(std::string(file) + (skip == 1 ? ", the next table asked ahead" : ", a wrong table asked"));
            auto plain = openAccess(fixture(file));
            auto ahead = openAccess(fixture(file));
            const std::vector<std::string> tables = tablesOf(*plain);
            ASSERT_EQ(tablesOf(*ahead), tables);
            for (std::size_t i = 0; i < tables.size(); ++i) {
                SCOPED_TRACE(tables[i]);
                const TableRead expected = readAsTheTransferDoes(*plain, tables[i]);
                const TableRead got = readAsTheTransferDoes(*ahead, tables[i]);
                expectSameRead(got, expected);
                if (i + skip < tables.size()) ahead->readAhead(tables[i + skip]);
                EXPECT_LE(testprocs::childProcesses(false), 2) << "one reader per session";
                failures += expected.failure ? 1 : 0;
                ++tablesRead;
            }
        }
    }
    EXPECT_GT(failures, 2) << "the damaged files' failing tables are among those read";
    EXPECT_GT(tablesRead, 100);
    EXPECT_EQ(testprocs::childProcesses(false), 0);
}

// A table that fails to open, asked ahead after a good one: the hint fails nothing, the good
// table's read is whole, and the failure comes at the damaged table's own open, as without the
// hint, and only there: the file's other tables still read afterwards.
TEST(ReadAhead, AFailureOfTheTableAskedAheadIsMetAtItsOpenNotBefore) {
    REQUIRE_ACCESS_FIXTURES();
    const std::string file = fixture("malformed/jet3_null_usage_map.mdb");
    auto plain = openAccess(file);
    const TableRead expected = readAsTheTransferDoes(*plain, "Table11");
    ASSERT_TRUE(expected.failure.has_value());
    EXPECT_NE(expected.failure->description().find("no tiene un mapa de páginas válido"), std::string::npos);

    auto s = openAccess(file);
    auto good = s->query(s->translateSql("Table6"), {});
    std::vector<Value> row;
    long rows = 0;
    while (good->next(row)) ++rows;
    EXPECT_EQ(rows, 23);
    s->readAhead("Table11");  // as the transfer asks before "Finalizado" of Table6
    good.reset();             // Table6 closed, as CloseSource does
    expectSameRead(readAsTheTransferDoes(*s, "Table11"), expected);
    EXPECT_EQ(readAll(*s, "Table6").rows.size(), 23u);
}

// An answer asked ahead and then not wanted is never read by the request that comes instead: a
// read of another table, the catalogue, the primary key, or the same table after the hint was
// withdrawn (a run that stopped before reaching it), each gets its own answer from a reader
// holding nothing else. A withdrawn hint leaves no reader behind.
TEST(ReadAhead, AnAnswerAskedAheadIsNeverReadByAnotherRequest) {
    REQUIRE_ACCESS_FIXTURES();
    auto plain = openAccess(fixture("testIndexCodesV1997.mdb"));
    const TableRead table6 = readAsTheTransferDoes(*plain, "Table6");
    const TableRead table11 = readAsTheTransferDoes(*plain, "Table11");
    const auto everyObject = catalogue(*plain);
    const std::vector<std::string> key = plain->primaryKey("Table11");
    ASSERT_EQ(table6.rows.size(), 23u);
    ASSERT_EQ(table11.rows.size(), 52u);
    plain.reset();  // its reader ended: the readers counted below are the session's own

    auto s = openAccess(fixture("testIndexCodesV1997.mdb"));
    EXPECT_EQ(readAll(*s, "Table1").rows.size(), 275u);  // a reader waits now

    s->readAhead("Table6");
    expectSameRead(readAsTheTransferDoes(*s, "Table11"), table11);
    s->readAhead("Table6");
    EXPECT_EQ(catalogue(*s), everyObject);
    s->readAhead("Table6");
    EXPECT_EQ(s->primaryKey("Table11"), key);
    s->readAhead("Table6");
    s->countRows(s->translateSql("Table6"));  // opened by the count, then not read
    expectSameRead(readAsTheTransferDoes(*s, "Table11"), table11);

    s->readAhead("Table11");
    EXPECT_EQ(testprocs::childProcesses(false), 1);
    s->dropReadAhead();
    EXPECT_EQ(testprocs::childProcesses(false), 0) << "the reader holding the unread answer is ended";
    expectSameRead(readAsTheTransferDoes(*s, "Table11"), table11);
    expectSameRead(readAsTheTransferDoes(*s, "Table6"), table6);
}

// Withdrawn, a hint leaves nothing read before the file changed: the same table read later reads
// the file as it is then. (The file here is replaced in place by a damaged copy of itself, whose
// Table11 no longer opens.)
TEST(ReadAhead, AWithdrawnHintLeavesNothingReadBeforeTheFileChanged) {
    REQUIRE_ACCESS_FIXTURES();
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("mdb-read-ahead-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "origen.mdb";
    fs::copy_file(fixture("testIndexCodesV1997.mdb"), file, fs::copy_options::overwrite_existing);
    {
        auto s = openAccess(file.string());
        EXPECT_EQ(readAll(*s, "Table6").rows.size(), 23u);
        s->readAhead("Table11");
        s->dropReadAhead();
        // Overwritten in place, as a program writing the file would change it.
        std::ifstream damaged(fixture("malformed/jet3_null_usage_map.mdb"), std::ios::binary);
        std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << damaged.rdbuf();
        const Error e = failureOf([&] { readAll(*s, "Table11"); });
        EXPECT_NE(e.description().find("no tiene un mapa de páginas válido"), std::string::npos) << e.description();
    }
    fs::remove_all(dir);
}
