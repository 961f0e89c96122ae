// The ODBC engine's Session: one connection to any ODBC data source (SQL Server through
// Microsoft's driver or FreeTDS, PostgreSQL through psqlODBC, SQLite through its driver, …).
// Reads stream through OdbcCursor; writes are prepared once per table and column list, take the
// column types from the catalogue for their parameters, and run inside the layer's write group
// (dbaccess/WriteGroup.h), which keeps each written row (its statement and values) so that it can
// write the group again when the server threw the transaction away. An inserted row whose number
// the server gave is kept with that number, so a row written again keeps the number already
// reported for it. This class is ODBC's side of the write-group policy; what differs between
// servers is asked of the dialect. Where a failed statement may have ended the whole transaction
// without the driver noticing (SQL Server), the server is asked after each failure, and before
// COMMIT, how many transactions it holds open; none means the group is written again.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/odbc/OdbcLink.h"
#include "dbaccess/odbc/ParameterBinder.h"
#include "dbaccess/odbc/RowCount.h"
#include "dbaccess/odbc/ServerMadeColumns.h"
#include "dbaccess/odbc/TableFacts.h"
#include "dbaccess/odbc/WriteShape.h"
#include "dbaccess/WriteGroup.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dbaccess::odbc {

class OdbcSession : public Session, private WriteGroupEngine, private ReplayHandler<std::shared_ptr<const WriteShape>> {
public:
    explicit OdbcSession(std::shared_ptr<const Link> link);
    ~OdbcSession() override;

    std::unique_ptr<Cursor> tables() override;
    std::unique_ptr<Cursor> tablesPossiblyNamed(const std::string& name) override;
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
    // Batches are one multi-row INSERT each (OdbcBatchInsert.cpp).
    std::size_t batchCapacity(const std::string& table, std::size_t columns) override;
    bool insertBatch(const std::string& table, const std::vector<std::string>& columns, std::uint64_t listId,
                     const RowBatch& batch) override;
    bool skipsDuplicatesInBatch(const std::string& table) override;
    bool insertBatchSkippingDuplicates(const std::string& table, const std::vector<std::string>& columns,
                                       std::uint64_t listId, const RowBatch& batch,
                                       std::vector<char>& skipped) override;
    void commit() override;
    void setGroupClock(GroupClock clock) override { group_.setClock(std::move(clock)); }
    bool broken() const override;
    // The session's environment, connection and statement handles are its own; the driver
    // manager and the drivers it loads serve separate connections from separate threads.
    bool readsOnAnotherThread() const override { return true; }
    bool readingWhileWritingPays() const override { return dialect().readsWhileWriting(); }

    const Dialect& dialect() const { return link_->dialect(); }
    const Link& link() const { return *link_; }
    // SQLBindParameter calls made for the session's prepared writes so far (tests).
    long writeBindCalls() const;

    // Batches that skip their duplicates find the rows the primary key already holds with one
    // query (DuplicateLookup.cpp) on a server whose dialect row says so (SQL Server). Tests turn it
    // on for a server that would skip them with ON CONFLICT otherwise (PostgreSQL), to run the
    // lookup, its text and its markers, against a live server.
    void lookUpDuplicateKeys(bool on) { lookUpDuplicateKeys_ = on; }

    // How many transactions the server has open, asked after a failed statement and before COMMIT
    // where the dialect knows how to ask (SQL Server). Tests give a scripted answer here, to walk
    // the rescue of a transaction the server ended on a server that cannot say so itself.
    void setTransactionCounter(std::function<long()> counter);

    // A group commits after a second, 20,000 rows or 32 MiB of kept values: a replay after a
    // failure rewrites at most that much.
    static constexpr WriteGroupLimits kGroupLimits{std::chrono::milliseconds{1000}, 20000, 32u << 20};

private:
    // SQLTables over every name, or over the names matching a search pattern.
    std::unique_ptr<Cursor> catalogue(const std::optional<std::string>& namePattern);
    using Shape = std::shared_ptr<const WriteShape>;
    const Shape& insertShape(const std::string& table, const std::vector<std::string>& columns);
    const Shape& updateShape(const std::string& table, const std::vector<std::string>& setColumns,
                             const std::vector<std::string>& keyColumns, const std::vector<Value>& keyValues);
    // The INSERT that writes a row again with the number the server gave it the first time.
    const Shape& numberedInsertShape(const WriteShape& insert);
    const Shape& remember(WriteShape shape);
    // ODBC's side of the write-group policy.
    void beginGroup() override;
    void commitGroup() override;
    void restartGroup() override;
    void abandonGroup() noexcept override;
    bool groupSurvived(const Error& failure) override;
    void checkSoundBeforeCommit() override;
    void afterFailedReadOutsideGroup() noexcept override;
    long rewrite(const std::shared_ptr<const WriteShape>& shape, const std::vector<Value>& values) override;
    void beginBatch() override;
    void endBatch() override;
    void undoBatch() override;

    struct Prepared {
        Handle statement;
        std::vector<std::optional<ColumnType>> types;  // one per marker
        ParameterBinder binder;                        // its markers, bound once
    };
    Prepared& prepare(const WriteShape& shape);
    // Executes with `values`; the count of rows changed. With `returned`, the first column of the
    // statement's first result row is read into it (INSERT … RETURNING).
    SQLLEN run(Prepared& prepared, const std::vector<Value>& values, std::optional<Value>* returned);
    SQLLEN runBound(SQLHSTMT statement, std::optional<Value>* returned);
    // Fetches the next row of the statement's result and reads its first column as the number the
    // server gave a row (null when it gave none); false when no row is left.
    bool fetchNumber(SQLHSTMT statement, Value& number);
    const std::map<std::string, ColumnType>& columnTypes(const std::string& table);
    // For a query's markers compared with a column of its table: that column's type (SQL Server).
    std::vector<std::optional<ColumnType>> markerTypes(const std::string& sql, const std::vector<Value>& params);
    std::string searchPattern(const std::string& name) const;
    std::vector<std::string> quotedAll(const std::vector<std::string>& names) const;
    // The table's auto-increment column as the driver reports it for a "SELECT *"; "" when none.
    const std::string& autoIncrementColumn(const std::string& table);
    Value singleValue(const std::string& sql, const std::vector<Value>& params = {});
    // The schema the table's bare name reaches, where the server can say (SQL Server); else "".
    const std::string& schemaOf(const std::string& table);
    // The table's columns the server makes itself (SQL Server's computed and rowversion columns).
    const ColumnSet& serverMadeColumns(const std::string& table);
    // The multi-row INSERT of `rows` rows for the single-row `insert`.
    const Shape& multiRowInsertShape(const WriteShape& insert, std::size_t rows, sql::OnDuplicate onDuplicate);
    bool looksUpDuplicateKeys() const { return lookUpDuplicateKeys_ || dialect().looksUpDuplicateKeys(); }
    bool lookUpDuplicateKeys_ = false;
    // The query that finds which of `rows` rows the table's primary key `keys` already holds.
    const Shape& duplicateLookupShape(const std::string& table, const std::vector<std::string>& keys, std::size_t rows);
    // insertBatchSkippingDuplicates where the duplicates are looked up.
    bool writeBatchLookingUpDuplicates(const std::string& table, const std::vector<std::string>& columns,
                                       const RowBatch& batch, std::vector<char>& skipped);
    std::vector<Value> lookupValues_;
    std::vector<Value> foundRows_;
    // insertBatch, and with `skipped` insertBatchSkippingDuplicates.
    bool writeBatch(const std::string& table, const std::vector<std::string>& columns, const RowBatch& batch,
                    std::vector<char>* skipped);
    // Binds `values` to a prepared statement, executes it and hands the statement and SQLExecute's
    // answer to `read`, which reads what the statement gives back; the cursor is closed whichever
    // way `read` ends. Defined where the batches use it.
    template <class Read>
    auto executeAndRead(Prepared& prepared, const std::vector<Value>& values, Read&& read);
    // Executes a prepared statement with `values`; `numbers` gets every row's first column when
    // the statement gives rows back (INSERT … RETURNING). Returns the rows changed.
    SQLLEN runReturningAll(Prepared& prepared, const std::vector<Value>& values, std::vector<Value>* numbers);
    // The primary key a batch skipping duplicates tells its written rows by: none when the table
    // has none or the server cannot tell (asked once per table).
    const TableFacts::WrittenRowKey& writtenRowKey(const std::string& table);
    // The same for a batch of `columns`: none when the batch leaves a key column to its default.
    const TableFacts::WrittenRowKey& writtenRowKeyFor(const std::string& table,
                                                      const std::vector<std::string>& columns);
    // batchCapacity before the room a batch skipping duplicates needs for its key values.
    std::size_t plainBatchCapacity(const std::string& table, std::size_t columns);
    // The multi-row INSERT skipping duplicates that tells which rows it wrote (`keys` non-empty).
    const Shape& multiRowInsertTellingWrittenShape(const WriteShape& insert, std::size_t rows,
                                                   const TableFacts::WrittenRowKey& key);
    // Executes it: the rows written, each row's fate in `skipped` (sized to the batch); -1 when the
    // keys written name other rows of the batch too, and the fates cannot be told.
    long runTellingWritten(Prepared& prepared, const std::vector<Value>& values, std::vector<char>& skipped);
    // Whether the table's writes may be batched at all (asked once per table).
    bool batchableTable(const std::string& table);
    // Whether a row the server numbered in `table` can be written again with its number, where that
    // takes a permission (asked once per table). When it cannot, each such row is committed on its
    // own, so that no replay ever needs to write it again.
    bool numbersRewritable(const std::string& table);
    std::map<std::string, bool> numbersRewritable_;
    std::vector<Value> batchValues_;
    std::vector<Value> batchNumbers_;

    std::shared_ptr<const Link> link_;
    WriteGroup group_;
    std::map<ShapeKey, Prepared> prepared_;
    std::map<ShapeKey, Shape> shapes_;
    TableFactsCache tables_;
    // The number the server gave the last inserted row: read back with the INSERT on PostgreSQL
    // (RETURNING), asked for afterwards elsewhere (askForLastNumber_ says whether there is one).
    std::optional<Value> lastNumber_;
    bool askForLastNumber_ = false;
    std::function<long()> transactionCounter_;
    long retiredBindCalls_ = 0;
    bool roundsLikeSqlServer() const;
    // The last answer about open transactions was "none": the server ended the group's transaction.
    bool transactionEndedByServer_ = false;
    std::optional<long> openTransactions();
};

}  // namespace dbaccess::odbc
