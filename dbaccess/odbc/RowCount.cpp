#include "dbaccess/odbc/RowCount.h"

#include "dbaccess/odbc/SingleTable.h"

#include <cctype>

namespace dbaccess::odbc {

namespace {

constexpr SQLULEN kCountTimeoutSeconds = 1;

// True when `sql` holds the word WHERE outside quoted text, names and comments.
bool hasWhere(const std::string& sql, const Dialect& dialect) {
    sql::Scanner scanner(sql, dialect.scanRules());
    while (const std::optional<sql::Span> span = scanner.next())
        if (sql::isWord(sql, *span, "WHERE")) return true;
    return false;
}

// Runs `sql` on a statement of its own and reads the first column of its first row, as a number
// or as text; nothing when any step fails or the value is null.
class OneValue {
public:
    OneValue(const Link& link, const std::string& sql) {
        try {
            statement_ = link.newStatement();
        } catch (...) {
            return;
        }
        SQLHSTMT s = statement_.get();
        SQLSetStmtAttr(s, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(kCountTimeoutSeconds), SQL_IS_UINTEGER);
        WideString wide = toWide(sql);
        if (!SQL_SUCCEEDED(SQLExecDirectW(s, wide.data(), static_cast<SQLINTEGER>(wide.size())))) return;
        ready_ = SQL_SUCCEEDED(SQLFetch(s));
    }

    std::optional<long long> number() {
        if (!ready_) return std::nullopt;
        SQLBIGINT value = 0;
        SQLLEN indicator = 0;
        if (!SQL_SUCCEEDED(SQLGetData(statement_.get(), 1, SQL_C_SBIGINT, &value, sizeof value, &indicator)) ||
            indicator == SQL_NULL_DATA)
            return std::nullopt;
        return static_cast<long long>(value);
    }

    std::optional<std::string> text() {
        if (!ready_) return std::nullopt;
        SQLWCHAR buffer[1024] = {};
        SQLLEN indicator = 0;
        if (!SQL_SUCCEEDED(SQLGetData(statement_.get(), 1, SQL_C_WCHAR, buffer, sizeof buffer, &indicator)) ||
            indicator == SQL_NULL_DATA)
            return std::nullopt;
        std::size_t length = 0;
        while (length < std::size(buffer) && buffer[length] != 0) ++length;
        return fromWide(buffer, length);
    }

private:
    Handle statement_;
    bool ready_ = false;
};

}  // namespace

std::optional<long long> plannedRows(const std::string& planLine) {
    const std::size_t at = planLine.find("rows=");
    if (at == std::string::npos) return std::nullopt;
    std::size_t i = at + 5;
    long long rows = 0;
    bool digits = false;
    for (; i < planLine.size() && std::isdigit(static_cast<unsigned char>(planLine[i])); ++i) {
        if (rows > (1LL << 56)) return std::nullopt;
        rows = rows * 10 + (planLine[i] - '0');
        digits = true;
    }
    return digits ? std::optional<long long>(rows) : std::nullopt;
}

std::optional<long long> countRows(const Link& link, const std::string& translatedSql) {
    try {
        const Dialect& dialect = link.dialect();
        if (dialect.rowCountMethod() == sql::RowCountMethod::PlannerEstimate) {
            OneValue plan(link, "EXPLAIN " + translatedSql);
            const std::optional<std::string> line = plan.text();
            return line ? plannedRows(*line) : std::nullopt;
        }
        const std::string table = singleTableOf(translatedSql, dialect);
        if (dialect.rowCountMethod() == sql::RowCountMethod::CatalogueForWholeTable && !table.empty() &&
            !hasWhere(translatedSql, dialect)) {
            OneValue kept(link, "SELECT SUM(p.rows) FROM sys.partitions p WHERE p.object_id = OBJECT_ID(" +
                                    sql::quoteText(dialect.quoteIdentifier(table), true) +
                                    ") AND p.index_id IN (0, 1)");
            return kept.number();
        }
        OneValue counted(link, link.dialect().countQuery(translatedSql));
        return counted.number();
    } catch (...) {
        return std::nullopt;  // a count is never worth a failure
    }
}

}  // namespace dbaccess::odbc
