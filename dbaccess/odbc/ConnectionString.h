// ODBC connection strings: reading one into its attributes and writing attributes back with every
// value that holds a character with a meaning in the string (";", "{", "}", "=", leading or
// trailing blanks) brace-quoted ("{" value "}", a "}" inside written "}}"), so that no value — a
// password holding ";", "}", "=" and blanks, say — can end its attribute early or add another one.
// Plain values are written bare: psqlODBC removes the braces only from a password and the SQLite
// driver from nothing, so braces around an ordinary port or file name would become part of it.
//
// FreeTDS reads braces its own way, and two ways: up to 1.3.20 (Debian 12 has 1.3.17) it runs a
// braced value to the first "}" that is followed by ";" (so "}}" stays "}}", and a braced value last
// in the string keeps its closing brace); later releases read "}}" inside braces as "}" and refuse
// a lone "}" there. Both run a bare
// value to the first ";". A string for FreeTDS is therefore written bare where the value holds no
// ";" and does not begin with "{" (read alike by every version, "}" included), else braced with
// every value followed by ";" — but only when the value holds no "}", since a "}" inside braces
// reads differently under the two. Such a value is refused with a message naming the field,
// never the value, rather than sent as a password one version or the other reads wrongly.
//
// Also the two ways a session's fields become a connection string: a "DSN=…"/"Driver=…" text to
// which the database, user and password fields are added (a field that is filled replaces the
// string's own attribute of that name), and a SQL Server name given to a SQL Server driver.
#pragma once

#include "dbaccess/Engine.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbaccess::odbc {

struct Attribute {
    std::string key;
    std::string value;  // unquoted
};
using Attributes = std::vector<Attribute>;

// "{" + value + "}" with each "}" doubled.
std::string quoteAttributeValue(std::string_view value);
// The value as written into a connection string: bare when plain, else quoteAttributeValue.
std::string writeAttributeValue(std::string_view value);

// Splits "key=value;key={va;lue};…" into attributes, braces removed and "}}" read as "}".
// Empty segments are skipped. Throws Error 3001 (without echoing the text, which may hold a
// password) when a brace is left open or a segment has no "=".
Attributes parseConnectionString(std::string_view text);

// key=writeAttributeValue(value), joined by ";".
std::string writeConnectionString(const Attributes& attributes);

// True when the attributes name FreeTDS's driver (its library or its usual registered name).
bool namesFreeTds(const Attributes& attributes);
// The value in the form every FreeTDS version reads back as it is, or nullopt when no form can carry it.
std::optional<std::string> writeAttributeValueForFreeTds(std::string_view value);
// key=value; for every attribute, in FreeTDS's form. Throws Error 3001 naming the field (never its
// value) when a value cannot be written so.
std::string writeConnectionStringForFreeTds(const Attributes& attributes);
// The text the driver named by the attributes reads correctly: FreeTDS's form for FreeTDS, ODBC's
// otherwise.
std::string connectionText(const Attributes& attributes);

// The value of `key` (any case), or nullptr.
const std::string* findAttribute(const Attributes& attributes, std::string_view key);
// Removes every attribute named `key` (any case) and appends key=value.
void setAttribute(Attributes& attributes, std::string_view key, std::string value);

// The "DSN=…"/"Driver=…" text of settings.server with Database, UID and PWD from the filled fields.
Attributes attributesForConnectionString(const ConnectSettings& settings);

// Where FreeTDS is sent for a SQL Server name as an operator types it. FreeTDS knows neither the
// "tcp:" prefix nor "(local)", and it must be given the port apart: with no port and no instance it
// takes its configuration's, which Debian's stock freetds.conf leaves unset ("invalid port number"),
// and a "host,port" in Server reaches the server with a NUL inside the login's server name, which
// some servers refuse. So: "host" and "tcp:host" → host, port 1433 (a default instance);
// "host,port" and "tcp:host,port" → host and that port; "host\instance" → Server "host\instance"
// and no port, so FreeTDS asks the server's browser service (UDP 1434) for the instance's port, as
// its documents say; "host\instance,port" → host and that port (SQL Server's own clients ignore
// the instance when a port is given); "(local)" and "." → localhost.
struct FreeTdsAddress {
    std::string server;
    std::string port;  // "" when FreeTDS is to find the instance's port itself
};
inline constexpr const char* kSqlServerDefaultPort = "1433";
// Throws Error 3001 when a port is given but is not a number from 1 to 65535.
FreeTdsAddress freeTdsAddress(std::string_view server);

// Driver (the name of a registered driver, or a library path), Server (and Port for FreeTDS),
// Database, UID and PWD.
Attributes attributesForSqlServer(const ConnectSettings& settings, const std::string& driver, bool freeTds);

}  // namespace dbaccess::odbc
