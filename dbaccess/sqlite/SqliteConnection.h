// The libsqlite3 handle of one session and the write group on it. Cursors share it with the
// session, so a cursor that outlives its session still reads from a valid handle.
//
// Writes are grouped by the layer's one write-group policy (dbaccess/WriteGroup.h); this class is
// SQLite's side of it. SQLite undoes only the failing statement on a constraint violation, but
// some failures (a trigger's RAISE(ROLLBACK), an ON CONFLICT ROLLBACK clause, I/O trouble) roll
// back the whole transaction, which SQLite shows by being back in autocommit mode: that is when
// the policy writes the group again. SQLite ends a transaction by itself only for the schema's own
// doing (a trigger's RAISE(ROLLBACK), an ON CONFLICT ROLLBACK clause) or for a failure of the disk or
// of memory (SQLITE_IOERR; SQLITE_FULL and SQLITE_NOMEM where it cannot undo just the statement).
// A batch's values, the bulk of a copy, are kept for that replay only where the schema can do it;
// elsewhere a group that such a failure ends is reported lost with all its rows.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/Error.h"
#include "dbaccess/Value.h"
#include "dbaccess/WriteGroup.h"
#include "dbaccess/sqlite/SqliteValues.h"

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dbaccess::sqlite {

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

class SqliteConnection : private WriteGroupEngine, private ReplayHandler<sqlite3_stmt*> {
public:
    // A group commits after a second, 100,000 writes or 32 MiB of kept values.
    static constexpr WriteGroupLimits kGroupLimits{std::chrono::milliseconds{1000}, 100000, 32u << 20};

    SqliteConnection(sqlite3* db, std::string path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* db() const { return db_; }
    const std::string& path() const { return path_; }

    // SQLite's diagnostic for result code `rc`, in the layer's numbering (SqliteDialect).
    ProviderError record(int rc) const;
    Error failure(int rc) const { return providerFailure({record(rc)}); }

    Statement prepare(const std::string& sql) const;
    // A reading statement whose result columns its text fixes whatever the schema holds (the
    // catalogue's), kept between uses rather than prepared for every lookup: the kept one when no
    // cursor holds it, else a new one. Its rows are read afresh at every use, and SQLite prepares it
    // again by itself when the schema changed (sqlite3_prepare_v2), so a reused statement answers
    // as a new one would. Never for a statement whose columns follow a table's ("SELECT *"): their
    // names and count are read before the first step, from the statement as last prepared.
    Statement takeKeptQuery(const std::string& sql);
    // Takes back a statement of takeKeptQuery once its cursor is done with it: reset, so that it
    // holds no read lock that would keep other connections from writing, and its values unbound,
    // since they belonged to the cursor.
    void keepQuery(const std::string& sql, Statement stmt) noexcept;
    // A write statement, prepared on first use and kept for the session's life.
    sqlite3_stmt* cachedStatement(const std::string& sql);

    // Runs a write with `first` then `second` bound to its markers; returns the rows changed.
    // `numericFirst` marks the markers of `first` that fill numeric-affinity columns (may be null).
    long write(sqlite3_stmt* stmt, const std::vector<Value>& first, const std::vector<Value>& second,
               const std::vector<char>* numericFirst = nullptr);
    // write() for a single row, except that a duplicate key inside the open group is answered
    // (false, its record in `duplicate`) rather than thrown: SQLite undoes only the refused
    // statement, so the group stands as after the thrown failure. Anything else is thrown.
    bool writeUnlessDuplicate(sqlite3_stmt* stmt, const std::vector<Value>& values, const std::vector<char>* numeric,
                              ProviderError& duplicate);
    // The statements a batch is written with: `single` writes one row per execution; `multi`, when
    // there is one, writes `multiRows` rows per execution (a multi-row INSERT of the same columns),
    // so SQLite starts and ends one statement for that many rows.
    struct BatchStatements {
        sqlite3_stmt* single = nullptr;
        sqlite3_stmt* multi = nullptr;
        std::size_t multiRows = 0;
    };
    // Writes every row of `batch` all or nothing: as many rows as fit go `multiRows` at a time
    // through `multi`, the rest one at a time through `single`. False when the batch failed and the
    // group is as it was before it (WriteGroup::writeAllOrNothing).
    bool writeBatch(const BatchStatements& statements, const RowBatch& batch, const std::vector<char>* numeric);
    // writeBatch's rows written inside an all-or-nothing already under way (allOrNothing); throws
    // the first failure.
    void writeBatchRows(const BatchStatements& statements, const RowBatch& batch, const std::vector<char>* numeric);
    // Runs `work` inside the open group all or nothing (WriteGroup::writeAllOrNothing).
    bool allOrNothing(const std::function<void()>& work) { return group_.writeAllOrNothing(work); }
    // Binds `count` cells to `stmt` from marker 1, none as numeric, and runs it: true when it gave
    // a row. Throws its failure.
    bool stepCells(sqlite3_stmt* stmt, const Value* const* cells, std::size_t count);
    // Counts `rows` writes of the all-or-nothing under way that keep no values for a replay:
    // allowed only where the schema cannot end the transaction by itself, else it throws (the
    // batch then fails and its rows go one by one).
    void countWritesWithoutValues(std::size_t rows);
    int changes() const { return sqlite3_changes(db_); }
    // writeBatch one row at a time through `stmt`, which may skip a row (it changed nothing): the
    // row is flagged in `skipped` and not kept for a replay, as nothing of it was written. One
    // statement a row, because only a statement a row tells which rows it skipped.
    bool writeBatchSkipping(sqlite3_stmt* stmt, const RowBatch& batch, const std::vector<char>* numeric,
                            std::vector<char>& skipped);
    void commit();
    // Commits an open group that has reached its age; cheap enough to call per row read.
    void commitIfDue();
    void setGroupClock(GroupClock clock) { group_.setClock(std::move(clock)); }

    bool broken() const { return broken_ || group_.broken(); }

private:
    int run(sqlite3_stmt* stmt, const std::vector<Value>& first, const std::vector<Value>& second,
            ProviderError* failed, const std::vector<char>* numericFirst = nullptr);
    void exec(const char* sql);
    // Whether the schema can make SQLite end the open transaction by itself: a trigger (its
    // RAISE(ROLLBACK), or one fired by a REPLACE or a foreign key's action) or an ON CONFLICT
    // ROLLBACK clause anywhere in the database. Otherwise only a failure of the disk or of memory
    // (SQLITE_IOERR, SQLITE_FULL, SQLITE_NOMEM) ends it. Asked again only when the schema changed.
    bool schemaMayEndTransaction();
    // Binds `count` cells to `stmt` from marker 1, `numeric` telling the numeric-affinity markers
    // of each row of `columns` values, and runs it; throws its failure.
    void runCells(sqlite3_stmt* stmt, const Value* const* cells, std::size_t count, std::size_t columns,
                  const std::vector<char>* numeric);

    // SQLite's side of the write-group policy.
    void beginGroup() override;
    void confirmGroupOpen() override;
    void commitGroup() override;
    void restartGroup() override;
    void abandonGroup() noexcept override;
    bool groupSurvived(const Error& failure) override;
    long rewrite(sqlite3_stmt* const& statement, const std::vector<Value>& values) override;
    void beginBatch() override;
    void endBatch() override;
    void undoBatch() override;

    sqlite3* db_;
    std::string path_;
    std::unordered_map<std::string, Statement> statements_;
    std::unordered_map<std::string, Statement> keptQueries_;  // takeKeptQuery's statements not in use
    std::vector<DateText> dateTexts_;                         // the texts of the dates bound by run, one per marker
    WriteGroup group_{*this, kGroupLimits};
    mutable bool broken_ = false;
    std::optional<long long> schemaVersion_;  // the schema schemaMayEnd_ was found for
    bool schemaMayEnd_ = true;
};

}  // namespace dbaccess::sqlite
