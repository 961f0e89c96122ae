// The ODBC engine's Session: one connection to any ODBC data source (SQL Server through
// Microsoft's driver or FreeTDS, PostgreSQL through psqlODBC, SQLite through its driver, …).
// Reads stream through OdbcCursor; writes are prepared once per table and column list, take the
// column types from the catalogue for their parameters, and run inside the session's WriteGroup,
// which on PostgreSQL keeps each written row (its statement and values) so that it can write the
// group again after a failed statement. An inserted row whose number the server gave is kept with
// that number, so a row written again keeps the number already reported for it.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/odbc/OdbcLink.h"
#include "dbaccess/odbc/ParameterBinder.h"
#include "dbaccess/odbc/RowCount.h"
#include "dbaccess/odbc/WriteGroup.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dbaccess::odbc {

class OdbcSession : public Session {
public:
    explicit OdbcSession(std::shared_ptr<const Link> link);
    ~OdbcSession() override;

    std::unique_ptr<Cursor> tables() override;
    std::unique_ptr<Cursor> query(const std::string& sql, const std::vector<Value>& params) override;
    std::string quoteIdentifier(std::string_view name) const override;
    std::string translateSql(const std::string& sql) const override;
    std::optional<long long> countRows(const std::string& sql) override { return odbc::countRows(*link_, sql); }
    std::vector<std::string> primaryKey(const std::string& table) override;
    void insertRow(const std::string& table, const std::vector<std::string>& columns,
                   const std::vector<Value>& values) override;
    long updateRow(const std::string& table, const std::vector<std::string>& setColumns,
                   const std::vector<Value>& setValues, const std::vector<std::string>& keyColumns,
                   const std::vector<Value>& keyValues) override;
    std::optional<Value> lastInsertedAutoIncrement() override;
    void commit() override;
    bool broken() const override;

    const Dialect& dialect() const { return link_->dialect(); }

private:
    // One INSERT or UPDATE statement of the session: its cache key, text, table and the column
    // each '?' marker writes.
    struct WriteShape {
        std::string key;
        std::string sql;
        std::string table;
        std::vector<std::string> markerColumns;
        bool returning = false;  // INSERT … RETURNING the numbered column
        std::string numbered;    // that column, when returning
        bool numberGiven = false;  // the INSERT writes that column itself
        std::vector<std::string> insertColumns;  // the columns an INSERT names
    };
    using Shape = std::shared_ptr<const WriteShape>;
    const Shape& insertShape(const std::string& table, const std::vector<std::string>& columns);
    const Shape& updateShape(const std::string& table, const std::vector<std::string>& setColumns,
                             const std::vector<std::string>& keyColumns, const std::vector<Value>& keyValues);
    // The INSERT that writes a row again with the number the server gave it the first time.
    const Shape& numberedInsertShape(const WriteShape& insert);
    const Shape& remember(WriteShape shape);
    long replay(const KeptWrite& write);

    struct Prepared {
        Handle statement;
        std::vector<std::optional<ColumnType>> types;  // one per marker
    };
    Prepared& prepare(const WriteShape& shape);
    // Executes with `values`; the count of rows changed. With `returned`, the first column of the
    // statement's first result row is read into it (INSERT … RETURNING).
    SQLLEN run(Prepared& prepared, const std::vector<Value>& values, std::optional<Value>* returned);
    const std::map<std::string, ColumnType>& columnTypes(const std::string& table);
    std::string searchPattern(const std::string& name) const;
    // The table's auto-increment column as the driver reports it for a "SELECT *"; "" when none.
    const std::string& autoIncrementColumn(const std::string& table);
    Value singleValue(const std::string& sql);

    std::shared_ptr<const Link> link_;
    WriteGroup group_;
    ParameterBinder binder_;
    std::map<std::string, Prepared> prepared_;
    std::map<std::string, Shape> shapes_;
    std::map<std::string, std::map<std::string, ColumnType>> columnTypes_;
    std::map<std::string, std::string> autoIncrementColumns_;
    // The number the server gave the last inserted row: read back with the INSERT on PostgreSQL
    // (RETURNING), asked for afterwards elsewhere (askForLastNumber_ says whether there is one).
    std::optional<Value> lastNumber_;
    bool askForLastNumber_ = false;
};

}  // namespace dbaccess::odbc
