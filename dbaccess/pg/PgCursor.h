// A forward-only stream over one query's rows on a libpq connection. The query is described
// before it runs (names, types, and the table and column each field comes from, looked up in the
// catalogue with whether the column is numbered by the server), then sent with its parameters as
// text and read in single-row mode, so memory stays flat however large the table. Should another
// statement need the connection while rows are left, the rest is read into memory first and the
// cursor goes on from there (PgConnection.h). A cursor dropped half read cancels its query.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/pg/PgConnection.h"
#include "dbaccess/pg/PgValues.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dbaccess::pg {

class PgCursor : public Cursor {
public:
    // The query has been sent and put in single-row mode (`streaming`), or has run to its end
    // already without rows (a command).
    PgCursor(std::shared_ptr<PgConnection> conn, std::vector<ColumnInfo> columns, std::vector<ColumnKind> kinds,
             bool streaming);
    ~PgCursor() override;

    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool next(std::vector<Value>& row) override;

private:
    // Takes the next result off the connection: true with a row in `row`, false at the end;
    // throws the query's failure.
    bool readRow(std::vector<Value>& row);
    void finishStream();
    void drainAside();

    std::shared_ptr<PgConnection> conn_;
    std::vector<ColumnInfo> columns_;
    std::vector<ColumnKind> kinds_;
    bool streaming_;
    std::deque<std::vector<Value>> aside_;  // rows read ahead for another statement's sake
    std::optional<Error> asideFailure_;     // the failure met while reading them
};

}  // namespace dbaccess::pg
