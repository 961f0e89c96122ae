// Asking a catalogue for one name instead of reading it whole. The lookups compare names with
// equalsNoCase (ASCII letters folded; anything else as Qt folds case), and no server's own LIKE,
// collation or case rule is the same as that, so the catalogue is never asked for the name itself.
// It is asked for a LIKE pattern that every name equal to it under equalsNoCase matches, and the
// caller still compares every row it gets back: the answer is the one the whole catalogue gives,
// only fewer rows travel.
//
// The pattern keeps the ASCII digits, which no case rule changes and no LIKE dialect treats
// specially, and stands one '_' for every other ASCII character (letters of either case, and the
// characters that are wildcards, escapes or bracket classes in some dialect). A run of characters
// outside ASCII becomes one '%': case folding may map such a character onto ASCII (the Kelvin sign
// onto 'k'), and servers disagree on whether '_' matches a character or a UTF-16 unit. Names of
// digits only are matched as they are. An empty name gives an empty pattern, which no catalogue
// is asked with (nullopt): the whole catalogue is read then.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dbaccess {

std::optional<std::string> catalogueNamePattern(std::string_view name);

}  // namespace dbaccess
