#include "dbaccess/sqlite/SqliteDialect.h"

#include "dbaccess/Error.h"

#include <sqlite3.h>

#include <cctype>
#include <optional>

namespace dbaccess::sqlite {

namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool wordAt(std::string_view text, std::size_t pos, std::string_view word) {
    if (pos + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[pos + i])) != word[i]) return false;
    return pos + word.size() == text.size() || !isWordChar(text[pos + word.size()]);
}

std::size_t skipSpaces(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    return pos;
}

// End (one past) of the literal or quoted name that starts at `pos`, or npos when `pos` starts none.
std::size_t quotedEnd(std::string_view text, std::size_t pos) {
    char open = text[pos];
    char close = open == '[' ? ']' : open;
    if (open != '\'' && open != '"' && open != '`' && open != '[') return std::string_view::npos;
    std::size_t i = pos + 1;
    while (i < text.size()) {
        if (text[i] == close) {
            if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
                i += 2;  // doubled quote inside
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return text.size();
}

bool startsWithStatement(std::string_view text) {
    static constexpr std::string_view keywords[] = {"SELECT", "WITH",   "VALUES", "PRAGMA", "EXPLAIN",
                                                    "INSERT", "UPDATE", "DELETE", "CREATE", "DROP"};
    for (std::string_view k : keywords) {
        if (!wordAt(text, 0, k)) continue;
        std::size_t after = k.size();
        if (after == text.size() || isSpace(text[after]) || text[after] == '(' || text[after] == '*') return true;
    }
    return false;
}

// "{d 'x'}", "{t 'x'}", "{ts 'x'}" at `pos`: returns the end of the escape and sets `literal`.
std::optional<std::size_t> dateEscape(std::string_view text, std::size_t pos, std::string_view& literal) {
    std::size_t i = skipSpaces(text, pos + 1);
    std::size_t kind = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    std::string_view word = text.substr(kind, i - kind);
    if (!(word == "d" || word == "D" || word == "t" || word == "T" || word == "ts" || word == "TS" || word == "Ts" ||
          word == "tS"))
        return std::nullopt;
    i = skipSpaces(text, i);
    if (i >= text.size() || text[i] != '\'') return std::nullopt;
    std::size_t end = quotedEnd(text, i);
    literal = text.substr(i, end - i);
    std::size_t close = skipSpaces(text, end);
    if (close >= text.size() || text[close] != '}') return std::nullopt;
    return close + 1;
}

}  // namespace

std::string quoteIdentifier(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string translateSql(const std::string& sql) {
    std::string_view text = sql;
    std::size_t first = skipSpaces(text, 0);
    std::size_t last = text.size();
    while (last > first && isSpace(text[last - 1])) --last;
    std::string_view body = text.substr(first, last - first);
    if (body.empty()) return sql;

    if (!startsWithStatement(body)) {
        // A table name: already quoted as a whole, or taken literally.
        std::size_t end = quotedEnd(body, 0);
        if (end == body.size()) return "SELECT * FROM " + std::string(body);
        return "SELECT * FROM " + quoteIdentifier(body);
    }

    std::string out;
    out.reserve(body.size() + 16);
    std::string limit;
    std::size_t i = 0;
    if (wordAt(body, 0, "SELECT")) {
        out += body.substr(0, 6);
        i = 6;
        std::size_t j = skipSpaces(body, i);
        for (std::string_view modifier : {std::string_view("DISTINCT"), std::string_view("ALL")}) {
            if (wordAt(body, j, modifier)) {
                out += body.substr(i, j + modifier.size() - i);
                i = j + modifier.size();
                j = skipSpaces(body, i);
            }
        }
        if (wordAt(body, j, "TOP")) {
            std::size_t k = skipSpaces(body, j + 3);
            bool paren = k < body.size() && body[k] == '(';
            if (paren) k = skipSpaces(body, k + 1);
            std::size_t digits = k;
            while (k < body.size() && std::isdigit(static_cast<unsigned char>(body[k]))) ++k;
            if (k > digits) {
                limit = std::string(body.substr(digits, k - digits));
                if (paren) {
                    k = skipSpaces(body, k);
                    if (k < body.size() && body[k] == ')') ++k;
                }
                i = k;
            }
        }
    }
    while (i < body.size()) {
        char c = body[i];
        if (std::size_t end = quotedEnd(body, i); end != std::string_view::npos) {
            out += body.substr(i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < body.size() && body[i + 1] == '-') {
            std::size_t end = body.find('\n', i);
            end = end == std::string_view::npos ? body.size() : end;
            out += body.substr(i, end - i);
            i = end;
        } else if (c == '{') {
            std::string_view literal;
            if (auto end = dateEscape(body, i, literal)) {
                out += literal;
                i = *end;
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    if (!limit.empty()) {
        while (!out.empty() && (out.back() == ';' || isSpace(out.back()))) out.pop_back();
        out += " LIMIT " + limit;
    }
    return out;
}

long nativeNumberOf(int rc) {
    switch (rc) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY: return native::DuplicateKey;
        case SQLITE_CONSTRAINT_NOTNULL: return native::NullNotAllowed;
        default: return rc;
    }
}

}  // namespace dbaccess::sqlite
