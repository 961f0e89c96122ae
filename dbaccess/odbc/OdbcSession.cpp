#include "dbaccess/odbc/OdbcSession.h"

#include "dbaccess/CatalogueNamePattern.h"
#include "dbaccess/Error.h"
#include "dbaccess/odbc/OdbcCursor.h"
#include "dbaccess/odbc/SingleTable.h"

#include <sqlucode.h>

#include <QString>

#include <algorithm>
#include <optional>
#include <utility>

namespace dbaccess::odbc {

namespace {

constexpr std::size_t kMaxPreparedStatements = 64;

std::string lowered(const std::string& name) { return QString::fromStdString(name).toLower().toStdString(); }

std::string columnText(SQLHSTMT statement, SQLUSMALLINT column, const Link& link) {
    SQLWCHAR buffer[512] = {};
    SQLLEN indicator = 0;
    link.check(SQLGetData(statement, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator), SQL_HANDLE_STMT,
               statement, "SQLGetData");
    if (indicator == SQL_NULL_DATA || indicator < 0) return {};
    return fromWide(buffer, std::min<std::size_t>(static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR), 511));
}

// Whether a column of the current row holds a value (is not null).
bool columnHolds(SQLHSTMT statement, SQLUSMALLINT column, const Link& link) {
    SQLWCHAR buffer[2] = {};
    SQLLEN indicator = 0;
    // A longer value is cut (SQL_SUCCESS_WITH_INFO): only whether there is one matters.
    link.check(SQLGetData(statement, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator), SQL_HANDLE_STMT,
               statement, "SQLGetData");
    return indicator != SQL_NULL_DATA;
}

SQLLEN columnNumber(SQLHSTMT statement, SQLUSMALLINT column, const Link& link) {
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    link.check(SQLGetData(statement, column, SQL_C_SLONG, &value, sizeof value, &indicator), SQL_HANDLE_STMT, statement,
               "SQLGetData");
    return indicator == SQL_NULL_DATA ? 0 : value;
}

// Walks the rows of a catalogue function's result (schema name in column 2) and hands `onRow` the
// rows of one schema: `schema` when the server said which one the bare name reaches, else the
// first one reported.
template <class OnRow>
void forRowsOfFirstSchema(SQLHSTMT statement, const Link& link, const std::string& schema, OnRow onRow) {
    std::optional<std::string> firstSchema;
    if (!schema.empty()) firstSchema = schema;
    for (;;) {
        const SQLRETURN rc = SQLFetch(statement);
        if (rc == SQL_NO_DATA) return;
        link.check(rc, SQL_HANDLE_STMT, statement, "SQLFetch");
        std::string schema = columnText(statement, 2, link);
        if (!firstSchema)
            firstSchema = std::move(schema);
        else if (schema != *firstSchema)
            continue;
        onRow();
    }
}

}  // namespace

OdbcSession::OdbcSession(std::shared_ptr<const Link> link)
    : link_(std::move(link)), group_(*this, kGroupLimits, link_->dialect().groupsWrites()) {
    registerOpenSession(this);
}

OdbcSession::~OdbcSession() {
    unregisterOpenSession(this);
    prepared_.clear();
    // Connection::Close commits and reports; this is the last resort when a session is dropped
    // without closing, and there is nobody left to tell.
    try {
        group_.commit();
    } catch (const Error&) {
    }
}

std::unique_ptr<Cursor> OdbcSession::tables() { return catalogue(std::nullopt); }

std::unique_ptr<Cursor> OdbcSession::tablesPossiblyNamed(const std::string& name) {
    return catalogue(catalogueNamePattern(name));
}

std::unique_ptr<Cursor> OdbcSession::catalogue(const std::optional<std::string>& namePattern) {
    return group_.read([&]() -> std::unique_ptr<Cursor> {
        Handle statement = link_->newStatement();
        // The schema and table names of SQLTables are search patterns (the statement's
        // metadata-id attribute is left false); null ones list everything. With a table name,
        // the schema is given as '%' too: psqlODBC reads a null schema beside a table name as the
        // schemas of the search path, and would miss a table that the whole catalogue lists.
        WideString pattern, anySchema;
        if (namePattern) {
            pattern = toWide(*namePattern);
            anySchema = toWide("%");
        }
        link_->check(SQLTablesW(statement.get(), nullptr, 0,
                                namePattern ? const_cast<SQLWCHAR*>(anySchema.data()) : nullptr,
                                namePattern ? static_cast<SQLSMALLINT>(anySchema.size()) : 0,
                                namePattern ? const_cast<SQLWCHAR*>(pattern.data()) : nullptr,
                                namePattern ? static_cast<SQLSMALLINT>(pattern.size()) : 0, nullptr, 0),
                     SQL_HANDLE_STMT, statement.get(), "SQLTables");
        return std::make_unique<OdbcCursor>(link_, std::move(statement),
                                            std::vector<std::string>{"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME",
                                                                     "TABLE_TYPE"});
    });
}

std::vector<std::optional<ColumnType>> OdbcSession::markerTypes(const std::string& sql,
                                                                const std::vector<Value>& params) {
    // Only where a mismatch costs (on SQL Server a seek becomes a scan); elsewhere the values
    // describe themselves as before.
    std::vector<std::optional<ColumnType>> types;
    if (params.empty() || !dialect().typedMarkers()) return types;
    const std::vector<std::string> columns = comparedColumnsOf(sql, dialect());
    if (std::all_of(columns.begin(), columns.end(), [](const std::string& c) { return c.empty(); })) return types;
    const std::string table = singleTableOf(sql, dialect());
    if (table.empty()) return types;
    const auto& known = columnTypes(table);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto found = i < columns.size() ? known.find(columns[i]) : known.end();
        if (found == known.end())
            types.emplace_back();
        else
            types.emplace_back(found->second);
    }
    return types;
}

std::unique_ptr<Cursor> OdbcSession::query(const std::string& sql, const std::vector<Value>& params) {
    return group_.read([&]() -> std::unique_ptr<Cursor> {
        const std::vector<std::optional<ColumnType>> types = markerTypes(sql, params);
        Handle statement = link_->newStatement();
        ParameterBinder binder(roundsLikeSqlServer(), link_->longValues());
        link_->check(binder.bind(statement.get(), params, types), SQL_HANDLE_STMT, statement.get(), "SQLBindParameter");
        const WideString text = toWide(sql);
        link_->check(SQLExecDirectW(statement.get(), const_cast<SQLWCHAR*>(text.data()),
                                    static_cast<SQLINTEGER>(text.size())),
                     SQL_HANDLE_STMT, statement.get(), "SQLExecDirect");
        return std::make_unique<OdbcCursor>(link_, std::move(statement), std::vector<std::string>{},
                                            singleTableOf(sql, dialect()));
    });
}

std::string OdbcSession::quoteIdentifier(std::string_view name) const { return dialect().quoteIdentifier(name); }

std::vector<std::string> OdbcSession::quotedAll(const std::vector<std::string>& names) const {
    std::vector<std::string> quoted;
    quoted.reserve(names.size());
    for (const std::string& name : names) quoted.push_back(quoteIdentifier(name));
    return quoted;
}

std::string OdbcSession::translateSql(const std::string& sql) const { return dialect().translateSql(sql); }

// Asked once per table: the MA_CUENTAS rule opens a recordset on the table for every duplicate
// row, and each wants the key its updates are written by.
std::vector<std::string> OdbcSession::primaryKey(const std::string& table) {
    if (const auto& known = tables_.of(table).primaryKey) return *known;
    // Asked before the catalogue function runs: on a server with one pending result per
    // connection, no other statement may run while its rows wait to be read.
    const std::string schema = schemaOf(table);
    std::vector<std::string> names = group_.read([&] {
        Handle statement = link_->newStatement();
        const WideString name = toWide(table);
        link_->check(SQLPrimaryKeysW(statement.get(), nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(name.data()),
                                     static_cast<SQLSMALLINT>(name.size())),
                     SQL_HANDLE_STMT, statement.get(), "SQLPrimaryKeys");
        std::vector<std::pair<SQLLEN, std::string>> keys;
        forRowsOfFirstSchema(statement.get(), *link_, schema, [&] {
            keys.emplace_back(columnNumber(statement.get(), 5, *link_), columnText(statement.get(), 4, *link_));
        });
        std::sort(keys.begin(), keys.end());
        std::vector<std::string> names;
        for (auto& k : keys) names.push_back(std::move(k.second));
        return names;
    });
    tables_.of(table).primaryKey = names;
    return names;
}

std::string OdbcSession::searchPattern(const std::string& name) const { return link_->searchPattern(name); }

const std::map<std::string, ColumnType>& OdbcSession::columnTypes(const std::string& table) {
    if (const auto& known = tables_.of(table).columnTypes) return *known;
    const std::string schema = schemaOf(table);  // before SQLColumns: see primaryKey
    ColumnSet nullable, required;
    std::map<std::string, ColumnType> types = group_.read([&] {
        std::map<std::string, ColumnType> byName;
        Handle statement = link_->newStatement();
        const WideString pattern = toWide(searchPattern(table));
        link_->check(SQLColumnsW(statement.get(), nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(pattern.data()),
                                 static_cast<SQLSMALLINT>(pattern.size()), nullptr, 0),
                     SQL_HANDLE_STMT, statement.get(), "SQLColumns");
        forRowsOfFirstSchema(statement.get(), *link_, schema, [&] {
            // The search pattern may also match names that differ only where it has wildcards. The
            // letter case is the server's to judge: under a case-insensitive collation a name in
            // another case names the same table, and the catalogue gives it as it was created.
            if (!equalsNoCase(columnText(statement.get(), 3, *link_), table)) return;
            ColumnType type;
            const std::string column = columnText(statement.get(), 4, *link_);
            type.sqlType = static_cast<SQLSMALLINT>(columnNumber(statement.get(), 5, *link_));
            type.inTicks = equalsNoCase(columnText(statement.get(), 6, *link_), "datetime");
            type.size = static_cast<SQLULEN>(std::max<SQLLEN>(columnNumber(statement.get(), 7, *link_), 0));
            type.digits = static_cast<SQLSMALLINT>(columnNumber(statement.get(), 9, *link_));
            // Read in column order, which some drivers require of SQLGetData.
            const SQLLEN takesNull = columnNumber(statement.get(), 11, *link_);
            const bool hasDefault = columnHolds(statement.get(), 13, *link_);
            if (takesNull == SQL_NULLABLE)
                nullable.insert(column);
            else if (takesNull == SQL_NO_NULLS && !hasDefault)
                required.insert(column);
            byName.emplace(column, type);
        });
        return byName;
    });
    TableFacts& facts = tables_.of(table);
    facts.nullableColumns = std::move(nullable);
    facts.requiredWithoutDefault = std::move(required);
    return *(facts.columnTypes = std::move(types));
}

OdbcSession::Prepared& OdbcSession::prepare(const WriteShape& shape) {
    auto found = prepared_.find(shape.key);
    if (found != prepared_.end()) return found->second;
    if (prepared_.size() >= kMaxPreparedStatements) {
        for (const auto& entry : prepared_) retiredBindCalls_ += entry.second.binder.bindCalls();
        prepared_.clear();
    }

    Prepared prepared{link_->newStatement(), {}, ParameterBinder(roundsLikeSqlServer(), link_->longValues())};
    const auto& types = columnTypes(shape.table);
    for (const std::string& column : shape.markerColumns) {
        auto exact = types.find(column);
        if (exact == types.end())
            exact = std::find_if(types.begin(), types.end(),
                                 [&](const auto& t) { return lowered(t.first) == lowered(column); });
        prepared.types.push_back(exact == types.end() ? std::nullopt : std::optional<ColumnType>(exact->second));
    }
    const WideString text = toWide(shape.sql);
    link_->check(SQLPrepareW(prepared.statement.get(), const_cast<SQLWCHAR*>(text.data()),
                             static_cast<SQLINTEGER>(text.size())),
                 SQL_HANDLE_STMT, prepared.statement.get(), "SQLPrepare");
    return prepared_.emplace(shape.key, std::move(prepared)).first->second;
}

const OdbcSession::Shape& OdbcSession::remember(WriteShape shape) {
    // Kept writes hold their own reference, so forgetting shapes never disturbs a replay.
    if (shapes_.size() >= 4 * kMaxPreparedStatements) shapes_.clear();
    ShapeKey key = shape.key;
    return shapes_.emplace(std::move(key), std::make_shared<const WriteShape>(std::move(shape))).first->second;
}

const OdbcSession::Shape& OdbcSession::insertShape(const std::string& table, const std::vector<std::string>& columns) {
    ShapeKey key;
    key.kind = ShapeKey::Kind::Insert;
    key.table = table;
    key.columns = columns;
    auto found = shapes_.find(key);
    if (found != shapes_.end()) return found->second;

    WriteShape shape;
    shape.key = std::move(key);
    shape.table = table;
    shape.markerColumns = columns;
    shape.insertColumns = columns;
    const std::string& numbered = autoIncrementColumn(table);
    shape.returning = !numbered.empty() && dialect().returnsNumberWithInsert();
    if (shape.returning) {
        shape.numbered = numbered;
        shape.numberGiven = std::any_of(columns.begin(), columns.end(),
                                        [&](const std::string& c) { return lowered(c) == lowered(numbered); });
    }
    shape.sql = dialect().insertSql(quoteIdentifier(table), quotedAll(columns),
                                    shape.returning ? quoteIdentifier(numbered) : std::string());
    return remember(std::move(shape));
}

const OdbcSession::Shape& OdbcSession::numberedInsertShape(const WriteShape& insert) {
    ShapeKey key = insert.key;
    key.kind = ShapeKey::Kind::InsertWithNumber;
    auto found = shapes_.find(key);
    if (found != shapes_.end()) return found->second;
    WriteShape shape;
    shape.key = key;
    shape.table = insert.table;
    shape.insertColumns = insert.insertColumns;
    shape.insertColumns.push_back(insert.numbered);
    shape.markerColumns = shape.insertColumns;
    shape.sql = dialect().insertWithNumberSql(quoteIdentifier(insert.table), quotedAll(shape.insertColumns));
    return remember(std::move(shape));
}

const OdbcSession::Shape& OdbcSession::updateShape(const std::string& table, const std::vector<std::string>& setColumns,
                                                   const std::vector<std::string>& keyColumns,
                                                   const std::vector<Value>& keyValues) {
    ShapeKey key;
    key.kind = ShapeKey::Kind::Update;
    key.table = table;
    key.columns = setColumns;
    for (std::size_t i = 0; i < keyColumns.size(); ++i) key.keys.emplace_back(keyColumns[i], keyValues[i].isNull());
    auto found = shapes_.find(key);
    if (found != shapes_.end()) return found->second;

    WriteShape shape;
    shape.key = std::move(key);
    shape.table = table;
    shape.sql = "UPDATE " + quoteIdentifier(table) + " SET ";
    for (std::size_t i = 0; i < setColumns.size(); ++i) {
        shape.sql += (i == 0 ? "" : ", ") + quoteIdentifier(setColumns[i]) + " = ?";
        shape.markerColumns.push_back(setColumns[i]);
    }
    for (std::size_t i = 0; i < keyColumns.size(); ++i) {
        const bool null = keyValues[i].isNull();
        shape.sql += (i == 0 ? " WHERE " : " AND ") + quoteIdentifier(keyColumns[i]) + (null ? " IS NULL" : " = ?");
        if (!null) shape.markerColumns.push_back(keyColumns[i]);
    }
    return remember(std::move(shape));
}

long OdbcSession::rewrite(const std::shared_ptr<const WriteShape>& shape, const std::vector<Value>& values) {
    return static_cast<long>(run(prepare(*shape), values, nullptr));
}

void OdbcSession::beginBatch() {
    if (dialect().batchSavepoint()) link_->execute(dialect().savepointSql(sql::kBatchSavepoint));
}

void OdbcSession::endBatch() {
    if (!dialect().batchSavepoint()) return;
    if (const auto release = dialect().releaseSavepointSql(sql::kBatchSavepoint)) link_->execute(*release);
}

void OdbcSession::undoBatch() {
    // Whether the group survived is asked first: where the server may have ended the transaction
    // (SQL Server), going back to a savepoint of a transaction that is gone would fail, or undo
    // nothing of a fresh one.
    if (!dialect().failedStatementSpoilsTransaction() && dialect().openTransactionsQuery()) {
        const std::optional<long> open = openTransactions();
        if (open && *open == 0) {
            transactionEndedByServer_ = true;
            ProviderError record;
            record.description = "El servidor deshizo la transacción abierta al fallar un lote";
            record.source = "Exportador";
            throw providerFailure({record});  // the write group rescues the group by replay
        }
    }
    // A batch that is one statement undid itself; the earlier rows are all still there.
    if (!dialect().batchSavepoint()) return;
    link_->execute(dialect().rollbackToSavepointSql(sql::kBatchSavepoint));
    endBatch();
}

void OdbcSession::beginGroup() { link_->setAutocommit(false); }

void OdbcSession::commitGroup() {
    link_->endTransaction(true);
    link_->setAutocommit(true);
}

void OdbcSession::restartGroup() {
    if (!std::exchange(transactionEndedByServer_, false)) {
        // Autocommit stays off: the first replayed statement opens the fresh transaction.
        link_->endTransaction(false);
        return;
    }
    // The server rolled back already and the driver may not know: its rollback finds nothing to
    // undo, which some drivers report as a failure. Such a driver still counts itself inside a
    // transaction and would write the replay in autocommit, so one is opened for it.
    bool rollbackFailed = false;
    try {
        link_->endTransaction(false);
    } catch (const Error&) {
        if (link_->lost()) throw;
        rollbackFailed = true;
    }
    // A rollback that neither failed nor opened a transaction would leave the replay in autocommit,
    // its rows committed one by one and, should the COMMIT's question then find no transaction,
    // written a second time: where the statement opens a transaction only when none is open, it is
    // always sent.
    if (rollbackFailed || dialect().reopenAfterEveryRollback())
        if (const auto reopen = dialect().reopenTransactionSql()) link_->execute(*reopen);
}

void OdbcSession::abandonGroup() noexcept {
    // Each step on its own: a rollback that finds no transaction must not keep autocommit off.
    try {
        link_->endTransaction(false);
    } catch (const Error&) {
        // Nothing left to roll back, or the link is gone; the loss is what gets reported.
    }
    try {
        link_->setAutocommit(true);
    } catch (const Error&) {
    }
}

void OdbcSession::setTransactionCounter(std::function<long()> counter) { transactionCounter_ = std::move(counter); }

std::optional<long> OdbcSession::openTransactions() {
    if (transactionCounter_) return transactionCounter_();
    const auto ask = dialect().openTransactionsQuery();
    if (!ask) return std::nullopt;
    Handle statement = link_->newStatement();
    const WideString text = toWide(*ask);
    link_->check(SQLExecDirectW(statement.get(), const_cast<SQLWCHAR*>(text.data()),
                                static_cast<SQLINTEGER>(text.size())),
                 SQL_HANDLE_STMT, statement.get(), "SQLExecDirect");
    link_->check(SQLFetch(statement.get()), SQL_HANDLE_STMT, statement.get(), "SQLFetch");
    const SQLLEN count = columnNumber(statement.get(), 1, *link_);
    SQLFreeStmt(statement.get(), SQL_CLOSE);
    return static_cast<long>(count);
}

bool OdbcSession::groupSurvived(const Error&) {
    if (dialect().failedStatementSpoilsTransaction()) return false;
    // SQL Server ends the whole transaction on some failures (an error inside a trigger, a trigger's
    // ROLLBACK, a deadlock victim, XACT_ABORT); the next statement would then silently open a new
    // one without the group's earlier rows. Only the server can say which happened.
    const std::optional<long> open = openTransactions();
    if (!open || *open > 0) return true;
    transactionEndedByServer_ = true;
    return false;
}

void OdbcSession::checkSoundBeforeCommit() {
    // PostgreSQL answers COMMIT of a spoiled transaction with a silent rollback. A statement that
    // runs only in a sound transaction (and reads nothing, so psqlODBC opens no cursor for it) finds
    // out first; the COMMIT releases the savepoint.
    if (dialect().failedStatementSpoilsTransaction()) {
        link_->execute(dialect().savepointSql("exportador_sano"));
        return;
    }
    // A transaction the server ended on a failure that reached no write of ours (a read's
    // deadlock, say) is found here, before COMMIT would report the rows saved.
    const std::optional<long> open = openTransactions();
    if (open && *open == 0) {
        transactionEndedByServer_ = true;
        ProviderError record;
        record.description = "El servidor deshizo la transacción abierta antes de confirmarla";
        record.source = "Exportador";
        throw providerFailure({record});
    }
}

void OdbcSession::afterFailedReadOutsideGroup() noexcept {
    // psqlODBC reads through a cursor inside a transaction of its own even in autocommit mode; a
    // failure there would leave the connection refusing every later command.
    if (!dialect().failedStatementSpoilsTransaction()) return;
    try {
        // The driver may believe it is in autocommit mode, so SQLEndTran would not reach the server.
        link_->execute("ROLLBACK");
    } catch (const Error&) {
        // Nothing of ours is in that transaction; the read's own failure is what gets reported.
    }
}

SQLLEN OdbcSession::run(Prepared& prepared, const std::vector<Value>& values, std::optional<Value>* returned) {
    SQLHSTMT s = prepared.statement.get();
    link_->check(prepared.binder.bind(s, values, prepared.types), SQL_HANDLE_STMT, s, "SQLBindParameter");
    link_->freeForStatement();
    try {
        return runBound(s, returned);
    } catch (const Error&) {
        // A batch whose first statement failed still holds the results of the others; on a
        // server with one pending result per connection they would block the next statement
        // (the question whether the transaction survived, to begin with).
        SQLFreeStmt(s, SQL_CLOSE);
        throw;
    }
}

SQLLEN OdbcSession::runBound(SQLHSTMT s, std::optional<Value>* returned) {
    SQLRETURN rc = SQLExecute(s);
    if (rc != SQL_NO_DATA) link_->check(rc, SQL_HANDLE_STMT, s, "SQLExecute");
    // A batch (SQL Server's "INSERT …; SELECT SCOPE_IDENTITY()", a replay wrapped in IDENTITY_INSERT)
    // gives one result per statement, and a trigger's own changes may report counts before the
    // statement's. The statement's count is the last count of a result without columns (or, when
    // every result has columns, as for INSERT … RETURNING, the first result's); the number given
    // back is the first value of the first result with columns.
    SQLLEN rows = 0;
    std::optional<SQLLEN> firstCount;
    bool counted = false;
    while (rc != SQL_NO_DATA) {
        SQLSMALLINT columns = 0;
        link_->check(SQLNumResultCols(s, &columns), SQL_HANDLE_STMT, s, "SQLNumResultCols");
        SQLLEN count = -1;
        link_->check(SQLRowCount(s, &count), SQL_HANDLE_STMT, s, "SQLRowCount");
        if (!firstCount) firstCount = count;
        if (columns == 0 && count >= 0) {
            rows = count;
            counted = true;
        }
        if (columns > 0 && returned && !*returned) {
            Value number;
            if (fetchNumber(s, number) && !number.isNull()) *returned = std::move(number);
        }
        rc = SQLMoreResults(s);
        if (rc != SQL_NO_DATA) link_->check(rc, SQL_HANDLE_STMT, s, "SQLMoreResults");
    }
    if (!counted && firstCount && *firstCount > 0) rows = *firstCount;
    SQLFreeStmt(s, SQL_CLOSE);
    return rows;
}

bool OdbcSession::fetchNumber(SQLHSTMT s, Value& number) {
    const SQLRETURN fetched = SQLFetch(s);
    if (fetched == SQL_NO_DATA) return false;
    link_->check(fetched, SQL_HANDLE_STMT, s, "SQLFetch");
    SQLBIGINT value = 0;
    SQLLEN indicator = SQL_NULL_DATA;
    link_->check(SQLGetData(s, 1, SQL_C_SBIGINT, &value, sizeof value, &indicator), SQL_HANDLE_STMT, s, "SQLGetData");
    number = indicator == SQL_NULL_DATA ? Value() : Value::integer(value);
    return true;
}

void OdbcSession::insertRow(const std::string& table, const std::vector<std::string>& columns,
                            const std::vector<Value>& values) {
    if (columns.size() != values.size()) throw misuse("insertRow necesita tantos valores como columnas.", "ODBC");
    lastNumber_.reset();
    askForLastNumber_ = false;
    const ColumnSet& made = serverMadeColumns(table);
    std::vector<std::string> writtenColumns;
    std::vector<Value> writtenValues;
    if (!made.empty()) {
        writtenColumns = columns;
        writtenValues = values;
        leaveOutServerMadeColumns(writtenColumns, writtenValues, made);
    }
    const std::vector<Value>& row = made.empty() ? values : writtenValues;
    const Shape shape = insertShape(table, made.empty() ? columns : writtenColumns);
    const bool alone = shape->returning && !shape->numberGiven && !numbersRewritable(table);
    // Earlier rows are committed with their own COMMIT, so that this row's group holds it alone.
    if (alone) group_.commit();
    group_.write([&] {
        const long changed = static_cast<long>(run(prepare(*shape), row, shape->returning ? &lastNumber_ : nullptr));
        // A row the server numbered is written again with that number.
        if (shape->returning && lastNumber_ && !shape->numberGiven)
            group_.keep(numberedInsertShape(*shape), *this, row, {*lastNumber_}, changed);
        else
            group_.keep(shape, *this, row, {}, changed);
        return changed;
    });
    if (alone) group_.commitAfter(1);
    askForLastNumber_ = !autoIncrementColumn(table).empty() && !shape->returning;
}

bool OdbcSession::numbersRewritable(const std::string& table) {
    const auto found = numbersRewritable_.find(table);
    if (found != numbersRewritable_.end()) return found->second;
    bool rewritable = true;
    if (const auto ask = dialect().numberedInsertPermissionQuery()) {
        try {
            const Value answer = singleValue(*ask, {Value::text(quoteIdentifier(table))});
            rewritable = answer.type() == ValueType::Integer && answer.asInteger() == 1;
        } catch (const Error&) {
            rewritable = false;  // committing each row is always safe
        }
    }
    return numbersRewritable_.emplace(table, rewritable).first->second;
}

std::optional<Value> OdbcSession::lastInsertedAutoIncrement() {
    if (lastNumber_ || !askForLastNumber_) return lastNumber_;
    askForLastNumber_ = false;
    if (const auto ask = dialect().lastNumberQuery()) lastNumber_ = singleValue(*ask);
    if (lastNumber_ && lastNumber_->type() == ValueType::Decimal) {  // @@IDENTITY is numeric(38,0)
        Value asInteger = Value::integer(std::stoll(lastNumber_->asDecimal().text));
        lastNumber_ = std::move(asInteger);
    }
    if (lastNumber_ && lastNumber_->isNull()) lastNumber_.reset();
    return lastNumber_;
}

Value OdbcSession::singleValue(const std::string& sql, const std::vector<Value>& params) {
    std::unique_ptr<Cursor> cursor = query(sql, params);
    std::vector<Value> row;
    if (!cursor->next(row) || row.empty()) return Value();
    Value value = row.front();
    while (cursor->next(row)) {
    }
    return value;
}

const std::string& OdbcSession::autoIncrementColumn(const std::string& table) {
    if (const auto& known = tables_.of(table).autoIncrementColumn) return *known;
    std::string numbered;
    std::unique_ptr<Cursor> shape = query("SELECT * FROM " + quoteIdentifier(table) + " WHERE 1 = 0", {});
    for (const ColumnInfo& c : shape->columns())
        if (c.autoIncrement.value_or(false)) numbered = c.name;
    std::vector<Value> row;
    while (shape->next(row)) {
    }
    return *(tables_.of(table).autoIncrementColumn = std::move(numbered));
}

long OdbcSession::updateRow(const std::string& table, const std::vector<std::string>& setColumns,
                            const std::vector<Value>& setValues, const std::vector<std::string>& keyColumns,
                            const std::vector<Value>& keyValues) {
    if (setColumns.size() != setValues.size() || keyColumns.size() != keyValues.size() || setColumns.empty())
        throw misuse("updateRow necesita tantos valores como columnas.", "ODBC");
    std::vector<std::string> columns = setColumns;
    std::vector<Value> values = setValues;
    leaveOutServerMadeColumns(columns, values, serverMadeColumns(table));
    if (columns.empty() && !keyColumns.empty()) {
        // Nothing the server lets us write: the key set to itself still finds (and counts) the row.
        columns.push_back(keyColumns.front());
        values.push_back(keyValues.front());
    } else if (columns.empty()) {
        columns = setColumns;  // no key either: the server is left to refuse it
        values = setValues;
    }
    const Shape shape = updateShape(table, columns, keyColumns, keyValues);
    for (const Value& v : keyValues)
        if (!v.isNull()) values.push_back(v);
    return group_.write([&] {
        const long changed = static_cast<long>(run(prepare(*shape), values, nullptr));
        group_.keep(shape, *this, values, {}, changed);
        return changed;
    });
}

void OdbcSession::commit() { group_.commit(); }

const std::string& OdbcSession::schemaOf(const std::string& table) {
    if (const auto& known = tables_.of(table).schema) return *known;
    std::string schema;
    if (const auto ask = dialect().schemaOfTableQuery()) {
        const Value answer = singleValue(*ask, {Value::text(quoteIdentifier(table))});
        if (answer.type() == ValueType::Text) schema = answer.asText();
    }
    return *(tables_.of(table).schema = std::move(schema));
}

const ColumnSet& OdbcSession::serverMadeColumns(const std::string& table) {
    if (const auto& known = tables_.of(table).serverMadeColumns) return *known;
    ColumnSet made;
    if (const auto ask = dialect().serverMadeColumnsQuery()) {
        std::unique_ptr<Cursor> names = query(*ask, {Value::text(quoteIdentifier(table))});
        std::vector<Value> row;
        while (names->next(row))
            if (!row.empty() && row.front().type() == ValueType::Text) made.insert(row.front().asText());
    }
    return *(tables_.of(table).serverMadeColumns = std::move(made));
}

bool OdbcSession::roundsLikeSqlServer() const { return dialect().roundsLikeSqlServer(); }

long OdbcSession::writeBindCalls() const {
    long calls = retiredBindCalls_;
    for (const auto& entry : prepared_) calls += entry.second.binder.bindCalls();
    return calls;
}

bool OdbcSession::broken() const { return group_.broken() || link_->lost(); }

}  // namespace dbaccess::odbc
