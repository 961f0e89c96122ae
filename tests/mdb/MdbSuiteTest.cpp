// The shared engine suite's read cases on the Access engine, over a real Jet 3 file: the catalogue,
// field lookup, "isautoincrement", forward-only walks, first-row values, closed objects and the
// provider-error list. Access is read-only, so the write cases do not run here.
#include "tests/dbaccess/EngineSuite.h"
#include "tests/mdb/AccessFixtures.h"

namespace dbaccess::suite {

namespace {

Backend accessBackend() {
    Backend b;
    b.name = "Access";
    b.needsAccessFixtures = true;
    b.writable = false;
    if (!mdbtest::fixturesPresent())
        b.unavailable = "the Access test files are not in " + mdbtest::fixturesDir() + " (set ACCESS_FIXTURES_DIR)";
    b.existingDatabase = [] {
        return mdbtest::accessSpec(mdbtest::fixture("testIndexCodesV1997.mdb"), kJet35Provider);
    };
    DateTime epoch;
    epoch.year = 1899, epoch.month = 12, epoch.day = 30;
    b.knownTables = {
        {"Table11", 52, "id", "data", {{"id", Value::integer(1)}, {"data", Value::text("a")}}},
        {"Table6", 23, "", "data", {{"name", Value::text("row0")}, {"data", Value::dateTime(epoch)}}},
        {"Table13", 20, "data", "name", {{"data", Value::text("{8E39276A-BCA8-4AC4-891E-49911D8438DD}")}}},
    };
    return b;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Access, EngineReadTest, ::testing::Values(accessBackend()), backendName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EngineWriteTest);

}  // namespace dbaccess::suite
