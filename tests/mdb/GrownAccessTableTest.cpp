// The benchmarks' large Access table (bench/common/LargeAccessTable.h) is only worth its figures if
// it is the table it claims to be. Grown here by a few pages from a Jet 3 and a Jet 4 file and read
// back whole through the Access engine, whose structure checks refuse a usage map that leaves out
// a page of rows or lists a page of another table: the grown table must hold exactly the rows asked
// for, row p equal to the original's row p mod R.
#include "bench/common/LargeAccessTable.h"
#include "tests/mdb/AccessFixtures.h"

#include <unistd.h>

#include <filesystem>

using namespace dbaccess;
using namespace mdbtest;

namespace {

struct GrownCase {
    const char* file;
    const char* table;
    long addedRows;  // enough for several appended pages
};

TEST(GrownAccessTable, ReadsBackAsTheOriginalRowsRepeated) {
    REQUIRE_ACCESS_FIXTURES();
    const GrownCase cases[] = {
        {"testV1997.mdb", "Table1", 150},                   // Jet 3: text, byte, integers, double, date, money
        {"password_V2003_no-password.mdb", "Table1", 400},  // Jet 4: auto-number and text
        {"testIndexCodesV1997.mdb", "Table6", 300},         // Jet 3: dates with nulls
    };
    for (const GrownCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table);
        const std::string made = (std::filesystem::temp_directory_path() /
                                  ("grown-" + std::to_string(::getpid()) + "-" + std::string(c.table) + ".mdb"))
                                     .string();
        Table original, grown;
        benchdata::GrownAccessTable result;
        {
            auto s = openAccess(fixture(c.file));
            original = readAll(*s, c.table);
        }
        const long rows = static_cast<long>(original.rows.size()) + c.addedRows;
        result = benchdata::growAccessTable(fixture(c.file), c.table, rows, made);
        {
            auto s = openAccess(made);
            grown = readAll(*s, c.table);
            // The definition's row count: the progress window's total.
            EXPECT_EQ(s->countRows(s->translateSql(s->quoteIdentifier(c.table))), std::optional<long long>(rows));
        }
        std::filesystem::remove(made);
        EXPECT_EQ(result.originalRows, static_cast<long>(original.rows.size()));
        EXPECT_GE(result.dataPages, 3);
        ASSERT_EQ(grown.rows.size(), static_cast<std::size_t>(rows));
        for (std::size_t p = 0; p < grown.rows.size(); ++p)
            ASSERT_EQ(grown.rows[p], original.rows[p % original.rows.size()]) << "row " << p;
    }
}

TEST(GrownAccessTable, RefusesToShrinkATable) {
    REQUIRE_ACCESS_FIXTURES();
    const std::string made = (std::filesystem::temp_directory_path() / "grown-shrunk.mdb").string();
    EXPECT_THROW(benchdata::growAccessTable(fixture("testV1997.mdb"), "Table1", 1, made), std::runtime_error);
    EXPECT_THROW(benchdata::growAccessTable(fixture("testV1997.mdb"), "NoSuchTable", 10, made), std::runtime_error);
    std::filesystem::remove(made);
}

}  // namespace
