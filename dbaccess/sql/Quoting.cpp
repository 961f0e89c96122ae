#include "dbaccess/sql/Quoting.h"

namespace dbaccess::sql {

namespace {
std::string enclosed(std::string_view text, std::string_view open, char close) {
    std::string out;
    out.reserve(text.size() + open.size() + 1);
    out += open;
    for (char c : text) {
        out += c;
        if (c == close) out += close;
    }
    out += close;
    return out;
}
}  // namespace

std::string quoteName(std::string_view name, QuoteStyle style) {
    switch (style) {
        case QuoteStyle::Brackets: return enclosed(name, "[", ']');
        case QuoteStyle::Backticks: return enclosed(name, "`", '`');
        case QuoteStyle::DoubleQuotes: break;
    }
    return enclosed(name, "\"", '"');
}

std::string quoteText(std::string_view text, bool national) { return enclosed(text, national ? "N'" : "'", '\''); }

}  // namespace dbaccess::sql
