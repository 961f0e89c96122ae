#include "dbaccess/CatalogueNamePattern.h"

namespace dbaccess {

std::optional<std::string> catalogueNamePattern(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string pattern;
    pattern.reserve(name.size());
    bool inWide = false;  // inside a run of bytes outside ASCII
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte & 0x80) {
            if (!inWide) pattern += '%';
            inWide = true;
            continue;
        }
        inWide = false;
        pattern += (byte >= '0' && byte <= '9') ? c : '_';
    }
    return pattern;
}

}  // namespace dbaccess
