#include "dbaccess/odbc/OdbcLink.h"

#include "dbaccess/odbc/OdbcDiagnostics.h"

#include <sqlucode.h>

namespace dbaccess::odbc {

Link::Link(const Attributes& attributes, std::string secret)
    : env_(makeEnvironment()), dbc_(SQL_HANDLE_DBC, env_.get(), SQL_HANDLE_ENV), secret_(std::move(secret)) {
    check(SQLSetConnectAttrW(dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(kLoginTimeoutSeconds)), 0),
          SQL_HANDLE_DBC, dbc_.get(), "SQLSetConnectAttr");
    WideString text = toWide(writeConnectionString(attributes));
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc_.get(), nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()),
                                           nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
    std::fill(text.begin(), text.end(), SQLWCHAR{0});  // it holds the password
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_DBC, dbc_.get(), "SQLDriverConnect");
    dialect_ = Dialect(backendFromDbmsName(infoText(SQL_DBMS_NAME)));
    searchEscape_ = infoText(SQL_SEARCH_PATTERN_ESCAPE);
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
    Handle statement = newStatement();
    const WideString text = toWide(sql);
    check(SQLExecDirectW(statement.get(), const_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())),
          SQL_HANDLE_STMT, statement.get(), "SQLExecDirect");
}

void Link::setAutocommit(bool on) const {
    check(SQLSetConnectAttrW(dbc_.get(), SQL_ATTR_AUTOCOMMIT,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), 0),
          SQL_HANDLE_DBC, dbc_.get(), "SQLSetConnectAttr");
}

void Link::endTransaction(bool commit) const {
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
