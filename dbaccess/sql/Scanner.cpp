#include "dbaccess/sql/Scanner.h"

#include <cctype>
#include <tuple>

namespace dbaccess::sql {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isWord(std::string_view text, const Span& span, std::string_view upperWord) {
    if (span.kind != SpanKind::Word || span.end - span.begin != upperWord.size()) return false;
    for (std::size_t i = 0; i < upperWord.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[span.begin + i])) != upperWord[i]) return false;
    return true;
}

std::pair<std::size_t, bool> Scanner::quotedEnd(std::size_t from, char close, bool doubled) const {
    std::size_t i = from + 1;
    while (i < text_.size()) {
        if (text_[i] == close) {
            if (doubled && i + 1 < text_.size() && text_[i + 1] == close) {
                i += 2;
                continue;
            }
            return {i + 1, true};
        }
        ++i;
    }
    return {text_.size(), false};
}

std::optional<std::size_t> Scanner::dateEscapeEnd(std::size_t from) const {
    std::size_t i = from + 1;
    while (i < text_.size() && isBlank(text_[i])) ++i;
    const std::size_t kind = i;
    while (i < text_.size() && std::isalpha(static_cast<unsigned char>(text_[i]))) ++i;
    std::string upper(text_.substr(kind, i - kind));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != "D" && upper != "T" && upper != "TS") return std::nullopt;
    while (i < text_.size() && isBlank(text_[i])) ++i;
    if (i >= text_.size() || text_[i] != '\'') return std::nullopt;
    i = quotedEnd(i, '\'', true).first;
    while (i < text_.size() && isBlank(text_[i])) ++i;
    if (i >= text_.size() || text_[i] != '}') return std::nullopt;
    return i + 1;
}

std::optional<Span> Scanner::next() {
    if (at_ >= text_.size()) return std::nullopt;
    Span span;
    span.begin = at_;
    const char c = text_[at_];
    const char after = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
    if (isBlank(c)) {
        span.kind = SpanKind::Blank;
        span.end = at_ + 1;
        while (span.end < text_.size() && isBlank(text_[span.end])) ++span.end;
    } else if (isNameChar(c)) {
        span.kind = SpanKind::Word;
        span.end = at_ + 1;
        while (span.end < text_.size() && isNameChar(text_[span.end])) ++span.end;
    } else if (c == '\'') {
        span.kind = SpanKind::Literal;
        std::tie(span.end, span.closed) = quotedEnd(at_, '\'', true);
    } else if (c == '"' || (c == '`' && rules_.backticks)) {
        span.kind = SpanKind::QuotedName;
        std::tie(span.end, span.closed) = quotedEnd(at_, c, true);
    } else if (c == '[') {
        span.kind = SpanKind::QuotedName;
        std::tie(span.end, span.closed) = quotedEnd(at_, ']', rules_.doubledBrackets);
    } else if (c == '-' && after == '-') {
        span.kind = SpanKind::Comment;
        const std::size_t newline = text_.find('\n', at_);
        span.end = newline == std::string_view::npos ? text_.size() : newline;
    } else if (c == '/' && after == '*') {
        span.kind = SpanKind::Comment;
        const std::size_t close = text_.find("*/", at_ + 2);
        span.closed = close != std::string_view::npos;
        span.end = span.closed ? close + 2 : text_.size();
    } else if (const auto escapeEnd = c == '{' ? dateEscapeEnd(at_) : std::nullopt) {
        span.kind = SpanKind::DateEscape;
        span.end = *escapeEnd;
    } else {
        span.kind = SpanKind::Other;
        span.end = at_ + 1;
    }
    at_ = span.end;
    return span;
}

std::optional<Span> Scanner::nextSignificant() {
    for (;;) {
        const std::optional<Span> span = next();
        if (!span || (span->kind != SpanKind::Blank && span->kind != SpanKind::Comment)) return span;
    }
}

std::string unquotedName(std::string_view quoted, ScanRules rules) {
    if (quoted.empty()) return {};
    const char open = quoted.front();
    const char close = open == '[' ? ']' : open;
    const bool doubled = open != '[' || rules.doubledBrackets;
    std::string name;
    for (std::size_t i = 1; i < quoted.size(); ++i) {
        if (quoted[i] == close) {
            if (doubled && i + 1 < quoted.size() && quoted[i + 1] == close) {
                name += close;
                ++i;
                continue;
            }
            break;
        }
        name += quoted[i];
    }
    return name;
}

DateEscapeParts dateEscapeParts(std::string_view escape) {
    DateEscapeParts parts;
    std::size_t i = 1;
    while (i < escape.size() && isBlank(escape[i])) ++i;
    const std::size_t kind = i;
    while (i < escape.size() && std::isalpha(static_cast<unsigned char>(escape[i]))) ++i;
    parts.kind = escape.substr(kind, i - kind);
    while (i < escape.size() && isBlank(escape[i])) ++i;
    std::size_t close = escape.size() - 1;  // at '}'
    while (close > i && isBlank(escape[close - 1])) --close;
    parts.literal = escape.substr(i, close - i);
    return parts;
}

}  // namespace dbaccess::sql
