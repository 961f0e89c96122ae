// The one reader of SQL text in the layer. Everything that looks into a statement — the dialects'
// rewrites (TOP n → LIMIT n, ODBC date escapes), finding a query's table and the columns its markers
// are compared with, asking whether a query filters — walks it span by span through this scanner,
// so that text inside a literal, a quoted name or a comment is never taken for SQL by one reader
// and skipped by another.
//
// A span is a run of blanks, a word (letters, digits, '_', '$' and every byte of a multi-byte
// character), a text literal ('…' with '' inside), a quoted name ("…" with "", […] and, where the
// rules say so, `…`), a comment (-- to the end of the line, /* … */), an ODBC date escape
// ({d '…'}, {t '…'}, {ts '…'}) or any other single character. An unclosed literal, name or
// comment runs to the end of the text. Whether "]]" inside brackets stands for one ']' (SQL Server,
// Access) or ends the name (SQLite) and whether backticks quote are the dialect's (Dialect.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dbaccess::sql {

struct ScanRules {
    bool doubledBrackets = true;  // "]]" inside […] is one ']'
    bool backticks = false;       // `…` quotes a name
};

enum class SpanKind { Blank, Word, Literal, QuotedName, Comment, DateEscape, Other };

struct Span {
    SpanKind kind = SpanKind::Other;
    std::size_t begin = 0;
    std::size_t end = 0;  // one past
    bool closed = true;   // a literal, quoted name or block comment found its closer
};

class Scanner {
public:
    Scanner(std::string_view text, ScanRules rules, std::size_t from = 0) : text_(text), rules_(rules), at_(from) {}

    // The span at the current position, moving past it; nothing at the end of the text.
    std::optional<Span> next();
    // The next span that is neither blanks nor a comment.
    std::optional<Span> nextSignificant();

private:
    // One past the closer of the span opened at `from`, and whether the closer was found.
    std::pair<std::size_t, bool> quotedEnd(std::size_t from, char close, bool doubled) const;
    std::optional<std::size_t> dateEscapeEnd(std::size_t from) const;

    std::string_view text_;
    ScanRules rules_;
    std::size_t at_;
};

bool isBlank(char c);
bool isNameChar(char c);

// The span's text.
inline std::string_view textOf(std::string_view text, const Span& span) {
    return text.substr(span.begin, span.end - span.begin);
}
// A word span equal to `upperWord` (given in capitals) without regard to case.
bool isWord(std::string_view text, const Span& span, std::string_view upperWord);
// A single-character span holding `c`.
inline bool isChar(std::string_view text, const Span& span, char c) {
    return span.kind == SpanKind::Other && text[span.begin] == c;
}
// The name a quoted-name span holds, its doubled closers made single: "[a]]b]" → "a]b".
std::string unquotedName(std::string_view quoted, ScanRules rules);

// The parts of a date-escape span: its kind ("d", "t", "ts" as written) and its literal with quotes.
struct DateEscapeParts {
    std::string_view kind;
    std::string_view literal;
};
DateEscapeParts dateEscapeParts(std::string_view escape);

}  // namespace dbaccess::sql
