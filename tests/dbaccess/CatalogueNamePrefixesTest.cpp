// The spellings of a name's beginning that a catalogue is asked for by its index on names: every
// name that equalsNoCase takes for the asked one must lie in one of their ranges, or ExisteTabla
// would answer "no" for a table the whole catalogue lists.
#include "dbaccess/CatalogueNamePrefixes.h"
#include "dbaccess/Value.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>

namespace dbaccess {
namespace {

bool inRanges(const std::string& name, const std::vector<NamePrefixRange>& ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const NamePrefixRange& r) { return r.from <= name && name < r.to; });
}

// Qt's own case-insensitive comparison, character by character over the whole plane, finds the
// same characters that fold onto each ASCII character as the table does: none missed, none extra.
TEST(CatalogueNamePrefixes, KnowsEveryCharacterThatFoldsOntoAscii) {
    for (char16_t a = 1; a < 128; ++a) {
        std::vector<std::string> expected;
        const QString ascii(QChar{a});
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const QString other(QChar{static_cast<char16_t>(c)});
            if (other.compare(ascii, Qt::CaseInsensitive) == 0) expected.push_back(other.toUtf8().toStdString());
        }
        EXPECT_EQ(foldedOntoAscii(static_cast<char>(a)), expected) << "ASCII " << static_cast<int>(a);
    }
    EXPECT_EQ(foldedOntoAscii('k'), std::vector<std::string>{"\xE2\x84\xAA"});  // the Kelvin sign
}

// Every pair of short names over letters that fold across ASCII, digits, a wildcard and letters
// outside ASCII: where equalsNoCase takes one for the other, the other lies in one of its ranges.
TEST(CatalogueNamePrefixes, CoverEveryNameEqualWithoutRegardToCase) {
    const std::vector<std::string> letters = {"a",        "A", "k", "K",        "\xE2\x84\xAA", "s",
                                              "\xC5\xBF", "1", "_", "\xC3\xB1", "\xC3\x91",     "\xC3\x9F"};
    std::vector<std::string> names = {""};
    for (std::size_t length = 0, begin = 0; length < 3; ++length) {
        const std::size_t end = names.size();
        for (std::size_t i = begin; i < end; ++i)
            for (const std::string& l : letters) names.push_back(names[i] + l);
        begin = end;
    }
    int covered = 0;
    for (const std::string& asked : names) {
        const auto ranges = catalogueNamePrefixes(asked, 4);
        if (!ranges) continue;
        for (const std::string& listed : names) {
            if (!equalsNoCase(listed, asked)) continue;
            EXPECT_TRUE(inRanges(listed, *ranges)) << '"' << listed << "\" for \"" << asked << '"';
            ++covered;
        }
    }
    EXPECT_GT(covered, 2000);
}

TEST(CatalogueNamePrefixes, SpellTheBeginningWithinTheLimits) {
    struct Case {
        std::string name;
        std::size_t maxPrefixes;
        std::vector<std::string> from;  // empty: no ranges, the whole catalogue is read
    };
    const std::vector<Case> cases = {
        {"", 16, {}},
        {"\xC3\x91u", 16, {}},  // begins outside ASCII
        {"a\xC3\xB1o", 16, {"a", "A"}},
        {"t1", 16, {"t1", "T1"}},
        {"12_3", 16, {"12_3"}},
        {"ks",
         16,
         {"ks", "kS", "k\xC5\xBF", "Ks", "KS", "K\xC5\xBF", "\xE2\x84\xAAs", "\xE2\x84\xAAS", "\xE2\x84\xAA\xC5\xBF"}},
        {"MOVIMIENTOS",
         16,
         {"MOVI", "MOVi", "MOvI", "MOvi", "MoVI", "MoVi", "MovI", "Movi", "mOVI", "mOVi", "mOvI", "mOvi", "moVI",
          "moVi", "movI", "movi"}},
        {"MOVIMIENTOS", 1, {}},  // not even the first letter fits
        {std::string(40, '7'), 16, {std::string(kMaxPrefixBytes, '7')}},
        {std::string("a\0b", 3), 16, {"a", "A"}},  // no name holds a NUL, nor can a parameter
    };
    for (const Case& c : cases) {
        const auto ranges = catalogueNamePrefixes(c.name, c.maxPrefixes);
        std::vector<std::string> from;
        if (ranges)
            for (const NamePrefixRange& r : *ranges) from.push_back(r.from);
        std::sort(from.begin(), from.end());
        std::vector<std::string> expected = c.from;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(from, expected) << c.name.c_str();
        if (ranges)
            for (const NamePrefixRange& r : *ranges) {
                // The range holds the names that begin with its spelling and nothing else.
                EXPECT_TRUE(inRanges(r.from + "zz", {r}));
                EXPECT_FALSE(r.to <= r.from);
                EXPECT_FALSE(inRanges(r.to, {r}));
            }
    }
}

}  // namespace
}  // namespace dbaccess
