// Shared helpers of the Access engine's tests: where the real Access files are (the
// ACCESS_FIXTURES_DIR folder, never copied into the project), a skip when they are missing, and
// short ways to open a session and read a whole source text.
#pragma once

#include "dbaccess/Engine.h"
#include "tests/common/Failures.h"
#include "tests/common/Prerequisites.h"
#include "dbaccess/Error.h"
#include "dbaccess/mdb/MdbEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mdbtest {

inline std::string fixturesDir() { return ACCESS_FIXTURES_DIR; }
inline std::string fixture(const std::string& name) { return fixturesDir() + "/" + name; }
bool fixturesPresent();

#define REQUIRE_ACCESS_FIXTURES()                                                                              \
    do {                                                                                                       \
        if (!::mdbtest::fixturesPresent())                                                                     \
            SKIP_WITHOUT_ACCESS_FIXTURES("The Access test files are not in " << ::mdbtest::fixturesDir()       \
                                                                             << " (set ACCESS_FIXTURES_DIR)"); \
    } while (0)

// Every real Access test file that opens, with its database password. `pagesEncrypted` marks the
// files whose pages are encrypted: damaging their bytes would test the cipher, not the reader.
struct FixtureFile {
    const char* file;
    const char* password;
    bool pagesEncrypted = false;
};

inline constexpr FixtureFile kEveryFixtureFile[] = {
    {"testV1997.mdb", ""},
    {"testIndexCodesV1997.mdb", ""},
    {"test2V2003.mdb", ""},
    {"fixedNumericTestV2003.mdb", ""},
    {"testUnicodeCompV2003.mdb", ""},
    {"delColTestV2000.mdb", ""},
    {"queryTestV2000.mdb", ""},
    {"password_V2003_with-password.mdb", "password"},
    {"password_V2000_with-password.mdb", "password"},
    {"password_V2003_no-password.mdb", ""},
    {"password_V1997_no-password.mdb", ""},
    {"ace/currency.accdb", ""},
    {"ace/longtext.accdb", ""},
    {"ace/bigint.accdb", ""},
    {"ace/attachments.accdb", ""},
    {"ace/V2010_with-password.accdb", "password", true},
    {"ace/office-agile-4.2.accdb", "password", true},
    {"ace/calcFieldTestV2010.accdb", ""},
    {"ace/extDateTestV2019.accdb", ""},
    {"ace/testEmoticonsV2010.accdb", ""},
    {"real/linq2db-TestData.mdb", ""},
    {"real/rccess-Video2010.accdb", ""},
};

dbaccess::ConnectSettings accessSpec(const std::string& file, std::string_view provider = dbaccess::kJet40Provider,
                                     const std::string& password = "");

std::unique_ptr<dbaccess::Session> openAccess(const std::string& file,
                                              std::string_view provider = dbaccess::kJet40Provider,
                                              const std::string& password = "");

struct Table {
    std::vector<dbaccess::ColumnInfo> columns;
    std::vector<std::vector<dbaccess::Value>> rows;
    int column(const std::string& name) const;  // index by name, -1 if absent
};

// Every row of a source text, through translateSql and query.
Table readAll(dbaccess::Session& session, const std::string& source, const std::vector<dbaccess::Value>& params = {});

using testing_support::failureOf;

// A copy of a fixture in a temporary file, with its bytes changed by `edit`, removed with this
// object: damage at a known place, or a case the real files lack, made from a real file.
class EditedCopy {
public:
    using Bytes = std::vector<std::uint8_t>;
    EditedCopy(const std::string& file, const std::function<void(Bytes&)>& edit);
    ~EditedCopy();
    EditedCopy(const EditedCopy&) = delete;
    EditedCopy& operator=(const EditedCopy&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The catalogue as (name, type) pairs in the order the session gives them.
std::vector<std::pair<std::string, std::string>> catalogue(dbaccess::Session& session);

}  // namespace mdbtest
