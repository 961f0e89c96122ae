#include "support/FieldFinder.h"

#include "dbaccess/Error.h"
#include "tests/common/FakeControls.h"

#include <gtest/gtest.h>

namespace {

using support::FieldFinder;
using testing_support::FakeTextBoxes;

// The window's lookups: each lookup text finds the member that carries its tag, including the
// four source-server lookups whose case differs from the stored tag.
TEST(FieldFinder, FindsEveryWindowFieldIgnoringCase) {
    const struct {
        const char* lookup;
        std::int16_t index;
    } cases[] = {
        {"ServerOri", 0},   {"databaseOri", 5},        {"usuarioOri", 6},  {"passwordOri", 7},
        {"Server", 1},      {"database", 2},           {"usuario", 3},     {"password", 4},
        {"baseaccess", 9},  {"baseaccesspassword", 8}, {"FechaDesde", 10}, {"SERVER", 1},
        {"fechadesde", 10}, {"BaseAccessPassword", 8},
    };
    FakeTextBoxes boxes;
    FieldFinder finder;
    for (const auto& c : cases) EXPECT_EQ(finder.IndexOf(c.lookup, boxes), c.index) << c.lookup;
}

// "Server" must not find "Serverori" (a prefix) nor the other way round: whole tags only.
TEST(FieldFinder, MatchesWholeTagsOnly) {
    FakeTextBoxes boxes;
    FieldFinder finder;
    EXPECT_EQ(finder.IndexOf("server", boxes), 1);
    EXPECT_THROW(finder.IndexOf("Serve", boxes), dbaccess::Error);
    EXPECT_THROW(finder.IndexOf("Server ", boxes), dbaccess::Error);
}

TEST(FieldFinder, UnknownTagRaisesErrorNamingIt) {
    FakeTextBoxes boxes;
    try {
        FieldFinder().IndexOf("PuertoOri", boxes);
        FAIL() << "no error";
    } catch (const dbaccess::Error& e) {
        EXPECT_EQ(e.number(), dbaccess::errc::ApplicationDefined);
        EXPECT_NE(e.description().find("\"PuertoOri\""), std::string::npos) << e.description();
        EXPECT_FALSE(e.source().empty());
    }
}

TEST(FieldFinder, ReadFailureOfTheArrayReachesTheCaller) {
    FakeTextBoxes boxes;
    boxes.faults.fail("Tag");
    EXPECT_THROW(FieldFinder().IndexOf("Server", boxes), dbaccess::Error);
    EXPECT_EQ(FieldFinder().IndexOf("Server", boxes), 1);  // the fault was used up
}

}  // namespace
