// What the check says to a server, on a connection opened exactly as the program opens its SQL
// Server sessions (the same driver choice, connection string, timeouts and session setup, through
// dbaccess::odbc::Link). A few small calls on top of it: run a statement, read the first value of a
// query as text or as a number, read a driver fact. Every failure arrives as the program's own
// dbaccess::Error, with the driver's records and without the password.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/odbc/OdbcLink.h"

#include <memory>
#include <optional>
#include <string>

namespace servercheck {

class ServerProbe {
public:
    // Connects as the program does for a SQL Server destination given these fields.
    explicit ServerProbe(const dbaccess::ConnectSettings& settings);
    // The fields it was opened with, to open another connection like it.
    const dbaccess::ConnectSettings& settings() const { return settings_; }
    // A session of the program's own ODBC engine on the same fields, as the program opens its
    // destination.
    std::unique_ptr<dbaccess::Session> openProgramSession() const;

    const dbaccess::odbc::Link& link() const { return *link_; }
    std::shared_ptr<const dbaccess::odbc::Link> sharedLink() const { return link_; }

    void run(const std::string& sql) const;
    // The first column of the first row; nullopt for a null. Throws when there is no row.
    std::optional<std::string> text(const std::string& sql) const;
    // The same, read as a whole number (0 for a null).
    long long number(const std::string& sql) const;
    // A driver fact (SQLGetInfo) as text.
    std::string info(unsigned short what) const;

    void setAutocommit(bool on) const { link_->setAutocommit(on); }
    void rollback() const { link_->endTransaction(false); }

private:
    dbaccess::ConnectSettings settings_;
    std::shared_ptr<const dbaccess::odbc::Link> link_;
};

// A dbaccess::Error of the check itself (not the server's), for "the server said nothing".
dbaccess::Error checkError(const std::string& text);

}  // namespace servercheck
