// Keeping a password out of texts the operator or a log may read. Engines never put a password into
// a message themselves, but a driver may echo part of a connection string; every text that leaves
// an engine or a session is passed through here as a second line of defence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dbaccess {

// Passwords shorter than this are not searched for: they would blot out ordinary words of a
// message and hide nothing worth hiding.
inline constexpr std::size_t kShortestHiddenSecret = 4;

// `text` with every occurrence of `secret` replaced by "****".
inline std::string withoutSecret(std::string text, std::string_view secret) {
    if (secret.size() < kShortestHiddenSecret) return text;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
        text.replace(at, secret.size(), "****");
    return text;
}

}  // namespace dbaccess
