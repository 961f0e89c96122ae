#include "dbaccess/sqlite/SqliteConnection.h"

#include "dbaccess/sqlite/SqliteDialect.h"
#include "dbaccess/sqlite/SqliteValues.h"

#include <cstring>
#include <optional>

namespace dbaccess::sqlite {

namespace {
constexpr const char* kSource = "SQLite";
}  // namespace

SqliteConnection::SqliteConnection(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

SqliteConnection::~SqliteConnection() {
    statements_.clear();
    keptQueries_.clear();
    sqlite3_close_v2(db_);
}

ProviderError SqliteConnection::record(int rc) const {
    ProviderError e;
    e.source = kSource;
    const char* message = sqlite3_errmsg(db_);
    e.description = message && *message ? message : sqlite3_errstr(rc);
    e.nativeError = nativeNumberOf(rc);
    const int primary = rc & 0xff;
    // The standard states for a full disk and a read-only database, so that the layer above can
    // tell them from a refusal of the row as it does for a server's.
    e.sqlState = primary == SQLITE_CONSTRAINT ? "23000"
                 : primary == SQLITE_FULL     ? "53100"
                 : primary == SQLITE_READONLY ? "25006"
                                              : "HY000";
    if (primary == SQLITE_IOERR || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) broken_ = true;
    return e;
}

Statement SqliteConnection::prepare(const std::string& sql) const {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
    Statement stmt(raw);
    if (rc != SQLITE_OK) throw failure(rc);
    if (!stmt) throw providerFailure({{SQLITE_MISUSE, "HY000", "The SQL text holds no statement.", kSource}});
    for (; tail && *tail; ++tail) {
        if (*tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n' && *tail != ';')
            throw providerFailure({{SQLITE_MISUSE, "HY000", "Only one SQL statement may be run at a time.", kSource}});
    }
    return stmt;
}

Statement SqliteConnection::takeKeptQuery(const std::string& sql) {
    const auto it = keptQueries_.find(sql);
    if (it == keptQueries_.end()) return prepare(sql);
    Statement stmt = std::move(it->second);
    keptQueries_.erase(it);
    return stmt;
}

void SqliteConnection::keepQuery(const std::string& sql, Statement stmt) noexcept {
    if (!stmt) return;
    // The code reset gives back is the last step's, already reported by that step.
    sqlite3_reset(stmt.get());
    sqlite3_clear_bindings(stmt.get());
    try {
        keptQueries_.try_emplace(sql, std::move(stmt));
    } catch (...) {
        // Without room to keep it the statement is finalized: the next lookup prepares its own.
    }
}

sqlite3_stmt* SqliteConnection::cachedStatement(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second.get();
    Statement stmt = prepare(sql);
    sqlite3_stmt* raw = stmt.get();
    statements_.emplace(sql, std::move(stmt));
    return raw;
}

int SqliteConnection::run(sqlite3_stmt* stmt, const std::vector<Value>& first, const std::vector<Value>& second,
                          ProviderError* failed, const std::vector<char>* numericFirst) {
    // Dates are bound from texts kept here until the statement has run: SQLite then reads them in
    // place instead of allocating a copy of each.
    dateTexts_.resize(first.size() + second.size());
    int index = 1;
    int rc = SQLITE_OK;
    for (std::size_t i = 0; i < first.size() && rc == SQLITE_OK; ++i, ++index)
        rc = bindValue(stmt, index, first[i], numericFirst && (*numericFirst)[i], &dateTexts_[index - 1]);
    for (std::size_t i = 0; i < second.size() && rc == SQLITE_OK; ++i, ++index)
        rc = bindValue(stmt, index, second[i], false, &dateTexts_[index - 1]);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW && failed) *failed = record(rc);
    sqlite3_reset(stmt);
    return rc;
}

void SqliteConnection::exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw failure(rc);
}

long SqliteConnection::write(sqlite3_stmt* stmt, const std::vector<Value>& first, const std::vector<Value>& second,
                             const std::vector<char>* numericFirst) {
    return group_.write([&] {
        ProviderError failed;
        const int rc = run(stmt, first, second, &failed, numericFirst);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw providerFailure({failed});
        const long changed = sqlite3_changes(db_);
        // The statements live as long as the connection: the log may point at them without owning them.
        group_.keep(stmt, *this, first, second, changed);
        return changed;
    });
}

bool SqliteConnection::writeUnlessDuplicate(sqlite3_stmt* stmt, const std::vector<Value>& values,
                                            const std::vector<char>* numeric, ProviderError& duplicate) {
    static const std::vector<Value> none;
    return group_.write([&] {
        ProviderError failed;
        const int rc = run(stmt, values, none, &failed, numeric);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            if (failed.nativeError != native::DuplicateKey || sqlite3_get_autocommit(db_))
                throw providerFailure({failed});
            duplicate = std::move(failed);
            return WriteGroup::kRefused;
        }
        const long changed = sqlite3_changes(db_);
        group_.keep(stmt, *this, values, none, changed);
        return changed;
    }) != WriteGroup::kRefused;
}

void SqliteConnection::runCells(sqlite3_stmt* stmt, const Value* const* cells, std::size_t count, std::size_t columns,
                                const std::vector<char>* numeric) {
    if (dateTexts_.size() < count) dateTexts_.resize(count);
    int rc = SQLITE_OK;
    for (std::size_t i = 0, c = 0; i < count && rc == SQLITE_OK; ++i, c = c + 1 == columns ? 0 : c + 1)
        rc = bindValue(stmt, static_cast<int>(i + 1), *cells[i], numeric && (*numeric)[c], &dateTexts_[i]);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        const Error failed = failure(rc);
        sqlite3_reset(stmt);
        throw failed;
    }
    sqlite3_reset(stmt);
}

bool SqliteConnection::writeBatch(const BatchStatements& statements, const RowBatch& batch,
                                  const std::vector<char>* numeric) {
    return group_.writeAllOrNothing([&] { writeBatchRows(statements, batch, numeric); });
}

void SqliteConnection::writeBatchRows(const BatchStatements& statements, const RowBatch& batch,
                                      const std::vector<char>* numeric) {
    const std::size_t columns = batch.columns;
    const std::size_t rows = batch.rows();
    const std::size_t multiRows = statements.multi ? statements.multiRows : 0;
    {
        std::optional<bool> keepValues;
        // A statement written; its values are kept for a replay only where the schema can make
        // SQLite end the transaction by itself (asked once the group holds the write lock, so that
        // no other connection can change the schema before the group commits).
        const auto written = [&](sqlite3_stmt* stmt, const Value* const* cells, std::size_t count,
                                 std::size_t statementRows) {
            if (!keepValues) keepValues = schemaMayEndTransaction();
            if (*keepValues)
                group_.keepCells(stmt, *this, cells, count, sqlite3_changes(db_), statementRows);
            else
                group_.countUnkept(statementRows);
        };
        std::size_t r = 0;
        // A multi-row INSERT applies the same affinities, constraints, triggers and numbering to
        // its rows, in order, as one INSERT a row does; it fails whole, and a failed batch goes
        // back to its savepoint either way. It is kept for a replay as one statement, with the
        // rows it changed, and counts as that many writes.
        for (; multiRows > 1 && rows - r >= multiRows; r += multiRows) {
            const Value* const* cells = &batch.cells[r * columns];
            runCells(statements.multi, cells, multiRows * columns, columns, numeric);
            written(statements.multi, cells, multiRows * columns, multiRows);
        }
        for (; r < rows; ++r) {
            const Value* const* cells = &batch.cells[r * columns];
            runCells(statements.single, cells, columns, columns, numeric);
            written(statements.single, cells, columns, 1);
        }
    }
}

bool SqliteConnection::stepCells(sqlite3_stmt* stmt, const Value* const* cells, std::size_t count) {
    if (dateTexts_.size() < count) dateTexts_.resize(count);
    int rc = SQLITE_OK;
    for (std::size_t i = 0; i < count && rc == SQLITE_OK; ++i)
        rc = bindValue(stmt, static_cast<int>(i + 1), *cells[i], false, &dateTexts_[i]);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        const Error failed = failure(rc);
        sqlite3_reset(stmt);
        throw failed;
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_ROW;
}

void SqliteConnection::countWritesWithoutValues(std::size_t rows) {
    if (schemaMayEndTransaction())
        throw providerFailure({{0, "", "El esquema puede deshacer la transacción: el lote va fila a fila", kSource}});
    group_.countUnkept(rows);
}

bool SqliteConnection::writeBatchSkipping(sqlite3_stmt* stmt, const RowBatch& batch, const std::vector<char>* numeric,
                                          std::vector<char>& skipped) {
    const std::size_t columns = batch.columns;
    skipped.assign(batch.rows(), 0);
    return group_.writeAllOrNothing([&] {
        std::optional<bool> keepValues;
        for (std::size_t r = 0; r < batch.rows(); ++r) {
            const Value* const* cells = &batch.cells[r * columns];
            runCells(stmt, cells, columns, columns, numeric);
            const long changed = sqlite3_changes(db_);
            if (changed == 0) {
                skipped[r] = 1;
                continue;
            }
            // As in writeBatch; asked once a row was written, when the group holds the write lock.
            if (!keepValues) keepValues = schemaMayEndTransaction();
            if (*keepValues)
                group_.keepCells(stmt, *this, cells, columns, changed);
            else
                group_.countUnkept(1);
        }
    });
}

bool SqliteConnection::schemaMayEndTransaction() {
    // Asked straight of libsqlite3, so that a failure is never recorded as the connection's: a
    // schema that cannot be read is taken as one that may end the transaction.
    const auto single = [&](const char* sql) -> std::optional<sqlite3_int64> {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return std::nullopt;
        }
        Statement stmt(raw);
        if (sqlite3_step(stmt.get()) != SQLITE_ROW) return std::nullopt;
        return sqlite3_column_int64(stmt.get(), 0);
    };
    const std::optional<sqlite3_int64> version = single("PRAGMA schema_version");
    if (!version) return true;
    if (version != schemaVersion_) {
        const std::optional<sqlite3_int64> endsBySchema = single(
            "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' OR sql LIKE '%ROLLBACK%') + "
            "(SELECT count(*) FROM sqlite_temp_master WHERE type = 'trigger' OR sql LIKE '%ROLLBACK%')");
        schemaMayEnd_ = !endsBySchema || *endsBySchema != 0;
        schemaVersion_ = version;
    }
    return schemaMayEnd_;
}

void SqliteConnection::beginBatch() { exec(dialect().savepointSql(sql::kBatchSavepoint).c_str()); }

void SqliteConnection::endBatch() { exec(dialect().releaseSavepointSql(sql::kBatchSavepoint).value_or("").c_str()); }

void SqliteConnection::undoBatch() {
    exec(dialect().rollbackToSavepointSql(sql::kBatchSavepoint).c_str());
    endBatch();
}

void SqliteConnection::commit() { group_.commit(); }

void SqliteConnection::commitIfDue() { group_.commitIfDue(); }

void SqliteConnection::beginGroup() {
    if (sqlite3_get_autocommit(db_)) exec("BEGIN");
}

void SqliteConnection::confirmGroupOpen() {
    // SQLite ends the transaction by itself after an I/O, disk-full or out-of-memory failure of any
    // statement, a read of a cursor the group never saw included. The group's writes went with it.
    if (!sqlite3_get_autocommit(db_)) return;
    throw providerFailure({{SQLITE_ABORT, "",
                            "SQLite deshizo por sí solo la transacción de las filas escritas desde la última "
                            "confirmación",
                            kSource}});
}

void SqliteConnection::commitGroup() {
    if (!sqlite3_get_autocommit(db_)) exec("COMMIT");
}

void SqliteConnection::restartGroup() {
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
    exec("BEGIN");
}

void SqliteConnection::abandonGroup() noexcept {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteConnection::groupSurvived(const Error&) { return !sqlite3_get_autocommit(db_); }

long SqliteConnection::rewrite(sqlite3_stmt* const& statement, const std::vector<Value>& values) {
    static const std::vector<Value> none;
    ProviderError failed;
    const int rc = run(statement, values, none, &failed);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw providerFailure({failed});
    return sqlite3_changes(db_);
}

}  // namespace dbaccess::sqlite
