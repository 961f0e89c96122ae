#include "dbaccess/odbc/SingleTable.h"

#include <cctype>

namespace dbaccess::odbc {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

bool wordAt(const std::string& sql, std::size_t at, std::string_view word) {
    if (sql.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(sql[at + i])) != word[i]) return false;
    return at + word.size() == sql.size() || !isNameChar(sql[at + word.size()]);
}

// Position just after the top-level FROM keyword, or npos.
std::size_t afterFrom(const std::string& sql) {
    int depth = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            for (++i; i < sql.size(); ++i) {
                if (sql[i] == close) {
                    if (i + 1 < sql.size() && sql[i + 1] == close) ++i;
                    else break;
                }
            }
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && (i == 0 || !isNameChar(sql[i - 1])) && wordAt(sql, i, "FROM")) {
            return i + 4;
        }
    }
    return std::string::npos;
}

}  // namespace

std::string singleTableOf(const std::string& sql, const Dialect& dialect) {
    std::size_t at = afterFrom(sql);
    if (at == std::string::npos) return {};
    std::string name;
    for (;;) {  // name parts joined by '.': the last part names the table
        while (at < sql.size() && isBlank(sql[at])) ++at;
        if (at >= sql.size()) return {};
        name.clear();
        const char c = sql[at];
        if (c == '"' || c == '[') {
            const char close = c == '[' ? ']' : '"';
            for (++at;; ++at) {
                if (at >= sql.size()) return {};
                if (sql[at] == close) {
                    if (at + 1 < sql.size() && sql[at + 1] == close) {
                        name += close;
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                name += sql[at];
            }
        } else {
            while (at < sql.size() && isNameChar(sql[at])) name += sql[at++];
            if (name.empty()) return {};
            if (dialect.backend() == Backend::PostgreSql)
                for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        if (at < sql.size() && sql[at] == '.') {
            ++at;
            continue;
        }
        break;
    }
    while (at < sql.size() && isBlank(sql[at])) ++at;
    if (at == sql.size() || sql[at] == ';' || wordAt(sql, at, "WHERE") || wordAt(sql, at, "ORDER") ||
        wordAt(sql, at, "LIMIT"))
        return name;
    return {};
}

namespace {

// The name that ends just before `end` (blanks skipped): "[a]]b]" → "a]b", "\"x\"" → "x", bare → as
// written (lower case on PostgreSQL). "" when no name ends there.
std::string nameEndingAt(const std::string& sql, std::size_t end, const Dialect& dialect) {
    while (end > 0 && isBlank(sql[end - 1])) --end;
    if (end == 0) return {};
    const char last = sql[end - 1];
    if (last == ']' || last == '"') {
        const char open = last == ']' ? '[' : '"';
        std::string name;
        std::size_t i = end - 1;  // at the closing quote
        while (i > 0) {
            --i;
            if (sql[i] == last && i > 0 && sql[i - 1] == last) {
                name.insert(name.begin(), last);
                --i;
                continue;
            }
            if (sql[i] == open) return name;
            name.insert(name.begin(), sql[i]);
        }
        return {};
    }
    std::size_t start = end;
    while (start > 0 && isNameChar(sql[start - 1])) --start;
    std::string name = sql.substr(start, end - start);
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return {};
    if (dialect.backend() == Backend::PostgreSql)
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return name;
}

}  // namespace

std::vector<std::string> comparedColumnsOf(const std::string& sql, const Dialect& dialect) {
    std::vector<std::string> columns;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            for (++i; i < sql.size(); ++i) {
                if (sql[i] == close) {
                    if (i + 1 < sql.size() && sql[i + 1] == close) ++i;
                    else break;
                }
            }
        } else if (c == '?') {
            std::size_t before = i;
            while (before > 0 && isBlank(sql[before - 1])) --before;
            const bool compared = before > 0 && sql[before - 1] == '=' && (before < 2 || (sql[before - 2] != '<' &&
                                                                                          sql[before - 2] != '>' &&
                                                                                          sql[before - 2] != '!'));
            columns.push_back(compared ? nameEndingAt(sql, before - 1, dialect) : std::string());
        }
    }
    return columns;
}

}  // namespace dbaccess::odbc
