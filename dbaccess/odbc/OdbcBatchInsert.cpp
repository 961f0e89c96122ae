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
// tables whose rows a server numbers, by an auto-number column or a column whose default draws from
// a sequence (its numbers do not roll back with a failed batch, so the
// numbers rows get, and the keys they meet, could differ from the row-by-row copy), and on SQL
// Server tables with an INSERT trigger (a trigger there runs once per statement and sees all its
// rows, where one written for a single row would misbehave).
#include "dbaccess/odbc/OdbcSession.h"

#include "dbaccess/Error.h"
#include "dbaccess/WrittenPlaces.h"

#include <algorithm>

namespace dbaccess::odbc {

bool OdbcSession::batchableTable(const std::string& table) {
    if (const auto known = tables_.of(table).batchable) return *known;
    bool batchable = false;
    try {
        batchable = serverMadeColumns(table).empty();
        // A server's number generator does not roll back: a failed batch would use up numbers that
        // the rows then written one by one would have had, and a row could meet a key another
        // row meets without batching.
        if (!dialect().numbersRollBack()) {
            batchable = batchable && autoIncrementColumn(table).empty();
            if (const auto sequences = dialect().sequenceDefaultCountQuery(); batchable && sequences) {
                const Value count = singleValue(*sequences, {Value::text(quoteIdentifier(table))});
                batchable = count.type() == ValueType::Integer && count.asInteger() == 0;
            }
        }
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

std::size_t OdbcSession::plainBatchCapacity(const std::string& table, std::size_t columns) {
    if (!dialect().groupsWrites()) return 0;
    const std::size_t capacity = dialect().multiRowInsertCapacity(columns, link_->serverMajorVersion());
    if (capacity < 2 || !batchableTable(table)) return 0;
    return capacity;
}

// A batch that tells its written rows by their key carries each row's key values twice, and its
// batches are as long whether or not they skip duplicates.
std::size_t OdbcSession::batchCapacity(const std::string& table, std::size_t columns) {
    const std::size_t plain = plainBatchCapacity(table, columns);
    // The lookup sends the key values in a query of their own, never more markers than the INSERT.
    if (plain == 0 || looksUpDuplicateKeys() || !skipsDuplicatesInBatch(table)) return plain;
    const std::size_t keys = writtenRowKey(table).columns.size();
    if (keys == 0) return plain;
    const std::size_t capacity = dialect().multiRowInsertCapacity(columns + keys, link_->serverMajorVersion());
    return capacity < 2 ? 0 : capacity;
}

const TableFacts::WrittenRowKey& OdbcSession::writtenRowKey(const std::string& table) {
    if (const auto& known = tables_.of(table).writtenRowKey) return *known;
    TableFacts::WrittenRowKey key;
    if (const auto query = dialect().primaryKeyCastsQuery()) {
        try {
            std::unique_ptr<Cursor> rows = this->query(*query, {Value::text(quoteIdentifier(table))});
            for (std::vector<Value> row; rows->next(row);) {
                if (row.size() != 3 || row[0].type() != ValueType::Text || row[1].type() != ValueType::Text)
                    throw providerFailure({{0, "", "La clave primaria de " + table + " no se pudo leer", "ODBC"}});
                key.columns.push_back(row[0].asText());
                key.casts.push_back({quoteIdentifier(row[0].asText()), row[1].asText(),
                                     row[2].type() == ValueType::Text ? row[2].asText() : std::string()});
            }
        } catch (const Error&) {
            key = {};  // a key the engine cannot read leaves the batch its count alone
        }
    }
    return *(tables_.of(table).writtenRowKey = std::move(key));
}

const TableFacts::WrittenRowKey& OdbcSession::writtenRowKeyFor(const std::string& table,
                                                               const std::vector<std::string>& columns) {
    static const TableFacts::WrittenRowKey none;
    const TableFacts::WrittenRowKey& key = writtenRowKey(table);
    for (const std::string& k : key.columns)
        if (std::find(columns.begin(), columns.end(), k) == columns.end()) return none;
    return key;
}

const OdbcSession::Shape& OdbcSession::multiRowInsertTellingWrittenShape(const WriteShape& insert, std::size_t rows,
                                                                         const TableFacts::WrittenRowKey& key) {
    ShapeKey shapeKey = insert.key;
    shapeKey.kind = ShapeKey::Kind::MultiRowInsertTellingWritten;
    shapeKey.rows = rows;
    if (auto found = shapes_.find(shapeKey); found != shapes_.end()) return found->second;
    WriteShape shape;
    shape.key = shapeKey;
    shape.table = insert.table;
    shape.insertColumns = insert.insertColumns;
    shape.markerColumns.reserve(rows * (insert.insertColumns.size() + key.columns.size()));
    for (std::size_t r = 0; r < rows; ++r)
        shape.markerColumns.insert(shape.markerColumns.end(), insert.insertColumns.begin(), insert.insertColumns.end());
    for (std::size_t r = 0; r < rows; ++r)
        shape.markerColumns.insert(shape.markerColumns.end(), key.columns.begin(), key.columns.end());
    shape.sql = dialect().multiRowInsertTellingWrittenSql(quoteIdentifier(insert.table),
                                                          quotedAll(insert.insertColumns), rows, key.casts);
    return remember(std::move(shape));
}

template <class Read>
auto OdbcSession::executeAndRead(Prepared& prepared, const std::vector<Value>& values, Read&& read) {
    SQLHSTMT s = prepared.statement.get();
    link_->check(prepared.binder.bind(s, values, prepared.types), SQL_HANDLE_STMT, s, "SQLBindParameter");
    link_->freeForStatement();
    try {
        const SQLRETURN rc = SQLExecute(s);
        if (rc != SQL_NO_DATA) link_->check(rc, SQL_HANDLE_STMT, s, "SQLExecute");
        auto result = read(s, rc);
        SQLFreeStmt(s, SQL_CLOSE);
        return result;
    } catch (const Error&) {
        SQLFreeStmt(s, SQL_CLOSE);
        throw;
    }
}

long OdbcSession::runTellingWritten(Prepared& prepared, const std::vector<Value>& values, std::vector<char>& skipped) {
    return executeAndRead(prepared, values, [&](SQLHSTMT s, SQLRETURN rc) -> long {
        // One row for each row written, holding the places its key names; a place named twice, or
        // no place at all, leaves the count of places named apart from the rows written.
        skipped.assign(skipped.size(), 1);
        long written = 0, named = 0;
        bool readable = true;
        std::string places;
        char chunk[512];
        while (rc != SQL_NO_DATA) {
            const SQLRETURN fetched = SQLFetch(s);
            if (fetched == SQL_NO_DATA) break;
            link_->check(fetched, SQL_HANDLE_STMT, s, "SQLFetch");
            ++written;
            places.clear();
            for (SQLLEN indicator = 0;;) {
                const SQLRETURN got = SQLGetData(s, 1, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
                if (got == SQL_NO_DATA || indicator == SQL_NULL_DATA) break;
                link_->check(got, SQL_HANDLE_STMT, s, "SQLGetData");
                const bool more = got == SQL_SUCCESS_WITH_INFO &&
                                  (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof chunk));
                places.append(chunk, more ? sizeof chunk - 1 : static_cast<std::size_t>(indicator));
                if (!more) break;
            }
            readable = readable && markWrittenPlaces(places, skipped, named);
        }
        return readable && named == written ? written : -1;
    });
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
    return executeAndRead(prepared, values, [&](SQLHSTMT s, SQLRETURN) {
        SQLLEN rows = 0;
        link_->check(SQLRowCount(s, &rows), SQL_HANDLE_STMT, s, "SQLRowCount");
        if (numbers) {
            numbers->clear();
            for (Value number; fetchNumber(s, number);) numbers->push_back(number);
            if (rows <= 0) rows = static_cast<SQLLEN>(numbers->size());
        }
        return rows;
    });
}

bool OdbcSession::insertBatch(const std::string& table, const std::vector<std::string>& columns, std::uint64_t,
                              const RowBatch& batch) {
    return writeBatch(table, columns, batch, nullptr);
}

// Where the dialect has a clause for it, the server skips a row that a unique key holds (ON CONFLICT DO NOTHING) and counts the rows it
// wrote. Where the table has a primary key that every row of the batch gives, the same statement
// also names the rows written: the INSERT gives back the keys it wrote, and the server joins them to
// the batch's key values, cast to the key columns' types and compared under their collations, so
// that they compare as the stored keys do (dbaccess/WrittenPlaces.h says when the list is exact).
// Otherwise a batch whose count says none or all were skipped tells each row's fate; one that
// skipped some of its rows is undone like a failed batch, and its rows go one by one.
// Where it has none (SQL Server), the batch's rows already present are looked up by the primary
// key first and the rest written as an ordinary batch (DuplicateLookup.cpp).
bool OdbcSession::skipsDuplicatesInBatch(const std::string& table) {
    if (const auto known = tables_.of(table).skipsDuplicates) return *known;
    bool skips = false;
    try {
        const bool lookup = looksUpDuplicateKeys();
        if ((lookup || dialect().skipsDuplicates()) && plainBatchCapacity(table, 1) > 0) {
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
        // Under "Ignorar Datos Duplicados" the batch tells which rows it wrote by their primary key
        // where it can; else only its count of rows written.
        static const TableFacts::WrittenRowKey noKey;
        const TableFacts::WrittenRowKey& key = skipped && !single->returning ? writtenRowKeyFor(table, columns) : noKey;
        const Shape multi = key.columns.empty() ? multiRowInsertShape(*single, rows, onDuplicate)
                                                : multiRowInsertTellingWrittenShape(*single, rows, key);
        const bool numbered = single->returning && !single->numberGiven;
        const Shape replayShape = numbered ? numberedInsertShape(*single) : single;
        batchValues_.clear();
        batchValues_.reserve(batch.cells.size() + rows * key.columns.size());
        for (const Value* cell : batch.cells) batchValues_.push_back(*cell);
        if (!key.columns.empty()) {
            std::vector<std::size_t> at;
            for (const std::string& k : key.columns)
                at.push_back(static_cast<std::size_t>(std::find(columns.begin(), columns.end(), k) - columns.begin()));
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t c : at) batchValues_.push_back(batch.at(r, c));
        }
        written = group_.writeAllOrNothing([&] {
            auto failed = [&](std::string what) {
                ProviderError record;
                record.description = "Un lote de " + std::to_string(rows) + " filas " + std::move(what);
                record.source = "ODBC";
                return providerFailure({record});
            };
            if (!key.columns.empty()) {
                // -1: rows that share a key with a written row; which of them was written is unknown.
                if (runTellingWritten(prepare(*multi), batchValues_, *skipped) < 0)
                    throw failed("no distingue por su clave primaria las filas que escribió");
            } else {
                const SQLLEN changed = runReturningAll(prepare(*multi), batchValues_,
                                                       single->returning ? &batchNumbers_ : nullptr);
                if (skipped && changed == 0 && !single->returning) {
                    // Every row was a duplicate: nothing was written, nothing is kept.
                    skipped->assign(rows, 1);
                    return;
                }
                if (changed != static_cast<SQLLEN>(rows) || (single->returning && batchNumbers_.size() != rows))
                    throw failed("escribió " + std::to_string(changed) + " filas");
            }
            std::vector<const Value*> cells(columns.size() + 1);
            for (std::size_t r = 0; r < rows; ++r) {
                if (skipped && (*skipped)[r]) continue;  // written nowhere, so never written again
                for (std::size_t c = 0; c < columns.size(); ++c) cells[c] = batch.cells[r * columns.size() + c];
                const bool withNumber = numbered && !batchNumbers_[r].isNull();
                if (withNumber) cells[columns.size()] = &batchNumbers_[r];
                group_.keepCells(withNumber ? replayShape : single, *this, cells.data(),
                                 columns.size() + (withNumber ? 1 : 0), 1);
            }
        });
        // A batch that skipped every row wrote nothing, and no number is asked about it.
        const bool wroteRows = written &&
                               (!skipped || std::find(skipped->begin(), skipped->end(), 0) != skipped->end());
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
