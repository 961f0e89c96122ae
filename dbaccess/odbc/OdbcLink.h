// One open ODBC connection and what every statement on it needs: the environment and connection
// handles, the dialect of the server behind it, and the one place where a failed call becomes an
// Error (all diagnostic records read, numbers mapped for non-SQL-Server servers, the password kept
// out of every text, a lost link remembered). Cursors share it with their session, so the
// connection stays open while a cursor still holds a statement.
//
// Every statement it hands out waits at most kQueryTimeoutSeconds for the server (ADO's default
// command timeout); a statement that runs longer fails like any other provider error. A server
// that serves one pending result per connection (SQL Server without MARS) would refuse every
// statement while a result is half read, as after a cancelled copy: the link keeps track of the
// results still open and, before any other statement runs, closes them (the cursor that owned one
// then fails with a message saying why instead of reading on).
#pragma once

#include "dbaccess/odbc/ConnectionString.h"
#include "dbaccess/odbc/OdbcDialect.h"
#include "dbaccess/odbc/OdbcHandles.h"
#include "dbaccess/odbc/ParameterBinder.h"
#include "dbaccess/odbc/WideText.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbaccess::odbc {

// A result still being read on the link: the cursor reading it holds it, the link only watches it.
struct OpenResult {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    bool closedForOthers = false;  // the link closed it so that another statement could run
};

// The leading number of a version text as drivers report it ("09.00.1399" → 9); 0 when none.
int majorVersionOf(std::string_view version);

class Link {
public:
    // Connects with `attributes` (login timeout 15 s, no prompt). `secret` is the password, kept
    // only to scrub it from driver messages.
    Link(const Attributes& attributes, std::string secret);

    SQLHDBC dbc() const { return dbc_.get(); }
    const Dialect& dialect() const { return dialect_; }
    // The driver's escape character for catalogue search patterns ("" when it has none).
    const std::string& searchEscape() const { return searchEscape_; }
    // `name` as a catalogue search pattern that matches only itself: "_", "%" and the escape
    // character each preceded by the escape character (unchanged where the driver has none).
    std::string searchPattern(const std::string& name) const;
    // The server's major version as the driver reports it (SQL_DBMS_VER "10.50.1600" → 10); 0 when
    // it cannot be read.
    int serverMajorVersion() const { return serverMajorVersion_; }
    // How the driver is told that a parameter is a (max) value: Microsoft's drivers take the
    // ordinary type with SQL_SS_LENGTH_UNLIMITED (their long types become ntext/text/image, which a
    // UTF-8 or supplementary-character collation refuses, 4189); FreeTDS reads a size of 0 there as
    // 1 and needs the long types, which it sends as (max). Learnt from the driver's own name
    // (SQL_DRIVER_NAME), since a "DSN=" string may stand for either driver.
    LongValues longValues() const { return longValues_; }

    // Throws the Error for a failed call on `handle` unless `rc` is success or SQL_NO_DATA.
    void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call) const {
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) fail(handleType, handle, call);
    }
    [[noreturn]] void fail(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call) const;

    // A new statement with the query timeout set. Frees the connection for it first (freeForStatement).
    Handle newStatement() const;
    // Before a statement runs on a server that serves one pending result at a time: closes every
    // result still open. Elsewhere nothing is done.
    void freeForStatement() const;
    // A cursor's result, watched until the cursor lets it go (the returned pointer's lifetime).
    std::shared_ptr<OpenResult> watchResult(SQLHSTMT statement) const;
    // Whether the link closes open results before another statement (from the dialect; tests may
    // force it on a server that does not need it, to see the closing work there).
    bool oneActiveResult() const { return oneActiveResult_; }
    void setOneActiveResult(bool on) const { oneActiveResult_ = on; }
    SQLULEN queryTimeoutSeconds() const { return queryTimeout_; }
    // Tests shorten it to see a statement time out.
    void setQueryTimeoutSeconds(SQLULEN seconds) const { queryTimeout_ = seconds; }
    // Runs a statement without parameters or results.
    void execute(const std::string& sql) const;
    // Switches the driver's autocommit on or off, closing any half-read result first (as ending a
    // transaction does): FreeTDS refuses to change the transaction state while one is pending.
    void setAutocommit(bool on) const;
    void endTransaction(bool commit) const;

    // True once a call reported a lost link or the driver says the connection is dead.
    bool lost() const;

    static constexpr SQLINTEGER kLoginTimeoutSeconds = 15;
    static constexpr SQLULEN kQueryTimeoutSeconds = 30;

private:
    std::string infoText(SQLUSMALLINT info) const;
    Handle env_;
    Handle dbc_;
    std::string secret_;
    Dialect dialect_;
    std::string searchEscape_;
    int serverMajorVersion_ = 0;
    LongValues longValues_ = LongValues::LongTypes;
    mutable std::atomic<bool> lost_{false};
    mutable bool oneActiveResult_ = false;
    mutable SQLULEN queryTimeout_ = kQueryTimeoutSeconds;
    mutable std::vector<std::weak_ptr<OpenResult>> openResults_;
};

}  // namespace dbaccess::odbc
