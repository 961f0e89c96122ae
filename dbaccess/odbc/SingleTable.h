// The table a simple query reads, for drivers that do not report a column's base table:
// "SELECT … FROM name [WHERE …|ORDER BY …|LIMIT …]" gives name as the server spells it (quotes
// removed; an unquoted name folded to lower case on PostgreSQL, which folds it so); joins, several
// tables or anything else give "".
//
// Also the column each '?' marker is compared with in "… WHERE name = ? AND other = ?", so a key
// value can be bound with the column's own type: on SQL Server a text bound as nvarchar against a
// varchar column is an implicit conversion that turns an index seek into a scan.
#pragma once

#include "dbaccess/odbc/OdbcDialect.h"

#include <string>
#include <vector>

namespace dbaccess::odbc {

std::string singleTableOf(const std::string& sql, const Dialect& dialect);

// One entry per '?' marker outside literals and quoted names: the column written just before
// "= ?" (quotes removed; folded to lower case when unquoted on PostgreSQL), or "" when the marker
// stands anywhere else.
std::vector<std::string> comparedColumnsOf(const std::string& sql, const Dialect& dialect);

}  // namespace dbaccess::odbc
