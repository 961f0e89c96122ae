// The ODBC engine's dialect is the row of the layer's dialect table (dbaccess/sql/Dialect.h) for
// the product behind the connection, chosen once from the driver's DBMS name.
#pragma once

#include "dbaccess/sql/Dialect.h"

namespace dbaccess::odbc {

using sql::Backend;
using sql::backendFromDbmsName;
using sql::Dialect;

}  // namespace dbaccess::odbc
