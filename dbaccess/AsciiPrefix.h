// Whether a connection text starts with one of the program's own ASCII keywords ("DSN=",
// "postgresql://"…), letter case aside. Only ASCII letters fold: these keywords are ASCII, and a
// byte-wise test can never match part of a multi-byte character the way full case folding could.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace dbaccess {

inline bool startsWithAsciiNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace dbaccess
