// Columns whose value the destination server makes itself and refuses to be given: on SQL Server a
// computed column and a rowversion (timestamp) column. A copied row cannot write them at all (the
// server refuses the whole row), and the only value such a column can hold is the one the server
// makes, so a write leaves them out and the server fills them in, as it does for an identity
// column.
#pragma once

#include "dbaccess/Value.h"

#include <set>
#include <string>
#include <vector>

namespace dbaccess::odbc {

// Names compared without regard to case, as SQL Server's usual collations compare them.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using ColumnSet = std::set<std::string, NoCaseLess>;

// Removes the columns in `made` from `columns`, and the matching entries from `values`.
void leaveOutServerMadeColumns(std::vector<std::string>& columns, std::vector<Value>& values, const ColumnSet& made);

}  // namespace dbaccess::odbc
