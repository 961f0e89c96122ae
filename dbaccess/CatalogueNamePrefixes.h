// Asking a catalogue for one name through its index on names. The lookups compare names with
// equalsNoCase (CatalogueNamePattern.h says why no server compares the same way), and a LIKE
// pattern that any spelling of the name matches starts with a wildcard, which no index serves: the
// server reads its whole catalogue for it. A catalogue whose names sort by their bytes (PostgreSQL's
// pg_class, whose names use the "C" collation) can instead be asked for the names that begin with
// one of a few exact spellings of the name's first characters, each a range of its index.
//
// The spellings cover every name that equalsNoCase takes for the asked one: an ASCII letter in
// both cases, and besides every character outside ASCII that Qt's case folding maps onto the same
// letter (the Kelvin sign onto k, the long s onto s); equalsNoCase folds one UTF-16 unit onto one,
// so a name equal to the asked one has one of these characters at each of the first places. The
// prefix stops before the first character outside ASCII (whose equals are not enumerated here), at
// a NUL (no server's name holds one, and it ends a parameter's text), after kMaxPrefixBytes, or
// where one more letter would make more than `maxPrefixes` spellings. The caller still compares
// every row it gets: the ranges only narrow what travels.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbaccess {

// One spelling of a name's beginning, as the half-open byte range [from, to) of the names that
// begin with it (`to` is `from` with its last character's code point raised by one).
struct NamePrefixRange {
    std::string from;
    std::string to;
};

inline constexpr std::size_t kMaxPrefixBytes = 32;

// The ranges, one per spelling, none overlapping; nullopt when the name's first character cannot
// be spelled so (an empty name, one beginning outside ASCII or with a NUL): the whole catalogue is
// read then.
std::optional<std::vector<NamePrefixRange>> catalogueNamePrefixes(std::string_view name, std::size_t maxPrefixes = 16);

// The characters outside ASCII that Qt's case folding maps onto `ascii` (an ASCII character), as
// UTF-8; tests compare the list with Qt's own case-insensitive comparison over every character.
const std::vector<std::string>& foldedOntoAscii(char ascii);

}  // namespace dbaccess
