// The boundary between the ADO-like objects (Connection, Recordset, Fields) and the real database
// engines below them. An engine opens a `Session` on one database; a session streams rows through
// `Cursor`s, reports its catalogue, quotes names for its own SQL, translates the few SQL forms that
// differ between engines, and writes rows by table and column name with values bound as
// parameters. Every failure an engine reports is thrown as an `Error` whose providerErrors() hold
// the engine's diagnostic records (see Error.h); the layer above copies them into the
// connection's `Errors`.
//
// Writes are grouped into transactions by the session itself: it begins one at the first write,
// commits at least every second and whenever `commit()` is called (before a recordset or the
// session closes, before any dialog, at cancel and at program end). A statement that fails inside a
// group loses none of the group's other rows, and its failure is thrown from the call that wrote
// it, exactly as if the row had been written alone.
#pragma once

#include "dbaccess/Error.h"
#include "dbaccess/GroupClock.h"
#include "dbaccess/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbaccess {

// What a session is opened from: the texts of a DataLink.
struct ConnectSettings {
    std::string provider;  // one of the provider names of DataLink (Access engine) or the SQL one
    std::string
        server;  // "" SQLite file; "postgresql://…" libpq URI; "DSN=…"/"Driver=…" ODBC string; else a SQL Server name
    std::string database;  // database name, or file path for SQLite and Access
    std::string user;
    std::string password;     // a secret: never part of an error text, a log or a message
    bool accessMode = false;  // the session opens an Access file (ConnectFile)
};

// Provider names, the same on every session.
inline constexpr std::string_view kJet35Provider = "Access.Jet.3.5";
inline constexpr std::string_view kJet40Provider = "Access.Jet.4.0";
inline constexpr std::string_view kSqlProvider = "SqlServer.ODBC";

struct ColumnInfo {
    std::string name;        // as the engine reports it
    std::string baseTable;   // the table the column comes from, in the engine's spelling; "" if unknown
    std::string baseColumn;  // its name in that table; "" if unknown
    // true for an auto-increment column, false for an ordinary one, nullopt when the engine cannot
    // tell (the "isautoincrement" property then reads as null).
    std::optional<bool> autoIncrement;
};

// Rows handed to Session::insertBatch: row after row, one value per column, each cell pointing at
// a value that stays put during the call (the values stay where the caller read them).
struct RowBatch {
    std::size_t columns = 0;
    std::vector<const Value*> cells;
    std::size_t rows() const { return columns == 0 ? 0 : cells.size() / columns; }
    const Value& at(std::size_t row, std::size_t column) const { return *cells[row * columns + column]; }
};

// A forward-only stream of rows. Rows are produced one at a time; a cursor never needs to hold
// the whole result in memory.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual const std::vector<ColumnInfo>& columns() const = 0;
    // Fills `row` (resized to columns().size()) with the next row; false once the rows are over.
    virtual bool next(std::vector<Value>& row) = 0;
    // Columns of the source that the rows leave out because the engine cannot give their values,
    // each as "name (reason)" for the operator's account of the table.
    virtual std::vector<std::string> leftOutColumns() const { return {}; }
};

class Session {
public:
    virtual ~Session() = default;

    // The catalogue: one row per object, columns TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,
    // TABLE_TYPE ("TABLE", "VIEW", "SYSTEM TABLE", … as the engine reports them).
    virtual std::unique_ptr<Cursor> tables() = 0;

    // The rows of tables() whose TABLE_NAME may equal `name` without regard to case, in tables()'s
    // order: at least every row that equalsNoCase(TABLE_NAME, name) keeps, perhaps a few more (see
    // CatalogueNamePattern.h), never a row tables() lacks. The caller compares each row itself. By
    // default the whole catalogue; an engine whose catalogue can be asked by a pattern asks it, so
    // one lookup does not grow with the number of tables.
    virtual std::unique_ptr<Cursor> tablesPossiblyNamed(const std::string& name) {
        (void)name;
        return tables();
    }

    // Runs a SELECT that has already gone through translateSql, with `params` bound to its '?'
    // markers in order.
    virtual std::unique_ptr<Cursor> query(const std::string& sql, const std::vector<Value>& params) = 0;

    // The identifier quoted for this engine's SQL ("x" → [x] or "x"), embedded quote characters doubled.
    virtual std::string quoteIdentifier(std::string_view name) const = 0;

    // Rewrites the program's fixed SQL forms into this engine's dialect: "SELECT TOP n …" for
    // engines that write "LIMIT n", ODBC date escapes {d 'yyyy-mm-dd'} where the engine lacks
    // them. A bare table name (no SELECT) comes back as a full SELECT of that table.
    virtual std::string translateSql(const std::string& sql) const = 0;

    // How many rows the SELECT `translatedSql` (already through translateSql) gives, when the engine
    // can tell in a moment: an exact count cut off after a short time, or the catalogue's estimate.
    // nullopt when it cannot. Only a progress display uses it, so it never throws and never leaves
    // a trace (an error record, a broken state) behind.
    virtual std::optional<long long> countRows(const std::string& translatedSql) {
        (void)translatedSql;
        return std::nullopt;
    }

    // A hint that the next read will be of `table` (the transfer names its next table before it
    // commits the last one): an engine whose reads wait on a reader of its own may ask that reader
    // now, so that it works while the program commits. The read itself is asked as ever later,
    // and gets exactly what it would have got, failures included, where it would have got them;
    // a hint never read is ended by the next request of another kind or table, or by
    // dropReadAhead. Never fails. By default nothing.
    virtual void readAhead(const std::string& table) noexcept { (void)table; }
    // Ends what readAhead asked, unread (the run that hinted ended before it reached that table).
    virtual void dropReadAhead() noexcept {}

    // The primary-key columns of `table` in key order; empty when it has none.
    virtual std::vector<std::string> primaryKey(const std::string& table) = 0;

    // INSERT INTO table (columns…) VALUES (?…). Prepared once per distinct column list.
    virtual void insertRow(const std::string& table, const std::vector<std::string>& columns,
                           const std::vector<Value>& values) = 0;

    // insertRow for a caller that writes row after row with one column list. `listId` (from
    // newInsertListId) stands for the pair of `table` and `columns`: a caller passes the same id
    // again only with the same table and columns, so an engine may recognise its prepared statement
    // by the id instead of comparing every name. By default it is insertRow.
    virtual void insertListedRow(const std::string& table, const std::vector<std::string>& columns,
                                 std::uint64_t listId, const std::vector<Value>& values) {
        (void)listId;
        insertRow(table, columns, values);
    }

    // insertListedRow, except that a row refused as a duplicate key is answered rather than
    // thrown: false, with the failure's diagnostic records in `duplicate`, everything else as
    // after that failure thrown (the write group stands as the thrown failure would leave it).
    // A copy that meets a duplicate at every row (a table copied again) then tests for it instead
    // of unwinding an exception per row. Every other failure is thrown as by insertListedRow. By
    // default the duplicate is caught from insertListedRow; an engine whose refusals need no
    // exception at all answers them itself.
    virtual bool insertListedRowUnlessDuplicate(const std::string& table, const std::vector<std::string>& columns,
                                                std::uint64_t listId, const std::vector<Value>& values,
                                                std::vector<ProviderError>& duplicate);

    // How many rows of `columns` values one insertBatch may carry; 0 when the engine takes no
    // batches (the caller then writes row by row). `table` lets an engine refuse batches for a
    // table whose writes must stay one row per statement.
    virtual std::size_t batchCapacity(const std::string& table, std::size_t columns) {
        (void)table;
        (void)columns;
        return 0;
    }

    // Inserts the rows of `batch` into `table`, all of them or none: true when every row was
    // written; false when the batch failed, the destination and the session's write group being
    // then exactly as before the batch. The failure itself is not reported: the caller writes the
    // same rows one by one and meets it there, from the row that causes it. `listId` names the
    // pair of `table` and `columns` as for insertListedRow. After a batch, lastInsertedAutoIncrement
    // tells the number of its last row.
    virtual bool insertBatch(const std::string& table, const std::vector<std::string>& columns, std::uint64_t listId,
                             const RowBatch& batch) {
        (void)table;
        (void)columns;
        (void)listId;
        (void)batch;
        return false;
    }

    // Whether insertBatchSkippingDuplicates can write `table`'s batches: a row that one of the
    // table's unique keys already holds is then skipped inside the statement exactly as that row,
    // written alone, would fail as a duplicate key and nothing else. False by default, and false
    // when the engine cannot tell; it leaves no error behind.
    virtual bool skipsDuplicatesInBatch(const std::string& table) {
        (void)table;
        return false;
    }

    // insertBatch, where a row that a unique key already holds (in the table, or in an earlier row
    // of the batch) is skipped and written nowhere instead of failing the batch; `skipped` gets
    // one flag a row (1: skipped). Any other failure fails the batch as in insertBatch. False too
    // when the engine cannot tell which rows it skipped: the rows then go one by one. After a
    // batch that wrote rows, lastInsertedAutoIncrement tells the number of the last row written.
    virtual bool insertBatchSkippingDuplicates(const std::string& table, const std::vector<std::string>& columns,
                                               std::uint64_t listId, const RowBatch& batch,
                                               std::vector<char>& skipped) {
        (void)table;
        (void)columns;
        (void)listId;
        (void)batch;
        (void)skipped;
        return false;
    }

    // Whether writeBatchUpdatingFound can write `table`'s batches, `keyColumn` being the column a row
    // is found by: the table's only unique key is on exactly that column and compares as a query
    // "WHERE keyColumn = ?" compares, and nothing (a trigger, a foreign key, another unique key)
    // could tell the batch's order of writes from the rows written one by one (FoundRowsBatch.h).
    // False by default and when the engine cannot tell; it leaves no error behind.
    virtual bool updatesFoundRowsInBatch(const std::string& table, const std::string& keyColumn) {
        (void)table;
        (void)keyColumn;
        return false;
    }

    // Writes the rows of `batch`, all of them or none, as the row copy of a table whose duplicates
    // update the existing row would: a row whose value in column `keyColumn` (a place in `columns`)
    // the table holds updates that row with all of its values, every other row is inserted.
    // `updated` gets one flag a row (1: updated). False when the batch failed (the destination and
    // the write group as before it) or the engine cannot write it so; the rows then go one by one.
    virtual bool writeBatchUpdatingFound(const std::string& table, const std::vector<std::string>& columns,
                                         std::uint64_t listId, const RowBatch& batch, std::size_t keyColumn,
                                         std::vector<char>& updated) {
        (void)table;
        (void)columns;
        (void)listId;
        (void)batch;
        (void)keyColumn;
        (void)updated;
        return false;
    }

    // The value the engine gave the auto-increment column of the row insertRow wrote last, when it
    // can tell. The layer keeps it in the recordset's current row, so that a row added a moment ago
    // can be found again by its key and updated.
    virtual std::optional<Value> lastInsertedAutoIncrement() { return std::nullopt; }

    // UPDATE table SET setColumns = ? … WHERE keyColumns = ? …  (a null key value matches IS NULL).
    // Returns the number of rows changed.
    virtual long updateRow(const std::string& table, const std::vector<std::string>& setColumns,
                           const std::vector<Value>& setValues, const std::vector<std::string>& keyColumns,
                           const std::vector<Value>& keyValues) = 0;

    // Whether a statement the engine refuses leaves the open write group as it was, so that
    // writes may stay uncommitted longer at no cost should a later row be refused (SQLite). Where
    // a refusal ends the transaction and the group is written again (PostgreSQL), the fewer
    // writes wait, the less is written again. False by default.
    virtual bool refusalKeepsWriteGroup() const { return false; }

    // Commits the current write group, if any.
    virtual void commit() = 0;

    // The clock the session's write groups tell their age by (the steady clock unless a test gives
    // its own). An engine that does not group writes has nothing to tell.
    virtual void setGroupClock(GroupClock clock) { (void)clock; }

    // True once the engine knows the connection is gone (server stopped, worker died).
    virtual bool broken() const = 0;

    // Whether this session's cursors may fetch on another thread than the one that opened them
    // while other sessions are used on theirs. The caller lends a cursor to one thread at a time
    // and uses nothing else of the session meanwhile; the engine answers whether its library and
    // its own state allow that much. False by default: an engine says yes once it has checked.
    virtual bool readsOnAnotherThread() const { return false; }

    // Whether, with this session as the destination, reading the source's next rows while a batch
    // is written pays (the dialect's measured answer). False by default.
    virtual bool readingWhileWritingPays() const { return false; }
};

// Opens a session for `settings`, choosing the engine: accessMode → the Access engine (the provider
// name decides which file formats open); empty server → SQLite; "postgresql://"/"postgres://" (any
// case) → PostgreSQL on libpq; "DSN="/"Driver=" (any case) → that ODBC string; anything else → a SQL
// Server through ODBC.
std::unique_ptr<Session> openSession(const ConnectSettings& settings);

// Asks every open session to commit its write group. The dialog layer calls it before it shows
// anything modal, so nothing reported as saved waits uncommitted behind a dialog.
void commitAllOpenSessions();

// A new id for insertListedRow, never handed out before in this process (never 0).
std::uint64_t newInsertListId();

// Sessions register themselves while open so that commitAllOpenSessions reaches them.
void registerOpenSession(Session* session);
void unregisterOpenSession(Session* session);

}  // namespace dbaccess
