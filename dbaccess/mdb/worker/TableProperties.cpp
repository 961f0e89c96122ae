#include "dbaccess/mdb/worker/TableProperties.h"

#include <glib.h>

#include <cstdint>
#include <vector>

namespace dbaccess::mdb::worker {

namespace {

constexpr std::uint16_t kNameListBlock = 0x80;

class Reader {
public:
    Reader(std::string_view bytes, std::size_t from, std::size_t to) : b_(bytes), at_(from), end_(to) {}
    bool has(std::size_t n) const { return ok_ && end_ - at_ >= n; }
    std::size_t at() const { return at_; }
    bool atEnd() const { return at_ >= end_; }
    bool ok() const { return ok_; }
    std::uint32_t u(int width) {
        if (!has(static_cast<std::size_t>(width))) {
            ok_ = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = width - 1; i >= 0; --i)
            v = v << 8 | static_cast<std::uint8_t>(b_[at_ + static_cast<std::size_t>(i)]);
        at_ += static_cast<std::size_t>(width);
        return v;
    }
    std::string_view take(std::size_t n) {
        if (!has(n)) {
            ok_ = false;
            return {};
        }
        const std::string_view v = b_.substr(at_, n);
        at_ += n;
        return v;
    }
    // A name: 16-bit byte length and UTF-16 text.
    std::optional<std::string> name() {
        const std::string_view raw = take(u(2));
        if (!ok_ || raw.size() % 2 != 0) return std::nullopt;
        std::vector<gunichar2> units(raw.size() / 2);
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<gunichar2>(static_cast<std::uint8_t>(raw[2 * i]) |
                                              static_cast<std::uint8_t>(raw[2 * i + 1]) << 8);
        gchar* text = g_utf16_to_utf8(units.data(), static_cast<glong>(units.size()), nullptr, nullptr, nullptr);
        if (!text) return std::nullopt;
        std::string out(text);
        g_free(text);
        return out;
    }

private:
    std::string_view b_;
    std::size_t at_, end_;
    bool ok_ = true;
};

}  // namespace

std::string foldedName(std::string_view utf8) {
    gchar* f = g_utf8_casefold(utf8.data(), static_cast<gssize>(utf8.size()));
    std::string out(f ? f : "");
    g_free(f);
    return out;
}

std::optional<std::map<std::string, int>> calculatedResultTypes(std::string_view lvProp) {
    std::map<std::string, int> out;
    if (lvProp.empty()) return out;
    if (lvProp.size() < 4) return std::nullopt;
    std::vector<std::string> names;
    Reader blocks(lvProp, 4, lvProp.size());
    while (!blocks.atEnd()) {
        const std::size_t start = blocks.at();
        const std::uint32_t length = blocks.u(4);
        const std::uint32_t kind = blocks.u(2);
        if (!blocks.ok() || length < 6 || length > lvProp.size() - start) return std::nullopt;
        const std::size_t end = start + length;
        Reader body(lvProp, blocks.at(), end);
        if (kind == kNameListBlock) {
            while (!body.atEnd()) {
                auto n = body.name();
                if (!n) return std::nullopt;
                names.push_back(std::move(*n));
            }
        } else if (!body.atEnd()) {
            const std::size_t nameStart = body.at();
            const std::uint32_t namePart = body.u(4);
            if (!body.ok() || namePart < 4 || namePart > end - nameStart) return std::nullopt;
            std::string object;
            if (namePart > 6) {
                auto n = body.name();
                if (!n) return std::nullopt;
                object = std::move(*n);
            }
            body = Reader(lvProp, nameStart + namePart, end);
            while (!body.atEnd()) {
                const std::size_t entryStart = body.at();
                const std::uint32_t entryLength = body.u(2);
                body.u(1);  // flags
                body.u(1);  // the value's type
                const std::uint32_t nameIndex = body.u(2);
                const std::string_view value = body.take(body.u(2));
                if (!body.ok() || entryLength < 8 || entryLength > end - entryStart || nameIndex >= names.size())
                    return std::nullopt;
                if (names[nameIndex] == "ResultType" && !object.empty() && !value.empty() && value[0] != 0)
                    out[foldedName(object)] = static_cast<std::uint8_t>(value[0]);
                body = Reader(lvProp, entryStart + entryLength, end);
            }
        }
        blocks = Reader(lvProp, end, lvProp.size());
    }
    return out;
}

}  // namespace dbaccess::mdb::worker
