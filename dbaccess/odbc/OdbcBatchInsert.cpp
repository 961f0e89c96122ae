// Batches on an ODBC destination: one multi-row INSERT … VALUES (…), (…) per batch, prepared once
// per column list and row count, its parameters bound once and refilled batch after batch. One
// statement is all or nothing on every server; the write group's savepoint around it keeps a
// failed batch from spoiling the transaction on PostgreSQL and lets the group go on without a
// replay. Each row is kept for a replay as if written alone (with the number the server gave it,
// read back with RETURNING on PostgreSQL), so a later failure that loses the transaction writes
// the rows again one by one exactly as the row-by-row path would have.
//
// Where the engine cannot be sure a batch behaves like its rows written one by one, it takes no
// batches: servers whose behaviour is not known, tables with columns the server makes itself,
// tables whose rows a server numbers (its numbers do not roll back with a failed batch, so the
// numbers rows get, and the keys they meet, could differ from the row-by-row copy), and on SQL
// Server tables with an INSERT trigger (a trigger there runs once per statement and sees all its
// rows, where one written for a single row would misbehave).
#include "dbaccess/odbc/OdbcSession.h"

#include "dbaccess/Error.h"

namespace dbaccess::odbc {

bool OdbcSession::batchableTable(const std::string& table) {
    if (const auto known = tables_.of(table).batchable) return *known;
    bool batchable = false;
    try {
        batchable = serverMadeColumns(table).empty();
        // A server's number generator does not roll back: a failed batch would use up numbers that
        // the rows then written one by one would have had, and a row could meet a key another
        // row meets without batching.
        if (!dialect().numbersRollBack()) batchable = batchable && autoIncrementColumn(table).empty();
        if (const auto triggers = dialect().insertTriggerCountQuery(); batchable && triggers) {
            const Value count = singleValue(*triggers, {Value::text(quoteIdentifier(table))});
            batchable = count.type() == ValueType::Integer && count.asInteger() == 0;
        }
    } catch (const Error&) {
        // A table the engine cannot look at closely is written row by row, where any failure of
        // its own shows at the row that meets it.
        batchable = false;
    }
    tables_.of(table).batchable = batchable;
    return batchable;
}

std::size_t OdbcSession::batchCapacity(const std::string& table, std::size_t columns) {
    if (!dialect().groupsWrites()) return 0;
    const std::size_t capacity = dialect().multiRowInsertCapacity(columns, link_->serverMajorVersion());
    if (capacity < 2 || !batchableTable(table)) return 0;
    return capacity;
}

const OdbcSession::Shape& OdbcSession::multiRowInsertShape(const WriteShape& insert, std::size_t rows,
                                                           sql::OnDuplicate onDuplicate) {
    ShapeKey key = insert.key;
    key.kind = onDuplicate == sql::OnDuplicate::Skip ? ShapeKey::Kind::MultiRowInsertSkippingDuplicates
                                                     : ShapeKey::Kind::MultiRowInsert;
    key.rows = rows;
    auto found = shapes_.find(key);
    if (found != shapes_.end()) return found->second;
    WriteShape shape;
    shape.key = key;
    shape.table = insert.table;
    shape.insertColumns = insert.insertColumns;
    shape.returning = insert.returning;
    shape.numbered = insert.numbered;
    shape.numberGiven = insert.numberGiven;
    shape.markerColumns.reserve(rows * insert.insertColumns.size());
    for (std::size_t r = 0; r < rows; ++r)
        shape.markerColumns.insert(shape.markerColumns.end(), insert.insertColumns.begin(), insert.insertColumns.end());
    shape.sql = dialect().multiRowInsertSql(quoteIdentifier(insert.table), quotedAll(insert.insertColumns), rows,
                                            insert.returning ? quoteIdentifier(insert.numbered) : std::string(),
                                            onDuplicate);
    return remember(std::move(shape));
}

SQLLEN OdbcSession::runReturningAll(Prepared& prepared, const std::vector<Value>& values, std::vector<Value>* numbers) {
    SQLHSTMT s = prepared.statement.get();
    link_->check(prepared.binder.bind(s, values, prepared.types), SQL_HANDLE_STMT, s, "SQLBindParameter");
    link_->freeForStatement();
    try {
        const SQLRETURN rc = SQLExecute(s);
        if (rc != SQL_NO_DATA) link_->check(rc, SQL_HANDLE_STMT, s, "SQLExecute");
        SQLLEN rows = 0;
        link_->check(SQLRowCount(s, &rows), SQL_HANDLE_STMT, s, "SQLRowCount");
        if (numbers) {
            numbers->clear();
            for (Value number; fetchNumber(s, number);) numbers->push_back(number);
            if (rows <= 0) rows = static_cast<SQLLEN>(numbers->size());
        }
        SQLFreeStmt(s, SQL_CLOSE);
        return rows;
    } catch (const Error&) {
        SQLFreeStmt(s, SQL_CLOSE);
        throw;
    }
}

bool OdbcSession::insertBatch(const std::string& table, const std::vector<std::string>& columns, std::uint64_t,
                              const RowBatch& batch) {
    return writeBatch(table, columns, batch, nullptr);
}

// The server skips a row that a unique key holds (ON CONFLICT DO NOTHING) but gives only the count
// of the rows it wrote (where it has no such clause, the rows are looked up: DuplicateLookup.cpp). A batch whose count says none or all were skipped tells each row's fate;
// one that skipped some of its rows is undone like a failed batch, and its rows go one by one.
bool OdbcSession::skipsDuplicatesInBatch(const std::string& table) {
    if (const auto known = tables_.of(table).skipsDuplicates) return *known;
    bool skips = false;
    try {
        const bool lookup = looksUpDuplicateKeys();
        if ((lookup || dialect().skipsDuplicates()) && batchCapacity(table, 1) > 0) {
            skips = !lookup || !primaryKey(table).empty();
            if (const auto blocked = dialect().skipDuplicatesBlockedQuery(); skips && blocked) {
                const std::string quoted = quoteIdentifier(table);
                std::vector<Value> params;
                for (char c : *blocked)
                    if (c == '?') params.push_back(Value::text(quoted));
                const Value count = singleValue(*blocked, params);
                skips = count.type() == ValueType::Integer && count.asInteger() == 0;
            }
        }
    } catch (const Error&) {
        skips = false;  // a table the engine cannot look at closely keeps the row copy's way
    }
    tables_.of(table).skipsDuplicates = skips;
    return skips;
}

bool OdbcSession::insertBatchSkippingDuplicates(const std::string& table, const std::vector<std::string>& columns,
                                                std::uint64_t, const RowBatch& batch, std::vector<char>& skipped) {
    if (!skipsDuplicatesInBatch(table)) return false;
    if (looksUpDuplicateKeys()) return writeBatchLookingUpDuplicates(table, columns, batch, skipped);
    return writeBatch(table, columns, batch, &skipped);
}

bool OdbcSession::writeBatch(const std::string& table, const std::vector<std::string>& columns, const RowBatch& batch,
                             std::vector<char>* skipped) {
    const std::size_t rows = batch.rows();
    if (rows == 0 || batch.columns != columns.size() || rows > batchCapacity(table, columns.size())) return false;
    const sql::OnDuplicate onDuplicate = skipped ? sql::OnDuplicate::Skip : sql::OnDuplicate::Fail;
    if (skipped) skipped->assign(rows, 0);
    lastNumber_.reset();
    askForLastNumber_ = false;
    bool written = false;
    try {
        const Shape single = insertShape(table, columns);
        const Shape multi = multiRowInsertShape(*single, rows, onDuplicate);
        const bool numbered = single->returning && !single->numberGiven;
        const Shape replayShape = numbered ? numberedInsertShape(*single) : single;
        batchValues_.clear();
        batchValues_.reserve(batch.cells.size());
        for (const Value* cell : batch.cells) batchValues_.push_back(*cell);
        written = group_.writeAllOrNothing([&] {
            const SQLLEN changed =
                runReturningAll(prepare(*multi), batchValues_, single->returning ? &batchNumbers_ : nullptr);
            if (skipped && changed == 0 && !single->returning) {
                // Every row was a duplicate: nothing was written, nothing is kept.
                skipped->assign(rows, 1);
                return;
            }
            if (changed != static_cast<SQLLEN>(rows) || (single->returning && batchNumbers_.size() != rows)) {
                ProviderError record;
                record.description = "Un lote de " + std::to_string(rows) + " filas escribió " +
                                     std::to_string(changed) + " filas";
                record.source = "ODBC";
                throw providerFailure({record});
            }
            std::vector<const Value*> cells(columns.size() + 1);
            for (std::size_t r = 0; r < rows; ++r) {
                for (std::size_t c = 0; c < columns.size(); ++c) cells[c] = batch.cells[r * columns.size() + c];
                const bool withNumber = numbered && !batchNumbers_[r].isNull();
                if (withNumber) cells[columns.size()] = &batchNumbers_[r];
                group_.keepCells(withNumber ? replayShape : single, *this, cells.data(), columns.size() + (withNumber ? 1 : 0),
                                 1);
            }
        });
        // A batch that skipped every row wrote nothing, and no number is asked about it.
        const bool wroteRows = written && !(skipped && !skipped->empty() && (*skipped)[0]);
        if (!wroteRows) {
        } else if (single->returning) {
            if (!batchNumbers_.empty() && !batchNumbers_.back().isNull()) lastNumber_ = batchNumbers_.back();
        } else {
            askForLastNumber_ = !autoIncrementColumn(table).empty();
        }
    } catch (const Error&) {
        // Preparing the statement failed before anything was written: the rows go one by one and
        // meet the reason there.
        return false;
    }
    return written;
}

}  // namespace dbaccess::odbc
