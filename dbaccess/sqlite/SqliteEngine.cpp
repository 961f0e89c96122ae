#include "dbaccess/sqlite/SqliteEngine.h"

#include "dbaccess/CatalogueNamePattern.h"
#include "dbaccess/Error.h"
#include "dbaccess/FoundRowsBatch.h"
#include "dbaccess/sqlite/SqliteConnection.h"
#include "dbaccess/sqlite/SqliteDialect.h"
#include "dbaccess/sqlite/SqliteValues.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

namespace dbaccess::sqlite {

namespace {

constexpr const char* kSource = "SQLite";

// A count that is not done by then is given up: a progress bar is not worth a longer wait.
constexpr std::chrono::milliseconds kCountTimeLimit{300};
// How many virtual-machine steps SQLite runs between two looks at the clock.
constexpr int kCountClockSteps = 10000;

// SQLite's progress callback: non-zero stops the statement (SQLITE_INTERRUPT).
int pastDeadline(void* deadline) {
    return std::chrono::steady_clock::now() >= *static_cast<std::chrono::steady_clock::time_point*>(deadline);
}

Error openFailure(const std::string& path, const std::string& why, long native) {
    return providerFailure(
        {{native, "08001", "No se puede abrir la base de datos SQLite \"" + path + "\": " + why, kSource}});
}

class SqliteCursor : public Cursor {
public:
    // `params` are kept by the cursor: SQLite reads bound values when it steps. With `keptSql`, the
    // statement came from the connection's kept queries and goes back there once read to its end
    // or dropped; a statement whose step failed is finalized instead.
    SqliteCursor(std::shared_ptr<SqliteConnection> conn, Statement stmt, std::vector<Value> params,
                 std::string keptSql = {})
        : conn_(std::move(conn)), stmt_(std::move(stmt)), params_(std::move(params)), keptSql_(std::move(keptSql)) {
        sqlite3_stmt* s = stmt_.get();
        for (std::size_t i = 0; i < params_.size(); ++i) {
            int rc = bindValue(s, static_cast<int>(i + 1), params_[i]);
            if (rc != SQLITE_OK) throw conn_->failure(rc);
        }
        const int n = sqlite3_column_count(s);
        columns_.reserve(static_cast<std::size_t>(n));
        kinds_.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            ColumnInfo c;
            const char* name = sqlite3_column_name(s, i);
            c.name = name ? name : "";
            const char* table = sqlite3_column_table_name(s, i);
            const char* origin = sqlite3_column_origin_name(s, i);
            const char* database = sqlite3_column_database_name(s, i);
            c.autoIncrement = false;
            if (table && origin) {
                c.baseTable = table;
                c.baseColumn = origin;
                int notNull = 0, primaryKey = 0, autoinc = 0;
                if (sqlite3_table_column_metadata(conn_->db(), database, table, origin, nullptr, nullptr, &notNull,
                                                  &primaryKey, &autoinc) == SQLITE_OK)
                    c.autoIncrement = autoinc != 0;
            }
            columns_.push_back(std::move(c));
            kinds_.push_back(kindOfDeclaredType(sqlite3_column_decltype(s, i)));
        }
    }

    ~SqliteCursor() override { release(); }
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    const std::vector<ColumnInfo>& columns() const override { return columns_; }

    bool next(std::vector<Value>& row) override {
        if (!stmt_) return false;
        if ((++reads_ & 1023) == 0) conn_->commitIfDue();
        int rc = sqlite3_step(stmt_.get());
        if (rc == SQLITE_ROW) {
            row.resize(columns_.size());
            for (std::size_t i = 0; i < columns_.size(); ++i)
                readColumn(stmt_.get(), static_cast<int>(i), kinds_[i], row[i]);
            return true;
        }
        if (rc == SQLITE_DONE) {
            release();
            return false;
        }
        Error e = conn_->failure(rc);
        stmt_.reset();
        throw e;
    }

private:
    void release() noexcept {
        if (stmt_ && !keptSql_.empty())
            conn_->keepQuery(keptSql_, std::move(stmt_));
        else
            stmt_.reset();
    }

    std::shared_ptr<SqliteConnection> conn_;
    Statement stmt_;
    std::vector<Value> params_;
    std::vector<ColumnInfo> columns_;
    std::vector<ColumnKind> kinds_;
    unsigned reads_ = 0;
    std::string keptSql_;
};

// The catalogue's rows, narrowed by `filter` (a WHERE clause on the four columns, or "").
std::string catalogueSql(const std::string& filter) {
    return "SELECT TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE FROM ("
           "SELECT NULL AS TABLE_CATALOG, NULL AS TABLE_SCHEMA, name AS TABLE_NAME, "
           "CASE WHEN name LIKE 'sqlite\\_%' ESCAPE '\\' THEN 'SYSTEM TABLE' "
           "WHEN type = 'view' THEN 'VIEW' ELSE 'TABLE' END AS TABLE_TYPE "
           "FROM (SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') "
           "UNION ALL SELECT 'sqlite_master', 'table')) " +
           filter + "ORDER BY TABLE_TYPE, TABLE_NAME";
}

class SqliteSession : public Session, private FoundRowsEngine {
public:
    explicit SqliteSession(std::shared_ptr<SqliteConnection> conn) : conn_(std::move(conn)) {
        registerOpenSession(this);
    }

    ~SqliteSession() override {
        unregisterOpenSession(this);
        try {
            conn_->commit();
        } catch (const Error&) {
            // Nowhere to report from a destructor; Connection::Close commits (and reports) first.
        }
    }

    // The catalogue's columns are the query's own, whatever tables the schema holds, so its
    // statements are kept and reused: the transfer asks for a name at every table.
    std::unique_ptr<Cursor> tables() override {
        static const std::string all = catalogueSql("");
        return catalogue(all, {});
    }

    std::unique_ptr<Cursor> tablesPossiblyNamed(const std::string& name) override {
        const std::optional<std::string> pattern = catalogueNamePattern(name);
        if (!pattern) return tables();
        // The pattern as an expression, not a bare parameter: SQLite marks a statement whose LIKE
        // takes a bare parameter to be prepared again whenever that parameter gets a value, since
        // it may plan for the value; the catalogue has no index such a plan could use.
        static const std::string named = catalogueSql("WHERE TABLE_NAME LIKE (? || '') ");
        return catalogue(named, {Value::text(*pattern)});
    }

    std::unique_ptr<Cursor> query(const std::string& sql, const std::vector<Value>& params) override {
        Statement stmt = conn_->prepare(sql);
        if (!sqlite3_stmt_readonly(stmt.get()))
            throw providerFailure({{SQLITE_AUTH, "42000",
                                    "Solo se puede abrir un Recordset sobre una consulta que lee filas.", kSource}});
        return std::make_unique<SqliteCursor>(conn_, std::move(stmt), params);
    }

    // SQLite counts a table by walking its smallest b-tree, a filtered query by running it; either
    // way the walk is stopped at the time limit. The prepare and step go straight to libsqlite3, so
    // a failure is never recorded as the connection's.
    std::optional<long long> countRows(const std::string& translatedSql) override {
        sqlite3* db = conn_->db();
        sqlite3_stmt* raw = nullptr;
        const std::string sql = "SELECT count(*) FROM (" + translatedSql + ")";
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return std::nullopt;
        }
        Statement stmt(raw);
        auto deadline = std::chrono::steady_clock::now() + kCountTimeLimit;
        sqlite3_progress_handler(db, kCountClockSteps, pastDeadline, &deadline);
        std::optional<long long> rows;
        if (sqlite3_step(stmt.get()) == SQLITE_ROW) rows = sqlite3_column_int64(stmt.get(), 0);
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        return rows;
    }

    std::string quoteIdentifier(std::string_view name) const override { return sqlite::quoteIdentifier(name); }
    std::string translateSql(const std::string& sql) const override { return sqlite::translateSql(sql); }

    std::vector<std::string> primaryKey(const std::string& table) override {
        Statement stmt = conn_->prepare("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk");
        sqlite3_bind_text(stmt.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
        std::vector<std::string> keys;
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
            keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
        if (rc != SQLITE_DONE) throw conn_->failure(rc);
        return keys;
    }

    void insertRow(const std::string& table, const std::vector<std::string>& columns,
                   const std::vector<Value>& values) override {
        useInsert(table, columns);
        writeInsert(values);
    }

    void insertListedRow(const std::string& table, const std::vector<std::string>& columns, std::uint64_t listId,
                         const std::vector<Value>& values) override {
        if (listId == 0 || listId != lastInsertListId_ || !lastInsert_) {
            useInsert(table, columns);
            lastInsertListId_ = listId;
        }
        writeInsert(values);
    }

    bool insertListedRowUnlessDuplicate(const std::string& table, const std::vector<std::string>& columns,
                                        std::uint64_t listId, const std::vector<Value>& values,
                                        std::vector<ProviderError>& duplicate) override {
        if (listId == 0 || listId != lastInsertListId_ || !lastInsert_) {
            useInsert(table, columns);
            lastInsertListId_ = listId;
        }
        ProviderError refused;
        if (conn_->writeUnlessDuplicate(lastInsert_, values, &lastInsertNumeric_, refused)) return true;
        duplicate.assign(1, std::move(refused));
        return false;
    }

    // SQLite runs in this process, so a batch is written inside a savepoint as prepared multi-row
    // INSERTs of a fixed number of rows (statement starts and ends cost SQLite more than binding
    // does), its last rows through the single-row INSERT; nothing crosses a network.
    std::size_t batchCapacity(const std::string&, std::size_t columns) override {
        return dialect().multiRowInsertCapacity(columns);
    }

    bool insertBatch(const std::string& table, const std::vector<std::string>& columns, std::uint64_t listId,
                     const RowBatch& batch) override {
        if (columns.empty() || batch.columns != columns.size()) return false;
        try {
            if (listId == 0 || listId != lastInsertListId_ || !lastInsert_) {
                useInsert(table, columns);
                lastInsertListId_ = listId;
            }
        } catch (const Error&) {
            return false;  // the row-by-row path prepares it again and reports why it cannot
        }
        SqliteConnection::BatchStatements statements{lastInsert_};
        try {
            statements.multiRows = multiRowInsert(table, columns, statements.multi);
        } catch (const Error&) {
            statements.multi = nullptr;  // a statement the library refuses: the rows go one at a time
        }
        return conn_->writeBatch(statements, batch, &lastInsertNumeric_);
    }

    bool skipsDuplicatesInBatch(const std::string& table) override {
        const auto known = skipsDuplicates_.find(table);
        if (known != skipsDuplicates_.end()) return known->second;
        bool skips = false;
        // Asked straight of libsqlite3, so that a failure is never recorded as the connection's:
        // a table that cannot be looked at keeps the row copy's way.
        if (const auto blocked = dialect().skipDuplicatesBlockedQuery(); blocked && dialect().skipsDuplicates()) {
            sqlite3_stmt* raw = nullptr;
            if (sqlite3_prepare_v2(conn_->db(), blocked->c_str(), static_cast<int>(blocked->size()), &raw, nullptr) ==
                SQLITE_OK) {
                Statement stmt(raw);
                sqlite3_bind_text(stmt.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
                skips = sqlite3_step(stmt.get()) == SQLITE_ROW && sqlite3_column_int64(stmt.get(), 0) == 0;
            } else {
                sqlite3_finalize(raw);
            }
        }
        return skipsDuplicates_.emplace(table, skips).first->second;
    }

    bool insertBatchSkippingDuplicates(const std::string& table, const std::vector<std::string>& columns,
                                       std::uint64_t listId, const RowBatch& batch,
                                       std::vector<char>& skipped) override {
        if (columns.empty() || batch.columns != columns.size()) return false;
        try {
            if (!skipsDuplicatesInBatch(table)) return false;
            if (listId == 0 || listId != skipInsertListId_ || !skipInsert_) {
                skipInsert_ = nullptr;
                useInsert(table, columns);
                skipInsertNumeric_ = lastInsertNumeric_;
                skipInsert_ = conn_->cachedStatement(
                    dialect().insertSql(quoteIdentifier(table), quotedAll(columns), {}, sql::OnDuplicate::Skip));
                skipInsertListId_ = listId;
            }
        } catch (const Error&) {
            return false;  // the row-by-row path prepares its own INSERT and reports why it cannot
        }
        return conn_->writeBatchSkipping(skipInsert_, batch, &skipInsertNumeric_, skipped);
    }

    // The daily update of the accounts in batches (FoundRowsBatch.h). SQLite runs in this process,
    // so a found-rows batch looks up and updates its rows one prepared statement each, inside the
    // batch's savepoint: the lookup is the row copy's own query ("WHERE key = ?", the value bound
    // the same way), and rows updated in the batch's order change the same rows as the row copy,
    // two rows with one key included.
    bool updatesFoundRowsInBatch(const std::string& table, const std::string& keyColumn) override {
        const std::pair<std::string, std::string> asked{table, keyColumn};
        if (const auto known = updatesFound_.find(asked); known != updatesFound_.end()) return known->second;
        bool allowed = false;
        if (const auto blocked = dialect().foundRowsBlockedQuery()) {
            // Asked straight of libsqlite3, so that a failure is never recorded as the connection's.
            sqlite3_stmt* raw = nullptr;
            if (sqlite3_prepare_v2(conn_->db(), blocked->c_str(), static_cast<int>(blocked->size()), &raw, nullptr) ==
                SQLITE_OK) {
                Statement stmt(raw);
                sqlite3_bind_text(stmt.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(stmt.get(), 2, keyColumn.data(), static_cast<int>(keyColumn.size()),
                                  SQLITE_TRANSIENT);
                allowed = sqlite3_step(stmt.get()) == SQLITE_ROW && sqlite3_column_int64(stmt.get(), 0) == 0 &&
                          keyComparesAsItsIndex(table, keyColumn);
            } else {
                sqlite3_finalize(raw);
            }
        }
        return updatesFound_.emplace(asked, allowed).first->second;
    }

    bool writeBatchUpdatingFound(const std::string& table, const std::vector<std::string>& columns,
                                 std::uint64_t listId, const RowBatch& batch, std::size_t keyColumn,
                                 std::vector<char>& updated) override {
        if (columns.empty() || keyColumn >= columns.size() || !updatesFoundRowsInBatch(table, columns[keyColumn]))
            return false;
        try {
            if (listId == 0 || listId != lastInsertListId_ || !lastInsert_) {
                useInsert(table, columns);
                lastInsertListId_ = listId;
            }
            const std::string quotedTable = quoteIdentifier(table);
            const std::string where = " WHERE " + quoteIdentifier(columns[keyColumn]) + " = ?";
            findRow_ = conn_->cachedStatement("SELECT 1 FROM " + quotedTable + where);
            std::string update = "UPDATE " + quotedTable + " SET ";
            for (std::size_t c = 0; c < columns.size(); ++c)
                update += (c ? ", " : "") + quoteIdentifier(columns[c]) + " = ?";
            updateRow_ = conn_->cachedStatement(update + where);
        } catch (const Error&) {
            return false;  // the row-by-row path prepares its own statements and reports why it cannot
        }
        return dbaccess::writeBatchUpdatingFound(*this, table, columns, listId, batch, keyColumn, updated);
    }

    // AUTOINCREMENT columns are always the rowid's alias, so the rowid is their value.
    std::optional<Value> lastInsertedAutoIncrement() override {
        return Value::integer(sqlite3_last_insert_rowid(conn_->db()));
    }

    long updateRow(const std::string& table, const std::vector<std::string>& setColumns,
                   const std::vector<Value>& setValues, const std::vector<std::string>& keyColumns,
                   const std::vector<Value>& keyValues) override {
        std::string sql = "UPDATE " + quoteIdentifier(table) + " SET ";
        for (std::size_t i = 0; i < setColumns.size(); ++i)
            sql += (i ? ", " : "") + quoteIdentifier(setColumns[i]) + " = ?";
        for (std::size_t i = 0; i < keyColumns.size(); ++i)
            sql += (i ? " AND " : " WHERE ") + quoteIdentifier(keyColumns[i]) + " IS ?";
        return conn_->write(conn_->cachedStatement(sql), setValues, keyValues);
    }

    bool refusalKeepsWriteGroup() const override { return !dialect().failedStatementSpoilsTransaction(); }
    void commit() override { conn_->commit(); }
    void setGroupClock(GroupClock clock) override { conn_->setGroupClock(std::move(clock)); }
    bool broken() const override { return conn_->broken(); }
    // Each session has a connection of its own, opened without SQLite's per-connection lock, which a
    // connection used by one thread at a time does without; a library built without threads allows
    // nothing of the kind.
    bool readsOnAnotherThread() const override { return sqlite3_threadsafe() != 0; }
    bool readingWhileWritingPays() const override { return dialect().readsWhileWriting(); }

private:
    // FoundRowsEngine.
    bool allOrNothing(const std::function<void()>& work) override { return conn_->allOrNothing(work); }
    void findRows(const std::string&, const std::vector<std::string>&, const RowBatch& batch, std::size_t keyColumn,
                  std::vector<char>& found) override {
        for (std::size_t r = 0; r < batch.rows(); ++r)
            found[r] = conn_->stepCells(findRow_, &batch.cells[r * batch.columns + keyColumn], 1) ? 1 : 0;
    }
    long updateRows(const std::string&, const std::vector<std::string>& columns, const RowBatch& batch,
                    std::size_t keyColumn, const std::vector<std::size_t>& rows) override {
        // The row copy's UPDATE binds its values as written, never as numbers for a numeric column.
        conn_->countWritesWithoutValues(rows.size());
        long changed = 0;
        std::vector<const Value*> cells(columns.size() + 1);
        for (std::size_t r : rows) {
            std::copy_n(&batch.cells[r * batch.columns], columns.size(), cells.begin());
            cells.back() = batch.cells[r * batch.columns + keyColumn];
            conn_->stepCells(updateRow_, cells.data(), cells.size());
            changed += conn_->changes();
        }
        return changed;
    }
    void insertRows(const std::string& table, const std::vector<std::string>& columns, std::uint64_t,
                    const RowBatch& rows) override {
        SqliteConnection::BatchStatements statements{lastInsert_};
        try {
            statements.multiRows = multiRowInsert(table, columns, statements.multi);
        } catch (const Error&) {
            statements.multi = nullptr;
        }
        conn_->writeBatchRows(statements, rows, &lastInsertNumeric_);
    }

    // Whether every unique index on the key column compares with the column's own collation, as the
    // row copy's "WHERE key = ?" does (the rowid's alias holds integers only and has no index).
    bool keyComparesAsItsIndex(const std::string& table, const std::string& keyColumn) {
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(conn_->db(), nullptr, table.c_str(), keyColumn.c_str(), nullptr, &collation,
                                          nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        const std::string own = collation ? collation : "BINARY";
        static const char* kCollations =
            "SELECT x.coll FROM pragma_index_list(?1) AS l, pragma_index_xinfo(l.name) AS x WHERE l.\"unique\" "
            "AND x.key AND x.cid >= 0";
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(conn_->db(), kCollations, -1, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return false;
        }
        Statement stmt(raw);
        sqlite3_bind_text(stmt.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            const auto* coll = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
            if (!coll || !equalsNoCase(coll, own)) return false;
        }
        return rc == SQLITE_DONE;
    }

    std::unique_ptr<Cursor> catalogue(const std::string& sql, std::vector<Value> params) {
        Statement stmt = conn_->takeKeptQuery(sql);
        return std::make_unique<SqliteCursor>(conn_, std::move(stmt), std::move(params), sql);
    }

    // Makes lastInsert_ the INSERT of `columns` into `table`, preparing it when the last one differs.
    void useInsert(const std::string& table, const std::vector<std::string>& columns) {
        if (table == lastInsertTable_ && columns == lastInsertColumns_ && lastInsert_) return;
        lastInsertListId_ = 0;
        const std::string sql = dialect().insertSql(quoteIdentifier(table), quotedAll(columns));
        lastInsert_ = conn_->cachedStatement(sql);
        lastInsertTable_ = table;
        lastInsertColumns_ = columns;
        lastInsertNumeric_.assign(columns.size(), 0);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const char* declared = nullptr;
            if (sqlite3_table_column_metadata(conn_->db(), nullptr, table.c_str(), columns[i].c_str(), &declared,
                                              nullptr, nullptr, nullptr, nullptr) == SQLITE_OK)
                lastInsertNumeric_[i] = hasNumericAffinity(declared);
        }
    }

    // The multi-row INSERT of lastInsert_'s columns into `table` (useInsert first), prepared once
    // per column list, in `statement`, and how many rows it carries: as many as the dialect takes
    // within this library's limits on markers and on a statement's text. 0 (and no statement) when
    // fewer than two rows would fit.
    std::size_t multiRowInsert(const std::string& table, const std::vector<std::string>& columns,
                               sqlite3_stmt*& statement) {
        if (multiInsertFor_ != lastInsert_) {
            multiInsert_ = nullptr;
            multiInsertRows_ = 0;
            multiInsertFor_ = lastInsert_;
            const auto limit = [&](int what) {
                return static_cast<std::size_t>(std::max(0, sqlite3_limit(conn_->db(), what, -1)));
            };
            std::size_t rows = dialect().batchStatementRows(columns.size(), limit(SQLITE_LIMIT_VARIABLE_NUMBER));
            std::string sql;
            for (; rows > 1; rows /= 2) {
                sql = dialect().multiRowInsertSql(quoteIdentifier(table), quotedAll(columns), rows);
                if (sql.size() < limit(SQLITE_LIMIT_SQL_LENGTH)) break;
            }
            if (rows > 1) {
                multiInsert_ = conn_->cachedStatement(sql);
                multiInsertRows_ = rows;
            }
        }
        statement = multiInsert_;
        return multiInsertRows_;
    }

    std::vector<std::string> quotedAll(const std::vector<std::string>& columns) const {
        std::vector<std::string> quoted;
        quoted.reserve(columns.size());
        for (const std::string& column : columns) quoted.push_back(quoteIdentifier(column));
        return quoted;
    }

    void writeInsert(const std::vector<Value>& values) {
        static const std::vector<Value> none;
        conn_->write(lastInsert_, values, none, &lastInsertNumeric_);
    }

    std::shared_ptr<SqliteConnection> conn_;
    sqlite3_stmt* lastInsert_ = nullptr;
    std::string lastInsertTable_;
    std::vector<std::string> lastInsertColumns_;
    std::vector<char> lastInsertNumeric_;  // per column: numeric affinity
    std::uint64_t lastInsertListId_ = 0;   // the insertListedRow id lastInsert_ was prepared for; 0 none
    // The multi-row form of lastInsert_ for batches, and the single-row INSERT it was made for.
    sqlite3_stmt* multiInsert_ = nullptr;
    std::size_t multiInsertRows_ = 0;
    sqlite3_stmt* multiInsertFor_ = nullptr;
    // The same INSERT skipping duplicate rows, for batches under "Ignorar Datos Duplicados".
    sqlite3_stmt* skipInsert_ = nullptr;
    std::vector<char> skipInsertNumeric_;
    std::uint64_t skipInsertListId_ = 0;
    std::map<std::string, bool> skipsDuplicates_;  // per table: may its batches skip duplicates
    // Per table and key column: may its batches update the rows they find (FoundRowsBatch.h).
    std::map<std::pair<std::string, std::string>, bool> updatesFound_;
    sqlite3_stmt* findRow_ = nullptr;    // the found-rows batch's lookup of one key
    sqlite3_stmt* updateRow_ = nullptr;  // and its update of one row found
};

}  // namespace

std::unique_ptr<Session> openSession(const ConnectSettings& settings) {
    const std::string& path = settings.database;
    if (path.empty()) throw openFailure(path, "no se indicó ningún archivo de base de datos", SQLITE_CANTOPEN);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw openFailure(path, "el archivo no existe o no es un archivo normal", SQLITE_CANTOPEN);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string why = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        sqlite3_close_v2(raw);
        throw openFailure(path, why, rc);
    }
    auto conn = std::make_shared<SqliteConnection>(raw, path);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    // The header is only read on first use: a file that is not a database fails here, by name.
    rc = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw openFailure(path, sqlite3_errmsg(raw), rc);
    return std::make_unique<SqliteSession>(std::move(conn));
}

}  // namespace dbaccess::sqlite
