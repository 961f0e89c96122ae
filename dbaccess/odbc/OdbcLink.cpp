#include "dbaccess/odbc/OdbcLink.h"

#include "dbaccess/odbc/OdbcDiagnostics.h"

#include <sqlucode.h>

namespace dbaccess::odbc {

std::string Link::searchPattern(const std::string& name) const {
    if (searchEscape_.empty()) return name;
    std::string pattern;
    for (char c : name) {
        if (c == '_' || c == '%' || std::string_view(searchEscape_) == std::string_view(&c, 1)) pattern += searchEscape_;
        pattern += c;
    }
    return pattern;
}

Link::Link(const Attributes& attributes, std::string secret)
    : env_(makeEnvironment()), dbc_(SQL_HANDLE_DBC, env_.get(), SQL_HANDLE_ENV), secret_(std::move(secret)) {
    check(SQLSetConnectAttrW(dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(kLoginTimeoutSeconds)), 0),
          SQL_HANDLE_DBC, dbc_.get(), "SQLSetConnectAttr");
    WideString text = toWide(connectionText(attributes));
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc_.get(), nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()),
                                           nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
    std::fill(text.begin(), text.end(), SQLWCHAR{0});  // it holds the password
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_DBC, dbc_.get(), "SQLDriverConnect");
    dialect_ = Dialect(backendFromDbmsName(infoText(SQL_DBMS_NAME)));
    searchEscape_ = infoText(SQL_SEARCH_PATTERN_ESCAPE);
    try {
        serverMajorVersion_ = majorVersionOf(infoText(SQL_DBMS_VER));
    } catch (const Error&) {
        serverMajorVersion_ = 0;  // unknown: the dialect's own limits decide
    }
    try {
        const std::string driver = infoText(SQL_DRIVER_NAME);
        if (driver.find("msodbcsql") != std::string::npos || driver.find("sqlncli") != std::string::npos)
            longValues_ = LongValues::UnlimitedVarTypes;
    } catch (const Error&) {
        // A driver that does not name itself is given the long types, which every driver reads.
    }
    oneActiveResult_ = dialect_.oneActiveResult();
    for (const std::string& sql : dialect_.sessionSetup()) execute(sql);
}

Handle Link::newStatement() const {
    freeForStatement();
    Handle statement(SQL_HANDLE_STMT, dbc_.get(), SQL_HANDLE_DBC);
    // A driver that cannot time statements out says so here; it then runs them without a limit,
    // as it did before, rather than refuse to run them at all.
    SQLSetStmtAttrW(statement.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(queryTimeout_), 0);
    return statement;
}

void Link::freeForStatement() const {
    if (!oneActiveResult_ || openResults_.empty()) return;
    for (const std::weak_ptr<OpenResult>& watched : openResults_) {
        const std::shared_ptr<OpenResult> result = watched.lock();
        if (!result || result->closedForOthers) continue;
        // On SQL Server, SQLCancel has the server stop sending the rest of the rows (instead of the
        // driver reading them all to throw them away); closing then leaves the connection free.
        // Elsewhere closing is enough (SQLite's driver would carry the cancel over to the next
        // statement).
        if (dialect_.oneActiveResult()) SQLCancel(result->statement);
        SQLFreeStmt(result->statement, SQL_CLOSE);
        result->closedForOthers = true;
    }
    openResults_.clear();
}

std::shared_ptr<OpenResult> Link::watchResult(SQLHSTMT statement) const {
    std::erase_if(openResults_, [](const std::weak_ptr<OpenResult>& w) { return w.expired(); });
    auto result = std::make_shared<OpenResult>();
    result->statement = statement;
    openResults_.push_back(result);
    return result;
}

std::string Link::infoText(SQLUSMALLINT info) const {
    SQLWCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    check(SQLGetInfoW(dbc_.get(), info, buffer, sizeof buffer, &length), SQL_HANDLE_DBC, dbc_.get(), "SQLGetInfo");
    return fromWide(buffer, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), 255));
}

void Link::fail(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call) const {
    std::vector<ProviderError> records = readDiagnostics(handleType, handle);
    dialect_.mapNativeNumbers(records);
    hideSecret(records, secret_);
    if (reportsLostLink(records)) lost_ = true;
    throw failureFrom(std::move(records), call);
}

void Link::execute(const std::string& sql) const {
    Handle statement = newStatement();  // frees the connection first
    const WideString text = toWide(sql);
    check(SQLExecDirectW(statement.get(), const_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())),
          SQL_HANDLE_STMT, statement.get(), "SQLExecDirect");
}

int majorVersionOf(std::string_view version) {
    int major = 0;
    std::size_t i = 0;
    while (i < version.size() && version[i] == ' ') ++i;
    for (; i < version.size() && version[i] >= '0' && version[i] <= '9' && major < 100000; ++i)
        major = major * 10 + (version[i] - '0');
    return major;
}

void Link::setAutocommit(bool on) const {
    freeForStatement();
    check(SQLSetConnectAttrW(dbc_.get(), SQL_ATTR_AUTOCOMMIT,
                             reinterpret_cast<SQLPOINTER>(
                                 static_cast<SQLLEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                             0),
          SQL_HANDLE_DBC, dbc_.get(), "SQLSetConnectAttr");
}

void Link::endTransaction(bool commit) const {
    freeForStatement();
    check(SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), commit ? SQL_COMMIT : SQL_ROLLBACK), SQL_HANDLE_DBC, dbc_.get(),
          "SQLEndTran");
}

bool Link::lost() const {
    if (lost_) return true;
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc = SQLGetConnectAttrW(dbc_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    if (SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE) lost_ = true;
    return lost_;
}

}  // namespace dbaccess::odbc
