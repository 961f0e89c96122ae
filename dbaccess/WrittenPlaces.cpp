#include "dbaccess/WrittenPlaces.h"

#include <charconv>

namespace dbaccess {

bool markWrittenPlaces(std::string_view places, std::vector<char>& skipped, long& named) {
    const char* at = places.data();
    const char* const end = places.data() + places.size();
    while (at < end) {
        long place = 0;
        const auto [stop, error] = std::from_chars(at, end, place);
        if (error != std::errc() || place < 0 || place >= static_cast<long>(skipped.size())) return false;
        if (stop != end && (*stop != ',' || stop + 1 == end)) return false;
        if (!skipped[static_cast<std::size_t>(place)]) return false;  // named twice
        skipped[static_cast<std::size_t>(place)] = 0;
        ++named;
        at = stop == end ? end : stop + 1;
    }
    return true;
}

bool readWrittenPlaces(std::string_view places, long written, std::vector<char>& skipped) {
    skipped.assign(skipped.size(), 1);
    long named = 0;
    return markWrittenPlaces(places, skipped, named) && named == written;
}

}  // namespace dbaccess
