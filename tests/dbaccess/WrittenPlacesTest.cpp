// The server's list of the places a batch wrote, read into each row's fate: a list that could
// mislabel a row (a place named twice, a place outside the batch, more or fewer places than rows
// written, a malformed number) must be refused, so that the batch goes row by row.
#include "dbaccess/WrittenPlaces.h"

#include <gtest/gtest.h>

#include <string>

namespace dbaccess {
namespace {

TEST(WrittenPlaces, ReadsEachRowsFateOrRefusesTheList) {
    struct Case {
        const char* places;
        long written;
        const char* fates;  // one character a row: 0 written, 1 skipped; nullptr: refused
    };
    const Case cases[] =
        {
            {"0,3,4", 3, "01100"}, {"4,0,3", 3, "01100"},  // the order the server gives them in does not matter
            {"", 0, "11111"},      {"2", 1, "11011"},     {"0,1,2,3,4", 5, "00000"},
            {"0,3", 3, nullptr},    // fewer places than rows written
            {"0,3,4", 2, nullptr},  // more: rows sharing a key with a written row
            {"3,3", 2, nullptr},    // one place named twice
            {"5", 1, nullptr},      // outside the batch
            {"-1", 1, nullptr},    {"1,,2", 2, nullptr},  {"1,2,", 2, nullptr},
            {"1;2", 2, nullptr},   {"x", 1, nullptr},     {" 1", 1, nullptr},
        };
    for (const Case& c : cases) {
        std::vector<char> skipped(5, 0);
        const bool read = readWrittenPlaces(c.places, c.written, skipped);
        if (!c.fates) {
            EXPECT_FALSE(read) << '"' << c.places << "\" written " << c.written;
            continue;
        }
        ASSERT_TRUE(read) << '"' << c.places << "\" written " << c.written;
        std::string fates;
        for (char s : skipped) fates += s ? '1' : '0';
        EXPECT_EQ(fates, c.fates) << '"' << c.places << '"';
    }
}

TEST(WrittenPlaces, ListsGivenPieceByPieceAreReadAsOne) {
    // One piece for each row written, as the ODBC road reads them: a place a later piece names
    // again is refused, and the places named are counted for the caller to compare.
    std::vector<char> skipped(6, 1);
    long named = 0;
    EXPECT_TRUE(markWrittenPlaces("4", skipped, named));
    EXPECT_TRUE(markWrittenPlaces("1", skipped, named));
    EXPECT_TRUE(markWrittenPlaces("", skipped, named));
    EXPECT_EQ(named, 2);
    EXPECT_EQ(std::string(skipped.begin(), skipped.end()), std::string("\1\0\1\1\0\1", 6));
    EXPECT_TRUE(markWrittenPlaces("2,5", skipped, named));
    EXPECT_EQ(named, 4);
    EXPECT_FALSE(markWrittenPlaces("1", skipped, named)) << "a place named by two pieces";
}

}  // namespace
}  // namespace dbaccess
