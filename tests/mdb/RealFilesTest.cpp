// Two Access files written by Access for other projects, as an operator would bring them: a data
// library's Jet 4 test database and a textbook's ACE application. Each must list and read whole,
// every table, through the engine. They hold what small test files lack: forms that carry tables'
// names in the catalogue (a form listed before its table must not hide it), and data pages that
// still carry a table's id but lie outside its page map, left over from deletes and compactions
// (they are no part of the table, as Access reads it, and no damage either). The row counts are
// those the independent reader mdb-reader gives; its cell-by-cell comparison is
// MdbReaderCrossCheckTest.cpp.
#include "tests/mdb/AccessFixtures.h"

#include <map>

using namespace dbaccess;
using namespace mdbtest;

namespace {

struct RealFile {
    const char* file;
    std::map<std::string, std::size_t> rows;  // every user table, with its row count
};

const RealFile kRealFiles[] = {
    {"real/linq2db-TestData.mdb",
     {{"DataTypeTest", 2},
      {"Dual", 1},
      {"InheritanceParent", 3},  // 20 more rows on three pages with its id, outside its map
      {"InheritanceChild", 3},
      {"Person", 4},
      {"Doctor", 1},
      {"Patient", 1},
      {"Parent", 7},
      {"Child", 17},
      {"GrandChild", 22},
      {"LinqDataTypes", 12},
      {"TestIdentity", 0},
      {"AllTypes", 14},  // and a released page with two rows of its id
      {"TestMerge1", 4},
      {"TestMerge2", 4}}},
    {"real/rccess-Video2010.accdb",
     {{"CreditCards", 4},  // these six share their names with forms
      {"Employees", 43},
      {"Movies", 17},
      {"Ratings", 4},
      {"Categories", 6},
      {"Language", 6},
      {"Constants", 1},
      {"Customers", 92},
      {"Formats", 3},
      {"LateCharges", 6},
      {"Sections", 4},
      {"TransDetail", 20},
      {"TransMaster", 14}}},
};

}  // namespace

TEST(AccessRealFiles, EveryTableListsAndReadsWhole) {
    REQUIRE_ACCESS_FIXTURES();
    for (const RealFile& f : kRealFiles) {
        SCOPED_TRACE(f.file);
        auto s = openAccess(fixture(f.file));
        std::map<std::string, std::size_t> read;
        for (const auto& [table, type] : catalogue(*s)) {
            if (type != "TABLE") continue;
            SCOPED_TRACE(table);
            const std::string source = s->translateSql(s->quoteIdentifier(table));
            try {
                const Table t = readAll(*s, source);
                read[table] = t.rows.size();
                // The progress total, the count the definition records, agrees here.
                EXPECT_EQ(s->countRows(source), static_cast<long long>(t.rows.size()));
            } catch (const Error& e) {  // every table refused is named, not only the first
                ADD_FAILURE() << table << ": " << e.description();
            }
        }
        EXPECT_EQ(read, f.rows);
    }
}
