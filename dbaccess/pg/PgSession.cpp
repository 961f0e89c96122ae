#include "dbaccess/pg/PgSession.h"

#include "dbaccess/CatalogueNamePrefixes.h"
#include "dbaccess/pg/PgCursor.h"
#include "dbaccess/sql/Scanner.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace dbaccess::pg {

std::string numberedMarkers(const std::string& sql, const sql::Dialect& dialect) {
    std::string out;
    out.reserve(sql.size() + 8);
    int n = 0;
    sql::Scanner scanner(sql, dialect.scanRules());
    while (const auto span = scanner.next()) {
        if (sql::isChar(sql, *span, '?'))
            out += "$" + std::to_string(++n);
        else
            out += sql::textOf(sql, *span);
    }
    return out;
}

namespace {

bool sameName(const std::string& a, const std::string& b) { return equalsNoCase(a, b); }

}  // namespace

PgSession::PgSession(std::shared_ptr<PgConnection> conn)
    : conn_(std::move(conn)), dialect_(sql::Backend::LibpqPostgreSql), group_(*this, kGroupLimits, true) {
    registerOpenSession(this);
}

PgSession::~PgSession() {
    unregisterOpenSession(this);
    // Connection::Close commits and reports; this is the last resort when a session is dropped
    // without closing, and there is nobody left to tell.
    try {
        group_.commit();
    } catch (const Error&) {
    }
}

// ---- Reading ----

const PgSession::RelationColumns& PgSession::relationColumns(Oid relation) {
    auto found = relations_.find(relation);
    if (found != relations_.end()) return found->second;
    RelationColumns facts;
    const std::string oid = std::to_string(relation);
    Result r = conn_->executeParams("SELECT c.relname, a.attnum, a.attname, a.attidentity <> '' OR "
                                    "coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) "
                                    "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                                    "LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
                                    "WHERE c.oid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped",
                                    {oid.c_str()});
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        facts.table = PQgetvalue(r.get(), i, 0);
        facts.columns[std::atoi(PQgetvalue(r.get(), i, 1))] = {PQgetvalue(r.get(), i, 2),
                                                               PQgetvalue(r.get(), i, 3)[0] == 't'};
    }
    return relations_.emplace(relation, std::move(facts)).first->second;
}

std::vector<ColumnInfo> PgSession::describe(const PGresult* description, std::vector<ColumnKind>& kinds) {
    const int fields = PQnfields(description);
    std::vector<ColumnInfo> columns;
    columns.reserve(static_cast<std::size_t>(fields));
    kinds.clear();
    for (int i = 0; i < fields; ++i) {
        ColumnInfo c;
        c.name = PQfname(description, i);
        c.autoIncrement = false;
        const Oid table = PQftable(description, i);
        const int column = PQftablecol(description, i);
        if (table != InvalidOid && column > 0) {
            const RelationColumns& facts = relationColumns(table);
            const auto found = facts.columns.find(column);
            if (found != facts.columns.end()) {
                c.baseTable = facts.table;
                c.baseColumn = found->second.first;
                c.autoIncrement = found->second.second;
            }
        }
        columns.push_back(std::move(c));
        kinds.push_back(kindOfType(PQftype(description, i)));
    }
    return columns;
}

std::unique_ptr<Cursor> PgSession::query(const std::string& sql, const std::vector<Value>& params) {
    return group_.read([&]() -> std::unique_ptr<Cursor> {
        const std::string text = params.empty() ? sql : numberedMarkers(sql, dialect_);
        conn_->makeReady();
        PGconn* c = conn_->raw();
        conn_->checked(PQprepare(c, "", text.c_str(), static_cast<int>(params.size()), nullptr), PGRES_COMMAND_OK,
                       "PQprepare");
        Result description = conn_->checked(PQdescribePrepared(c, ""), PGRES_COMMAND_OK, "PQdescribePrepared");
        std::vector<ColumnKind> kinds;
        std::vector<ColumnInfo> columns = describe(description.get(), kinds);

        texts_.resize(params.size());
        pointers_.resize(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            encodeText(params[i], texts_[i]);
            pointers_[i] = params[i].isNull() ? nullptr : texts_[i].c_str();
        }
        if (columns.empty()) {
            // A command: it runs to its end here.
            conn_->checked(PQexecParams(c, text.c_str(), static_cast<int>(params.size()), nullptr, pointers_.data(),
                                        nullptr, nullptr, 0),
                           PGRES_COMMAND_OK, "PQexecParams");
            return std::make_unique<PgCursor>(conn_, std::move(columns), std::move(kinds), false);
        }
        if (!PQsendQueryParams(c, text.c_str(), static_cast<int>(params.size()), nullptr, pointers_.data(), nullptr,
                               nullptr, 0))
            throw conn_->failure(nullptr, "PQsendQueryParams");
        PQsetSingleRowMode(c);
        return std::make_unique<PgCursor>(conn_, std::move(columns), std::move(kinds), true);
    });
}

namespace {

// The catalogue's columns and the rows tables() lists: the tables and views a bare name reaches
// (those of the search path), and the system catalogue.
constexpr const char* kCatalogueColumns =
    "SELECT current_database() AS \"TABLE_CATALOG\", n.nspname AS \"TABLE_SCHEMA\", "
    "c.relname AS \"TABLE_NAME\", CASE WHEN n.nspname IN ('pg_catalog', 'information_schema') "
    "THEN 'SYSTEM TABLE' WHEN c.relkind IN ('v', 'm') THEN 'VIEW' ELSE 'TABLE' END AS \"TABLE_TYPE\" ";
constexpr const char* kListedRows =
    "c.relkind IN ('r', 'p', 'v', 'm', 'f') AND pg_table_is_visible(c.oid) ORDER BY 4, 3";

}  // namespace

std::unique_ptr<Cursor> PgSession::tables() {
    return query(std::string(kCatalogueColumns) +
                     "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE " + kListedRows,
                 {});
}

// The rows of tables() whose name begins with one of the spellings of the name's beginning, each
// spelling a range of pg_class's index on names (which sort by their bytes). The ranges are read
// one by one inside a subquery the planner may not merge into the rest (OFFSET 0), so each is an
// index scan whatever the planner believes of the catalogue's size.
std::unique_ptr<Cursor> PgSession::tablesPossiblyNamed(const std::string& name) {
    const auto ranges = catalogueNamePrefixes(name);
    if (!ranges) return tables();
    std::string sql = std::string(kCatalogueColumns) + "FROM (VALUES ";
    std::vector<Value> params;
    params.reserve(ranges->size() * 2);
    for (std::size_t i = 0; i < ranges->size(); ++i) {
        sql += i == 0 ? "(?::name, ?::name)" : ", (?, ?)";
        params.push_back(Value::text((*ranges)[i].from));
        params.push_back(Value::text((*ranges)[i].to));
    }
    sql += ") AS r(from_name, to_name) CROSS JOIN LATERAL (SELECT oid, relname, relkind, relnamespace FROM pg_class "
           "WHERE relname >= r.from_name AND relname < r.to_name OFFSET 0) c "
           "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE ";
    sql += kListedRows;
    std::unique_ptr<Cursor> candidates = query(sql, params);
    // The candidates are few: read now, so that a caller stopping at the first match leaves no
    // query to cancel (a cancel is a connection of its own to the server).
    conn_->makeReady();
    return candidates;
}

std::optional<long long> PgSession::countRows(const std::string& translatedSql) {
    // The planner's estimate: it reads statistics only. Inside a write group it runs within a
    // savepoint of its own, so that even a failure leaves the group as it was.
    try {
        const bool inGroup = conn_->transactionStatus() == PQTRANS_INTRANS;
        if (conn_->transactionStatus() == PQTRANS_INERROR) return std::nullopt;
        if (inGroup) conn_->execute("SAVEPOINT exportador_cuenta");
        std::optional<long long> rows;
        try {
            Result plan = conn_->executeParams("EXPLAIN " + translatedSql, {});
            if (PQntuples(plan.get()) > 0) {
                const std::string line = PQgetvalue(plan.get(), 0, 0);
                const std::size_t at = line.find(" rows=");
                if (at != std::string::npos) rows = std::atoll(line.c_str() + at + 6);
            }
        } catch (const Error&) {
            if (inGroup) conn_->execute("ROLLBACK TO SAVEPOINT exportador_cuenta");
        }
        if (inGroup) conn_->execute("RELEASE SAVEPOINT exportador_cuenta");
        return rows;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Asked once per table: the MA_CUENTAS rule opens a recordset on the table for every duplicate
// row, and each wants the key its updates are written by.
std::vector<std::string> PgSession::primaryKey(const std::string& table) {
    if (const auto known = primaryKeys_.find(table); known != primaryKeys_.end()) return known->second;
    return primaryKeys_[table] = group_.read([&] {
        const std::string quoted = quoteIdentifier(table);
        Result r = conn_->executeParams(
            "SELECT a.attname FROM pg_index i CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY k(attnum, n) "
            "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
            "WHERE i.indrelid = to_regclass($1) AND i.indisprimary ORDER BY k.n",
            {quoted.c_str()});
        std::vector<std::string> names;
        for (int i = 0; i < PQntuples(r.get()); ++i) names.emplace_back(PQgetvalue(r.get(), i, 0));
        return names;
    });
}

// ---- Writing ----

const PgSession::TableFacts& PgSession::factsOf(const std::string& table) {
    auto found = facts_.find(table);
    if (found != facts_.end()) return found->second;
    TableFacts facts;
    group_.read([&] {
        const std::string quoted = quoteIdentifier(table);
        Result columns = conn_->executeParams(
            "SELECT a.attname, a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', "
            "false), a.attgenerated <> '' FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND "
            "d.adnum = a.attnum WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped "
            "ORDER BY a.attnum",
            {quoted.c_str()});
        for (int i = 0; i < PQntuples(columns.get()); ++i) {
            if (PQgetvalue(columns.get(), i, 1)[0] == 't' && facts.numbered.empty())
                facts.numbered = PQgetvalue(columns.get(), i, 0);
            if (PQgetvalue(columns.get(), i, 2)[0] == 't')
                facts.serverMade.emplace_back(PQgetvalue(columns.get(), i, 0));
        }
        // COPY writes a plain table's rows as INSERTs would, firing the same row triggers, but it
        // applies no rules, a statement trigger fires once for all its rows, and a view takes none.
        Result copyable = conn_->executeParams(
            "SELECT c.relkind IN ('r', 'p') "
            "AND NOT EXISTS (SELECT 1 FROM pg_rewrite w WHERE w.ev_class = c.oid AND w.ev_type = '3') "
            "AND NOT EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal "
            "AND (t.tgtype & 1) = 0 AND (t.tgtype & 4) <> 0) FROM pg_class c WHERE c.oid = to_regclass($1)",
            {quoted.c_str()});
        facts.copyable = PQntuples(copyable.get()) == 1 && PQgetvalue(copyable.get(), 0, 0)[0] == 't';
    });
    return facts_.emplace(table, std::move(facts)).first->second;
}

const PgSession::StatementPtr& PgSession::remember(std::string key, Statement statement) {
    statement.name = "exportador_" + std::to_string(++nextStatement_);
    return statements_.emplace(std::move(key), std::make_shared<const Statement>(std::move(statement))).first->second;
}

const PgSession::StatementPtr& PgSession::insertStatement(const std::string& table,
                                                          const std::vector<std::string>& columns) {
    std::string key = "I\x1f" + table;
    for (const std::string& column : columns) key += "\x1f" + column;
    auto found = statements_.find(key);
    if (found != statements_.end()) return found->second;
    const TableFacts& facts = factsOf(table);
    Statement s;
    s.table = table;
    s.insertColumns = columns;
    s.returning = !facts.numbered.empty();
    s.numbered = facts.numbered;
    s.numberGiven = s.returning && std::any_of(columns.begin(), columns.end(),
                                               [&](const std::string& c) { return sameName(c, facts.numbered); });
    std::vector<std::string> quoted;
    for (const std::string& c : columns) quoted.push_back(quoteIdentifier(c));
    s.sql = numberedMarkers(dialect_.insertSql(quoteIdentifier(table), quoted,
                                               s.returning ? quoteIdentifier(facts.numbered) : std::string()),
                            dialect_);
    return remember(std::move(key), std::move(s));
}

const PgSession::StatementPtr& PgSession::numberedInsertStatement(const Statement& insert) {
    std::string key = "R\x1f" + insert.table;
    for (const std::string& column : insert.insertColumns) key += "\x1f" + column;
    auto found = statements_.find(key);
    if (found != statements_.end()) return found->second;
    Statement s;
    s.table = insert.table;
    s.insertColumns = insert.insertColumns;
    s.insertColumns.push_back(insert.numbered);
    std::vector<std::string> quoted;
    for (const std::string& c : s.insertColumns) quoted.push_back(quoteIdentifier(c));
    s.sql = numberedMarkers(dialect_.insertWithNumberSql(quoteIdentifier(insert.table), quoted), dialect_);
    return remember(std::move(key), std::move(s));
}

const PgSession::StatementPtr& PgSession::updateStatement(const std::string& table,
                                                          const std::vector<std::string>& setColumns,
                                                          const std::vector<std::string>& keyColumns,
                                                          const std::vector<Value>& keyValues) {
    std::string key = "U\x1f" + table;
    for (const std::string& column : setColumns) key += "\x1f" + column;
    key += "\x1e";
    for (std::size_t i = 0; i < keyColumns.size(); ++i)
        key += (keyValues[i].isNull() ? "\x1fN" : "\x1f=") + keyColumns[i];
    auto found = statements_.find(key);
    if (found != statements_.end()) return found->second;
    Statement s;
    s.table = table;
    std::string sql = "UPDATE " + quoteIdentifier(table) + " SET ";
    for (std::size_t i = 0; i < setColumns.size(); ++i)
        sql += (i == 0 ? "" : ", ") + quoteIdentifier(setColumns[i]) + " = ?";
    for (std::size_t i = 0; i < keyColumns.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + quoteIdentifier(keyColumns[i]) +
               (keyValues[i].isNull() ? " IS NULL" : " = ?");
    s.sql = numberedMarkers(sql, dialect_);
    return remember(std::move(key), std::move(s));
}

long PgSession::run(const Statement& statement, const std::vector<Value>& values, std::optional<Value>* returned) {
    conn_->makeReady();
    PGconn* c = conn_->raw();
    bool& prepared = preparedNames_[statement.name];
    if (!prepared) {
        // Prepared statements belong to the connection, not to a transaction: a rollback keeps them.
        conn_->checked(PQprepare(c, statement.name.c_str(), statement.sql.c_str(), static_cast<int>(values.size()),
                                 nullptr),
                       PGRES_COMMAND_OK, "PQprepare");
        prepared = true;
    }
    texts_.resize(values.size());
    pointers_.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        encodeText(values[i], texts_[i]);
        pointers_[i] = values[i].isNull() ? nullptr : texts_[i].c_str();
    }
    Result r(PQexecPrepared(c, statement.name.c_str(), static_cast<int>(values.size()), pointers_.data(), nullptr,
                            nullptr, 0));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw conn_->failure(r.get(), "PQexecPrepared");
    if (returned) {
        returned->reset();
        if (PQntuples(r.get()) > 0 && PQnfields(r.get()) > 0 && !PQgetisnull(r.get(), 0, 0))
            *returned = Value::integer(std::atoll(PQgetvalue(r.get(), 0, 0)));
    }
    return std::atol(PQcmdTuples(r.get()));
}

void PgSession::writeRow(const StatementPtr& statement, const std::vector<Value>& values) {
    lastNumber_.reset();
    group_.write([&] {
        const long changed = run(*statement, values, statement->returning ? &lastNumber_ : nullptr);
        // A row the server numbered is written again with that number.
        if (statement->returning && lastNumber_ && !statement->numberGiven)
            group_.keep(numberedInsertStatement(*statement), replayer_, values, {*lastNumber_}, changed);
        else
            group_.keep(statement, replayer_, values, {}, changed);
        return changed;
    });
}

void PgSession::insertRow(const std::string& table, const std::vector<std::string>& columns,
                          const std::vector<Value>& values) {
    if (columns.size() != values.size())
        throw Error(errc::InvalidArgument, "insertRow: as many values as columns are needed", kSource);
    const TableFacts& facts = factsOf(table);
    if (facts.serverMade.empty()) {
        writeRow(insertStatement(table, columns), values);
        return;
    }
    std::vector<std::string> writtenColumns;
    std::vector<Value> writtenValues;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const bool made = std::any_of(facts.serverMade.begin(), facts.serverMade.end(),
                                      [&](const std::string& m) { return sameName(m, columns[i]); });
        if (made) continue;
        writtenColumns.push_back(columns[i]);
        writtenValues.push_back(values[i]);
    }
    writeRow(insertStatement(table, writtenColumns), writtenValues);
}

void PgSession::insertListedRow(const std::string& table, const std::vector<std::string>& columns, std::uint64_t listId,
                                const std::vector<Value>& values) {
    if (listId != lastListId_ || !lastListStatement_ || !factsOf(table).serverMade.empty()) {
        if (!factsOf(table).serverMade.empty()) {
            insertRow(table, columns, values);
            return;
        }
        if (columns.size() != values.size())
            throw Error(errc::InvalidArgument, "insertRow: as many values as columns are needed", kSource);
        lastListStatement_ = insertStatement(table, columns);
        lastListId_ = listId;
    }
    writeRow(lastListStatement_, values);
}

long PgSession::updateRow(const std::string& table, const std::vector<std::string>& setColumns,
                          const std::vector<Value>& setValues, const std::vector<std::string>& keyColumns,
                          const std::vector<Value>& keyValues) {
    if (setColumns.size() != setValues.size() || keyColumns.size() != keyValues.size() || setColumns.empty())
        throw Error(errc::InvalidArgument, "updateRow: as many values as columns are needed", kSource);
    const TableFacts& facts = factsOf(table);
    std::vector<std::string> columns;
    std::vector<Value> values;
    for (std::size_t i = 0; i < setColumns.size(); ++i) {
        const bool made = std::any_of(facts.serverMade.begin(), facts.serverMade.end(),
                                      [&](const std::string& m) { return sameName(m, setColumns[i]); });
        if (made) continue;
        columns.push_back(setColumns[i]);
        values.push_back(setValues[i]);
    }
    if (columns.empty() && !keyColumns.empty()) {
        // Nothing the server lets us write: the key set to itself still finds (and counts) the row.
        columns.push_back(keyColumns.front());
        values.push_back(keyValues.front());
    } else if (columns.empty()) {
        columns = setColumns;
        values = setValues;
    }
    const StatementPtr statement = updateStatement(table, columns, keyColumns, keyValues);
    for (const Value& v : keyValues)
        if (!v.isNull()) values.push_back(v);
    return group_.write([&] {
        const long changed = run(*statement, values, nullptr);
        group_.keep(statement, replayer_, values, {}, changed);
        return changed;
    });
}

long PgSession::Replayer::rewrite(const StatementPtr& statement, const std::vector<Value>& values) {
    return session.run(*statement, values, nullptr);
}

// ---- The write group's hooks ----

void PgSession::beginGroup() {
    savepointHeld_ = false;
    conn_->execute("BEGIN");
}

void PgSession::commitGroup() {
    savepointHeld_ = false;
    conn_->makeReady();
    Result r = conn_->checked(PQexec(conn_->raw(), "COMMIT"), PGRES_COMMAND_OK, "COMMIT");
    // The server answers COMMIT of a transaction it spoiled with a rollback, and says so only here.
    if (std::string_view(PQcmdStatus(r.get())) != "COMMIT")
        throw providerFailure({{0, "40000", "El servidor deshizo la transacción en lugar de confirmarla", kSource}});
}

void PgSession::restartGroup() {
    savepointHeld_ = false;
    conn_->execute("ROLLBACK; BEGIN");
}

void PgSession::abandonGroup() noexcept {
    savepointHeld_ = false;
    try {
        conn_->execute("ROLLBACK");
    } catch (const Error&) {
        // Nothing left to roll back, or the link is gone; the loss is what gets reported.
    }
}

bool PgSession::groupSurvived(const Error&) { return conn_->transactionStatus() == PQTRANS_INTRANS; }

void PgSession::checkSoundBeforeCommit() {
    if (conn_->transactionStatus() == PQTRANS_INTRANS) return;
    throw providerFailure({{0, conn_->lost() ? "08S01" : "25P02",
                            "El servidor deshizo la transacción abierta antes de confirmarla", kSource}});
}

void PgSession::beginBatch() {
    const std::string mark = dialect_.savepointSql(sql::kBatchSavepoint);
    // The previous batch's savepoint is released and the new one marked in one round trip.
    if (savepointHeld_)
        conn_->execute(*dialect_.releaseSavepointSql(sql::kBatchSavepoint) + "; " + mark);
    else
        conn_->execute(mark);
    savepointHeld_ = true;
}

void PgSession::endBatch() {
    // The savepoint stays until the next batch or the COMMIT releases it, saving a round trip.
}

void PgSession::undoBatch() { conn_->execute(dialect_.rollbackToSavepointSql(sql::kBatchSavepoint)); }

}  // namespace dbaccess::pg
