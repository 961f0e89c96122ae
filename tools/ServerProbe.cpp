/*
 * Runs the check's queries through one shared dbaccess::odbc::Link, built from the settings at
 * construction, and opens program sessions on those same settings. text works on a fresh statement
 * handle: it skips results that have no columns, fetches one row and reads column 1 as wide text.
 * number parses that text, and info asks the connection handle for a driver fact. Driver failures
 * pass through Link::check, while "no row" and "not a number" are raised with checkError.
 */
#include "tools/ServerProbe.h"

#include "dbaccess/AsciiPrefix.h"
#include "dbaccess/odbc/OdbcEngine.h"
#include "dbaccess/odbc/WideText.h"

#include <sqlucode.h>

#include <algorithm>
#include <vector>

namespace servercheck {

using dbaccess::odbc::fromWide;
using dbaccess::odbc::Handle;
using dbaccess::odbc::toWide;
using dbaccess::odbc::WideString;

// Number 0 and the fixed source tag set these apart from errors the driver reports.
dbaccess::Error checkError(const std::string& text) { return dbaccess::Error(0, text, "comprobar-servidor"); }

// The password goes to the Link on its own, apart from the attributes built from the other fields.
ServerProbe::ServerProbe(const dbaccess::ConnectSettings& settings)
    : settings_(settings),
      link_(std::make_shared<const dbaccess::odbc::Link>(dbaccess::odbc::connectionAttributes(settings),
                                                         settings.password)) {}

void ServerProbe::run(const std::string& sql) const { link_->execute(sql); }

std::unique_ptr<dbaccess::Session> ServerProbe::openProgramSession() const {
    // A server field starting with DSN= or Driver= in any case, such as "dsn=ventas", is taken as
    // a whole connection string; anything else goes to the SQL Server opener.
    const bool connectionString = dbaccess::startsWithAsciiNoCase(settings_.server, "DSN=") ||
                                  dbaccess::startsWithAsciiNoCase(settings_.server, "Driver=");
    return connectionString ? dbaccess::odbc::openConnectionString(settings_)
                            : dbaccess::odbc::openSqlServer(settings_);
}

std::optional<std::string> ServerProbe::text(const std::string& sql) const {
    Handle statement = link_->newStatement();
    const WideString wide = toWide(sql);
    link_->check(SQLExecDirectW(statement.get(), const_cast<SQLWCHAR*>(wide.data()),
                                static_cast<SQLINTEGER>(wide.size())),
                 SQL_HANDLE_STMT, statement.get(), "SQLExecDirect");
    // Results without columns (counts of a SET, say) come before the one that answers.
    for (;;) {
        SQLSMALLINT columns = 0;
        link_->check(SQLNumResultCols(statement.get(), &columns), SQL_HANDLE_STMT, statement.get(), "SQLNumResultCols");
        if (columns > 0) break;
        const SQLRETURN more = SQLMoreResults(statement.get());
        // SQL_NO_DATA here means the batch ran out of results before any of them had columns.
        if (more == SQL_NO_DATA) throw checkError("el servidor no devolvió ninguna fila para: " + sql);
        link_->check(more, SQL_HANDLE_STMT, statement.get(), "SQLMoreResults");
    }
    const SQLRETURN fetched = SQLFetch(statement.get());
    if (fetched == SQL_NO_DATA) throw checkError("el servidor no devolvió ninguna fila para: " + sql);
    link_->check(fetched, SQL_HANDLE_STMT, statement.get(), "SQLFetch");
    // 4096 wide characters, zero-filled so the scan below finds an end inside the buffer.
    std::vector<SQLWCHAR> buffer(4096, 0);
    SQLLEN indicator = 0;
    link_->check(SQLGetData(statement.get(), 1, SQL_C_WCHAR, buffer.data(),
                            static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator),
                 SQL_HANDLE_STMT, statement.get(), "SQLGetData");
    // Closes the cursor, dropping any rows or results still pending, before the value is decoded
    // from the buffer.
    SQLFreeStmt(statement.get(), SQL_CLOSE);
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    // The length counts up to the first zero, at most buffer.size() - 1 characters.
    std::size_t length = 0;
    while (length + 1 < buffer.size() && buffer[length] != 0) ++length;
    return fromWide(buffer.data(), length);
}

long long ServerProbe::number(const std::string& sql) const {
    const std::optional<std::string> value = text(sql);
    if (!value) return 0;
    try {
        // std::stoll reads a leading number, so " 42" gives 42; text with no number, or a value
        // out of range, throws and is turned into checkError.
        return std::stoll(*value);
    } catch (const std::exception&) {
        throw checkError("el servidor respondió \"" + *value + "\" donde se esperaba un número");
    }
}

std::string ServerProbe::info(unsigned short what) const {
    SQLWCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    link_->check(SQLGetInfoW(link_->dbc(), what, buffer, sizeof buffer, &length), SQL_HANDLE_DBC, link_->dbc(),
                 "SQLGetInfo");
    // length comes back in bytes, so 20 bytes give 10 characters; the cap of 255 keeps the last
    // slot for the terminator.
    return fromWide(buffer, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), 255));
}

}  // namespace servercheck
