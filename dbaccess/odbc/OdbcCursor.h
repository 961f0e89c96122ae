// A forward-only stream over the result of one ODBC statement. The columns are described once
// (name, base table and column as the driver knows them, whether the column is auto-increment);
// each row is read column by column with SQLGetData into the program's values: integers and bits
// as such, exact numerics as decimal text, floating point as double, dates as date/time, binary as
// bytes, and everything else as UTF-16 text, however long. The statement is closed as soon as the
// rows are over, so a server that allows one active result per connection (SQL Server) is free for
// the next statement at once. A result left half read (a cancelled copy) is closed by the link as
// soon as another statement needs the connection on such a server; reading on then fails with a
// message that says so.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/odbc/OdbcLink.h"

#include <memory>
#include <vector>

namespace dbaccess::odbc {

class OdbcCursor : public Cursor {
public:
    // `statement` has been executed and has a result. `renamed` (optional) replaces the first
    // column names and limits the columns to as many; `fallbackBaseTable` names the base table of
    // every column whose driver does not know it.
    OdbcCursor(std::shared_ptr<const Link> link, Handle statement, std::vector<std::string> renamed = {},
               const std::string& fallbackBaseTable = {});

    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool next(std::vector<Value>& row) override;

private:
    enum class Kind { Bit, Integer, Double, Decimal, Date, Timestamp, Binary, Text };
    Value read(SQLUSMALLINT column, Kind kind);
    void finish();

    std::shared_ptr<const Link> link_;  // declared first: outlives the statement
    Handle statement_;
    std::shared_ptr<OpenResult> open_;  // while rows are left to read
    bool finished_ = false;
    std::vector<ColumnInfo> columns_;
    std::vector<Kind> kinds_;
    // Fraction digits a decimal column is declared with, where the driver reads it as a double
    // (SQLite's driver does so for NUMERIC(p,s)); -1 otherwise.
    std::vector<int> declaredScales_;
};

}  // namespace dbaccess::odbc
