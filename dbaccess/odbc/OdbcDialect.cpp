/*
 * Holds the SQL that differs between the back ends reached through ODBC. backendFromDbmsName picks
 * a Backend from the driver's DBMS name, and every Dialect member switches on backend_. The
 * members quote names, rewrite a user's query, build single- and multi-row INSERT text, and give
 * savepoint and transaction statements. They also map driver errors onto the layer's native
 * numbers. A std::nullopt result means the back end has no such statement or query.
 */
#include "dbaccess/odbc/OdbcDialect.h"

#include <algorithm>
#include <cctype>

namespace dbaccess::odbc {

namespace {
// Compares with ASCII case folding at every start position, so containsNoCase("Microsoft SQL
// Server", "sql server") is true.
bool containsNoCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < part.size() && same; ++j)
            same = std::tolower(static_cast<unsigned char>(text[i + j])) ==
                   std::tolower(static_cast<unsigned char>(part[j]));
        if (same) return true;
    }
    return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads the word at `at` (after blanks) and compares it with `word` without regard to case.
bool takeWord(std::string_view text, std::size_t& at, std::string_view word) {
    std::size_t i = at;
    while (i < text.size() && isBlank(text[i])) ++i;
    // `i` is at most text.size() here, so the subtraction cannot wrap.
    if (text.size() - i < word.size()) return false;
    for (std::size_t j = 0; j < word.size(); ++j)
        if (std::toupper(static_cast<unsigned char>(text[i + j])) != word[j]) return false;
    const std::size_t end = i + word.size();
    if (end < text.size() && !isBlank(text[end]) && text[end] != '*' && text[end] != '(') return false;
    at = end;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "{d 'yyyy-mm-dd'}" (any blanks inside the braces, "d" in either case) at `at`: the eight digits,
// and `end` past the closing brace.
bool readDateEscape(std::string_view text, std::size_t at, std::string& digits, std::size_t& end) {
    std::size_t i = at;
    if (i >= text.size() || text[i] != '{') return false;
    ++i;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i >= text.size() || (text[i] != 'd' && text[i] != 'D')) return false;
    ++i;
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::string_view shape = "'dddd-dd-dd'";
    if (text.size() - i < shape.size()) return false;
    digits.clear();
    for (std::size_t j = 0; j < shape.size(); ++j) {
        const char c = text[i + j];
        if (shape[j] == 'd') {
            if (!isDigit(c)) return false;
            digits += c;
        } else if (c != shape[j]) {
            return false;
        }
    }
    i += shape.size();
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i >= text.size() || text[i] != '}') return false;
    end = i + 1;
    return true;
}

// Every date escape outside string literals and quoted names written as 'yyyymmdd'.
std::string withPlainDates(const std::string& sql) {
    std::string out;
    out.reserve(sql.size());
    char closing = 0;  // the character that ends the literal or quoted name we are in
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        std::string digits;
        std::size_t end = 0;
        if (closing != 0) {
            if (c == closing && i + 1 < sql.size() && sql[i + 1] == closing) {
                out += c;  // doubled: the character itself, still inside
                out += c;
                i += 2;
                continue;
            }
            if (c == closing) closing = 0;
        } else if (c == '\'' || c == '"') {
            closing = c;
        } else if (c == '[') {
            closing = ']';
        } else if (c == '{' && readDateEscape(sql, i, digits, end)) {
            out += "'" + digits + "'";
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

// The words are tried in order and the first match wins, so a name containing both "SQL Server"
// and "Access" counts as SQL Server.
Backend backendFromDbmsName(std::string_view dbmsName) {
    if (containsNoCase(dbmsName, "SQL Server")) return Backend::SqlServer;
    if (containsNoCase(dbmsName, "ACCESS")) return Backend::Access;
    if (containsNoCase(dbmsName, "PostgreSQL")) return Backend::PostgreSql;
    if (containsNoCase(dbmsName, "SQLite")) return Backend::Sqlite;
    return Backend::Other;
}

// Closing characters inside the name are doubled. For example, a]b becomes [a]]b] on SQL Server
// and Access, and a"b becomes "a""b" elsewhere.
std::string Dialect::quoteIdentifier(std::string_view name) const {
    const bool brackets = backend_ == Backend::SqlServer || backend_ == Backend::Access;
    const char open = brackets ? '[' : '"';
    const char close = brackets ? ']' : '"';
    std::string quoted(1, open);
    for (char c : name) {
        quoted += c;
        if (c == close) quoted += close;
    }
    quoted += close;
    return quoted;
}

// Text that does not start with SELECT is taken as a bare table name. For SQL Server only the date
// escapes are rewritten. Back ends that write LIMIT get a leading TOP n moved to the end, so
// "SELECT TOP 10 a FROM t;" becomes "SELECT a FROM t LIMIT 10".
std::string Dialect::translateSql(const std::string& sql) const {
    std::size_t at = 0;
    if (!takeWord(sql, at, "SELECT")) {
        // A bare table name, spelled as the catalogue lists it.
        std::string_view name = sql;
        while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
        while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
        return "SELECT * FROM " + quoteIdentifier(name);
    }
    if (backend_ == Backend::SqlServer) return withPlainDates(sql);
    if (!writesLimit()) return sql;
    std::size_t afterSelect = at;
    if (!takeWord(sql, at, "TOP")) return sql;
    while (at < sql.size() && isBlank(sql[at])) ++at;
    const std::size_t digits = at;
    while (at < sql.size() && std::isdigit(static_cast<unsigned char>(sql[at]))) ++at;
    // TOP without digits, or followed by something other than a blank (as in "TOP (5)"), leaves
    // the text as written.
    if (at == digits || (at < sql.size() && !isBlank(sql[at]))) return sql;
    const std::string count = sql.substr(digits, at - digits);
    std::string rest = sql.substr(at);
    while (!rest.empty() && (isBlank(rest.back()) || rest.back() == ';')) rest.pop_back();
    return sql.substr(0, afterSelect) + rest + " LIMIT " + count;
}

namespace {
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }
constexpr long kDuplicateInUniqueIndex = 2601;
}  // namespace

// SQL Server keeps its own numbers except 2601. Other back ends are mapped by SQLSTATE, and for
// 23000 or HY000 also by SQLite's message text.
void Dialect::mapNativeNumbers(std::vector<ProviderError>& records) const {
    if (backend_ == Backend::SqlServer) {
        // A unique index refuses a duplicate with 2601, a unique or primary-key constraint with
        // 2627; to the transfer both are the same refusal.
        for (ProviderError& r : records)
            if (r.nativeError == kDuplicateInUniqueIndex) r.nativeError = native::DuplicateKey;
        return;
    }
    for (ProviderError& r : records) {
        if (r.sqlState == "23505") {
            r.nativeError = native::DuplicateKey;
        } else if (r.sqlState == "23502") {
            r.nativeError = native::NullNotAllowed;
        } else if (r.sqlState == "23000" || r.sqlState == "HY000") {
            // SQLite's driver reports constraint failures as 23000 or HY000 with SQLite's text.
            if (contains(r.description, "UNIQUE constraint failed") || contains(r.description, "PRIMARY KEY must be unique") ||
                contains(r.description, "is not unique"))
                r.nativeError = native::DuplicateKey;
            else if (contains(r.description, "NOT NULL constraint failed") || contains(r.description, "may not be NULL"))
                r.nativeError = native::NullNotAllowed;
        }
    }
}

// Names are used as given, so the caller quotes them. Example: t with a, b gives "INSERT INTO t
// (a, b) VALUES (?, ?)", and no columns gives "INSERT INTO t DEFAULT VALUES". `returning` only
// matters on PostgreSQL and SQL Server.
std::string Dialect::insertSql(const std::string& table, const std::vector<std::string>& columns,
                               const std::string& returning) const {
    std::string sql = "INSERT INTO " + table;
    std::string markers;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i == 0 ? " (" : ", ") + columns[i];
        markers += i == 0 ? "?" : ", ?";
    }
    sql += columns.empty() ? " DEFAULT VALUES" : ") VALUES (" + markers + ")";
    if (!returning.empty() && backend_ == Backend::PostgreSql) sql += " RETURNING " + returning;
    if (!returning.empty() && backend_ == Backend::SqlServer) sql += "; SELECT SCOPE_IDENTITY()";
    return sql;
}

std::string Dialect::insertWithNumberSql(const std::string& table, const std::vector<std::string>& columns) const {
    std::string sql = "INSERT INTO " + table;
    std::string markers;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i == 0 ? " (" : ", ") + columns[i];
        markers += i == 0 ? "?" : ", ?";
    }
    // An identity column declared GENERATED ALWAYS takes a given value only when told so.
    sql += (backend_ == Backend::PostgreSql ? ") OVERRIDING SYSTEM VALUE VALUES (" : ") VALUES (") + markers + ")";
    // SQL Server takes a value for an identity column only while IDENTITY_INSERT is on for the
    // table, and for one table of the session at a time: on just for this statement.
    if (backend_ == Backend::SqlServer)
        sql = "SET IDENTITY_INSERT " + table + " ON; " + sql + "; SET IDENTITY_INSERT " + table + " OFF";
    return sql;
}

// Returns the fewest of the row and parameter limits. Example: SQL Server with 3 columns gives
// min(1000, 2100/3 = 700) = 700 rows. 0 means no multi-row insert, which covers unlisted back
// ends, zero columns, and more columns than parameters.
std::size_t Dialect::multiRowInsertCapacity(std::size_t columns) const {
    if (columns == 0) return 0;
    std::size_t rows = 0, parameters = 0;
    switch (backend_) {
        // psqlODBC loses step with the server on a statement whose parameter description outgrows
        // its buffer (seen at 10,000 parameters), so PostgreSQL batches stay well below that.
        case Backend::PostgreSql: rows = 1000, parameters = 2000; break;
        // SQL Server takes at most 1,000 rows in a VALUES list and 2,100 parameters a statement.
        case Backend::SqlServer: rows = 1000, parameters = 2100; break;
        case Backend::Sqlite: rows = 1000, parameters = 32766; break;
        default: return 0;
    }
    return std::min(rows, parameters / columns);
}

// Repeats the marker group `rows` times; for example, rows 2 with a, b gives "VALUES (?, ?), (?,
// ?)". Only PostgreSQL appends RETURNING.
std::string Dialect::multiRowInsertSql(const std::string& table, const std::vector<std::string>& columns,
                                       std::size_t rows, const std::string& returning) const {
    std::string sql = "INSERT INTO " + table;
    std::string row = "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i == 0 ? " (" : ", ") + columns[i];
        row += i == 0 ? "?" : ", ?";
    }
    row += ")";
    sql += ") VALUES ";
    // Reserves each row group plus its ", " separator, along with room for the RETURNING clause.
    sql.reserve(sql.size() + rows * (row.size() + 2) + returning.size() + 16);
    for (std::size_t r = 0; r < rows; ++r) sql += (r == 0 ? "" : ", ") + row;
    if (!returning.empty() && backend_ == Backend::PostgreSql) sql += " RETURNING " + returning;
    return sql;
}

// SQL Server only: counts the INSERT triggers of the table named by the single parameter.
std::optional<std::string> Dialect::insertTriggerCountQuery() const {
    if (backend_ != Backend::SqlServer) return std::nullopt;
    return "SELECT COUNT(*) FROM sys.trigger_events e JOIN sys.triggers t ON t.object_id = e.object_id "
           "WHERE t.parent_id = OBJECT_ID(?) AND e.type_desc = 'INSERT'";
}

std::string Dialect::savepointSql(const std::string& name) const {
    return (backend_ == Backend::SqlServer ? "SAVE TRANSACTION " : "SAVEPOINT ") + name;
}

std::string Dialect::rollbackToSavepointSql(const std::string& name) const {
    return (backend_ == Backend::SqlServer ? "ROLLBACK TRANSACTION " : "ROLLBACK TO SAVEPOINT ") + name;
}

// SQL Server has no release statement, so the caller gets nothing to run.
std::optional<std::string> Dialect::releaseSavepointSql(const std::string& name) const {
    if (backend_ == Backend::SqlServer) return std::nullopt;
    return "RELEASE SAVEPOINT " + name;
}

std::optional<std::string> Dialect::lastNumberQuery() const {
    switch (backend_) {
        case Backend::Sqlite: return "SELECT last_insert_rowid()";
        default: return std::nullopt;
    }
}

std::optional<std::string> Dialect::openTransactionsQuery() const {
    if (backend_ == Backend::SqlServer) return "SELECT @@TRANCOUNT";
    return std::nullopt;
}

std::optional<std::string> Dialect::reopenTransactionSql() const {
    // SQL Server begins a transaction only when none is open and the @@OPTIONS test passes; SQLite
    // always gets BEGIN.
    if (backend_ == Backend::SqlServer) return "IF @@TRANCOUNT = 0 AND (@@OPTIONS & 2) = 0 BEGIN TRANSACTION";
    if (backend_ == Backend::Sqlite) return "BEGIN";
    return std::nullopt;
}

std::optional<std::string> Dialect::schemaOfTableQuery() const {
    if (backend_ == Backend::SqlServer) return "SELECT OBJECT_SCHEMA_NAME(OBJECT_ID(?))";
    return std::nullopt;
}

std::optional<std::string> Dialect::serverMadeColumnsQuery() const {
    // System type 189 is timestamp, the old name of rowversion.
    if (backend_ == Backend::SqlServer)
        return "SELECT name FROM sys.columns WHERE object_id = OBJECT_ID(?) AND (is_computed = 1 OR system_type_id = 189)";
    return std::nullopt;
}

std::vector<std::string> Dialect::sessionSetup() const {
    // Statements to run when a session opens; only SQL Server has one.
    if (backend_ == Backend::SqlServer) return {"SET NOCOUNT OFF"};
    return {};
}

}  // namespace dbaccess::odbc
