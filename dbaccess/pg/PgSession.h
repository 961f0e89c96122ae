// The PostgreSQL engine's Session on libpq. Reads stream through PgCursor; every write is a named
// prepared statement (prepared once per table and column list, its values sent as text) run inside
// the layer's write group (dbaccess/WriteGroup.h), which keeps each written row so that the group
// can be written again after PostgreSQL spoils the transaction on a failed statement. A row the
// server numbered comes back with its number (RETURNING) and is kept with it, so a row written again
// keeps the number already reported for it.
//
// Batches are COPY … FROM STDIN (PgCopyBatch.cpp; under "Ignorar Datos Duplicados" only the rows
// whose primary key the table does not hold yet (PgKnownKeys.cpp), or all of them through a
// temporary table and INSERT … ON CONFLICT DO NOTHING), each inside the savepoint the write group
// asks for. Savepoints cost a round trip each, so the one around a batch is kept until the next batch
// begins, which releases it and marks the next in one round trip ("RELEASE SAVEPOINT …; SAVEPOINT
// …"); COMMIT releases the last. A failed batch goes back to it (ROLLBACK TO SAVEPOINT), which also
// mends the transaction the failure spoiled, and its rows go through the row copy one by one.
//
// What the group needs to know about the transaction libpq tells without a round trip: the
// transaction status the server reports after every statement (in error, idle, in a transaction).
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/FoundRowsBatch.h"
#include "dbaccess/WriteGroup.h"
#include "dbaccess/pg/PgConnection.h"
#include "dbaccess/pg/PgValueFit.h"
#include "dbaccess/pg/PgValues.h"
#include "dbaccess/sql/Dialect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dbaccess::pg {

// The program's '?' markers as PostgreSQL's $1, $2, …, outside literals, quoted names and comments.
std::string numberedMarkers(const std::string& sql, const sql::Dialect& dialect);

class PgSession : public Session, private WriteGroupEngine {
public:
    explicit PgSession(std::shared_ptr<PgConnection> conn);
    ~PgSession() override;

    std::unique_ptr<Cursor> tables() override;
    // By the catalogue's index on names (CatalogueNamePrefixes.h), so a lookup does not grow with
    // the number of tables.
    std::unique_ptr<Cursor> tablesPossiblyNamed(const std::string& name) override;
    std::unique_ptr<Cursor> query(const std::string& sql, const std::vector<Value>& params) override;
    std::string quoteIdentifier(std::string_view name) const override { return dialect_.quoteIdentifier(name); }
    std::string translateSql(const std::string& sql) const override { return dialect_.translateSql(sql); }
    std::optional<long long> countRows(const std::string& translatedSql) override;
    std::vector<std::string> primaryKey(const std::string& table) override;
    void insertRow(const std::string& table, const std::vector<std::string>& columns,
                   const std::vector<Value>& values) override;
    void insertListedRow(const std::string& table, const std::vector<std::string>& columns, std::uint64_t listId,
                         const std::vector<Value>& values) override;
    std::size_t batchCapacity(const std::string& table, std::size_t columns) override;
    bool insertBatch(const std::string& table, const std::vector<std::string>& columns, std::uint64_t listId,
                     const RowBatch& batch) override;
    bool skipsDuplicatesInBatch(const std::string& table) override;
    bool insertBatchSkippingDuplicates(const std::string& table, const std::vector<std::string>& columns,
                                       std::uint64_t listId, const RowBatch& batch,
                                       std::vector<char>& skipped) override;
    // The accounts' daily update in batches (PgFoundRows.cpp).
    bool updatesFoundRowsInBatch(const std::string& table, const std::string& keyColumn) override;
    bool writeBatchUpdatingFound(const std::string& table, const std::vector<std::string>& columns,
                                 std::uint64_t listId, const RowBatch& batch, std::size_t keyColumn,
                                 std::vector<char>& updated) override;
    std::optional<Value> lastInsertedAutoIncrement() override { return lastNumber_; }
    long updateRow(const std::string& table, const std::vector<std::string>& setColumns,
                   const std::vector<Value>& setValues, const std::vector<std::string>& keyColumns,
                   const std::vector<Value>& keyValues) override;
    void commit() override { group_.commit(); }
    bool broken() const override { return group_.broken() || conn_->lost(); }
    // A PGconn of the session's own; libpq allows one per thread when built thread-safe.
    bool readsOnAnotherThread() const override { return PQisthreadsafe() == 1; }
    bool readingWhileWritingPays() const override { return dialect_.readsWhileWriting(); }

    const sql::Dialect& dialect() const { return dialect_; }
    PgConnection& connection() { return *conn_; }
    void setGroupClock(GroupClock clock) override { group_.setClock(std::move(clock)); }

    // A group commits after a second, 20,000 rows or 32 MiB of kept values, as on every engine.
    static constexpr WriteGroupLimits kGroupLimits{std::chrono::milliseconds{1000}, 20000, 32u << 20};

private:
    // One prepared INSERT or UPDATE of the session.
    struct Statement {
        std::string name;  // the server's name for it
        std::string sql;
        std::string table;
        std::vector<std::string> insertColumns;
        bool returning = false;    // INSERT … RETURNING the numbered column
        std::string numbered;      // that column
        bool numberGiven = false;  // the INSERT writes that column itself
    };
    using StatementPtr = std::shared_ptr<const Statement>;
    // Writes a kept statement again when the write group replays its rows.
    struct Replayer final : ReplayHandler<StatementPtr> {
        explicit Replayer(PgSession& session) : session(session) {}
        long rewrite(const StatementPtr& statement, const std::vector<Value>& values) override;
        PgSession& session;
    } replayer_{*this};

    // What the catalogue says about a table the session writes.
    struct TableFacts {
        std::string numbered;                 // the column the server numbers ("" none)
        std::vector<std::string> serverMade;  // generated columns, never given a value
        bool copyable = false;                // COPY behaves as its rows written one by one
    };
    const TableFacts& factsOf(const std::string& table);
    // A batch as COPY; with `skipped`, through a temporary table and ON CONFLICT DO NOTHING.
    bool copyBatch(const std::string& table, const std::vector<std::string>& columns, const RowBatch& batch,
                   std::vector<char>* skipped);

    // What a batch that looks its keys up first (PgKnownKeys.cpp) needs of the table's columns.
    struct LookupColumn {
        std::string name;
        // The type by its own name, for the lookup's array: its SQL spelling ("character") would
        // carry a length of its own (one character) and cut every key to it.
        std::string typeName;
        ColumnType type;
        bool hasDefault = false;
        bool ownCollation = false;  // a collation other than the database's
    };
    struct KeyLookupFacts {
        bool allowed = false;  // the table as a whole admits the lookup
        std::vector<LookupColumn> columns;
    };
    const KeyLookupFacts& keyLookupFacts(const std::string& table);
    // Writes a batch whose rows the table's primary key already holds by leaving them out: one
    // query finds them, one COPY writes the rest. False, with nothing written, where that could
    // differ from the row copy (the batch then goes the staging way).
    bool writeOnlyUnknownKeys(const std::string& table, const std::vector<std::string>& columns, const RowBatch& batch,
                              std::vector<char>& skipped);
    // The staging way: COPY into a temporary table, then INSERT … ON CONFLICT DO NOTHING.
    void writeThroughStaging(const std::string& table, const std::vector<std::string>& columns,
                             const std::vector<std::string>& key, const RowBatch& batch, std::vector<char>& skipped);
    // One COPY of the batch's rows (those `leaveOut` does not mark, every row without it) into `target`,
    // checked by the server's count; with `place`, each line starts with the row's place.
    void copyRows(const std::string& target, const RowBatch& batch, const std::vector<char>* leaveOut, bool place);

    // The primary key by which a batch's written rows are matched with its places: the table's
    // primary-key columns when the batch gives every one of them, else none (asked once per table).
    const std::vector<std::string>& fateKey(const std::string& table, const std::vector<std::string>& columns);

    const StatementPtr& insertStatement(const std::string& table, const std::vector<std::string>& columns);
    const StatementPtr& numberedInsertStatement(const Statement& insert);
    const StatementPtr& updateStatement(const std::string& table, const std::vector<std::string>& setColumns,
                                        const std::vector<std::string>& keyColumns,
                                        const std::vector<Value>& keyValues);
    const StatementPtr& remember(std::string key, Statement statement);
    // Executes a prepared statement (preparing it first if needed); the rows it changed. With
    // `returned`, the first column of its first row.
    long run(const Statement& statement, const std::vector<Value>& values, std::optional<Value>* returned);
    void writeRow(const StatementPtr& statement, const std::vector<Value>& values);

    // The found-rows batch's side (FoundRowsBatch.h): one lookup query, one UPDATE … FROM (VALUES …)
    // within the server's limit on parameters, one COPY of the rest; each row kept for a replay as
    // the single-row statement that writes it.
    struct FoundRows final : FoundRowsEngine {
        explicit FoundRows(PgSession& session) : session(session) {}
        bool allOrNothing(const std::function<void()>& work) override { return session.group_.writeAllOrNothing(work); }
        void findRows(const std::string& table, const std::vector<std::string>& columns, const RowBatch& batch,
                      std::size_t keyColumn, std::vector<char>& found) override;
        long updateRows(const std::string& table, const std::vector<std::string>& columns, const RowBatch& batch,
                        std::size_t keyColumn, const std::vector<std::size_t>& rows) override;
        bool updateFindsRows() const override { return true; }
        long updateFindingRows(const std::string& table, const std::vector<std::string>& columns, const RowBatch& batch,
                               std::size_t keyColumn, std::vector<char>& found) override;
        void insertRows(const std::string& table, const std::vector<std::string>& columns, std::uint64_t listId,
                        const RowBatch& rows) override;
        PgSession& session;
    } foundRows_{*this};
    // The type each of `columns` is cast to in a found-rows batch: its own type without a length or
    // precision, which the assignment applies as the row copy's does.
    std::vector<std::string> foundRowsCasts(const std::string& table, const std::vector<std::string>& columns);
    // Runs `sql` ('?' markers) with `values`; answers the result.
    Result executeValues(const std::string& sql, const std::vector<const Value*>& values, ExecStatusType expected);
    std::map<std::pair<std::string, std::string>, bool> updatesFound_;
    std::map<std::string, std::map<std::string, std::string>> columnCasts_;  // per table: column → type

    // The write group's hooks.
    void beginGroup() override;
    void commitGroup() override;
    void restartGroup() override;
    void abandonGroup() noexcept override;
    bool groupSurvived(const Error& failure) override;
    void checkSoundBeforeCommit() override;
    void beginBatch() override;
    void endBatch() override;
    void undoBatch() override;

    // Column info for a described statement's fields (base table and column, numbered or not).
    std::vector<ColumnInfo> describe(const PGresult* description, std::vector<ColumnKind>& kinds);
    struct RelationColumns {
        std::string table;
        std::map<int, std::pair<std::string, bool>> columns;  // attnum → name, numbered by the server
    };
    const RelationColumns& relationColumns(Oid relation);

    std::shared_ptr<PgConnection> conn_;
    sql::Dialect dialect_;
    WriteGroup group_;
    std::map<std::string, StatementPtr> statements_;
    std::map<std::string, bool> preparedNames_;
    std::map<std::string, TableFacts> facts_;
    std::map<std::string, bool> skipsDuplicates_;                  // per table: batches may skip their own duplicates
    std::map<std::string, std::vector<std::string>> primaryKeys_;  // per table, asked once
    std::map<Oid, RelationColumns> relations_;
    std::map<std::string, KeyLookupFacts> keyLookups_;
    std::uint64_t lastListId_ = 0;
    StatementPtr lastListStatement_;
    std::optional<Value> lastNumber_;
    int nextStatement_ = 0;
    bool savepointHeld_ = false;  // the batch savepoint is marked and not yet released
    // Reused buffers for a row's parameters and a batch's COPY text.
    std::vector<std::string> texts_;
    std::vector<const char*> pointers_;
    std::string copyText_;
    std::string scratch_;
};

}  // namespace dbaccess::pg
