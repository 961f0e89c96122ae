// Tests that need what only a prepared machine has (the throwaway PostgreSQL server, the Access
// test files, the drivers and tools scripts/install-deps.sh installs, root for a small tmpfs) skip
// without it, saying why, so that a developer's quick run on a bare machine still means something.
// scripts/test.sh, and so CI, sets EXPORTADOR_REQUIRE_LIVE=1: there every such skip is a failure,
// and a green run means that every test ran.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testing_support {

inline bool everyPrerequisiteRequired() {
    const char* value = std::getenv("EXPORTADOR_REQUIRE_LIVE");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace testing_support

// Skips the current test because a prerequisite is missing (`why` may be a << chain), or fails it
// when every prerequisite is required. Like GTEST_SKIP, it returns from the calling function.
#define SKIP_WITHOUT_PREREQUISITE(why)                                                               \
    do {                                                                                             \
        if (::testing_support::everyPrerequisiteRequired())                                          \
            GTEST_FAIL() << "EXPORTADOR_REQUIRE_LIVE is set and a prerequisite is missing: " << why; \
        GTEST_SKIP() << why;                                                                         \
    } while (0)

namespace testing_support {

// The Access test files sit beside the project, never inside it (ACCESS_FIXTURES_DIR). A checkout
// made without them is told so in one line by scripts/test.sh, which then sets
// EXPORTADOR_NO_ACCESS_FIXTURES: the tests that read them skip there, while every other missing
// prerequisite still fails the run.
inline bool accessFixturesKnownAbsent() {
    const char* value = std::getenv("EXPORTADOR_NO_ACCESS_FIXTURES");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace testing_support

// SKIP_WITHOUT_PREREQUISITE for a test that needs the Access test files.
#define SKIP_WITHOUT_ACCESS_FIXTURES(why)                                        \
    do {                                                                         \
        if (::testing_support::accessFixturesKnownAbsent()) GTEST_SKIP() << why; \
        SKIP_WITHOUT_PREREQUISITE(why);                                          \
    } while (0)

namespace testing_support {

// The SQL Server cases run against the server scripts/test.sh starts (Babelfish, built from the
// sources beside the project, ../shared/vendor/babelfish) or against a server the person running
// the tests names (EXPORTADOR_TEST_MSSQL). A checkout made without those sources is told so in one
// line by scripts/test.sh, which then sets EXPORTADOR_NO_SQLSERVER_SOURCES: the SQL Server cases
// skip there; anywhere else under EXPORTADOR_REQUIRE_LIVE a missing server fails them.
inline bool sqlServerKnownAbsent() {
    const char* value = std::getenv("EXPORTADOR_NO_SQLSERVER_SOURCES");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace testing_support

// SKIP_WITHOUT_PREREQUISITE for a test that needs a server speaking SQL Server's protocol.
#define SKIP_WITHOUT_SQL_SERVER(why)                                         \
    do {                                                                     \
        if (::testing_support::sqlServerKnownAbsent()) GTEST_SKIP() << why;  \
        SKIP_WITHOUT_PREREQUISITE(why);                                      \
    } while (0)
