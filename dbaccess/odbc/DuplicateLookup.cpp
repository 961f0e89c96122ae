// Batches that skip their duplicates on a server with no INSERT that skips them (SQL Server): one
// query asks the server which of the batch's rows the table's primary key already holds, the rows
// it names are skipped, and the others are written as one ordinary multi-row INSERT. The server
// compares the keys, so its collation and its rule for trailing blanks decide, as they decide for
// the row copy's INSERT that would meet the key.
//
// The outcome is the row copy's because every other case fails the batch, whose rows then go one by
// one:
// - a row found is skipped only where, written alone, it would meet nothing before its key: each of
//   its values is storable as it is (StorableAsIs.h), and no required column is left out of the
//   batch; else the batch is given up before anything is written;
// - a row not found that a unique index other than the key holds, or that repeats the key of an
//   earlier row of the batch, makes the INSERT fail, and the batch with it;
// - tables whose writes the lookup could not reproduce are not written this way at all: no primary
//   key, a trigger, a CHECK constraint (skipDuplicatesBlockedQuery), and the tables no batch writes.
// The query and the INSERT run inside the write group's batch, so a failure of either leaves the
// group as it was. The query carries one marker per key column a row, never more than the INSERT
// carries for the same rows, so it stays within the server's limit on parameters.
#include "dbaccess/odbc/OdbcSession.h"

#include "dbaccess/Error.h"
#include "dbaccess/odbc/DuplicateLookupPlan.h"
#include "dbaccess/odbc/StorableAsIs.h"

#include <algorithm>
#include <map>

namespace dbaccess::odbc {

const OdbcSession::Shape& OdbcSession::duplicateLookupShape(const std::string& table,
                                                            const std::vector<std::string>& keys, std::size_t rows) {
    ShapeKey key;
    key.kind = ShapeKey::Kind::DuplicateLookup;
    key.table = table;
    key.columns = keys;
    key.rows = rows;
    auto found = shapes_.find(key);
    if (found != shapes_.end()) return found->second;
    WriteShape shape;
    shape.key = std::move(key);
    shape.table = table;
    shape.markerColumns.reserve(rows * keys.size());
    for (std::size_t r = 0; r < rows; ++r)
        shape.markerColumns.insert(shape.markerColumns.end(), keys.begin(), keys.end());
    shape.sql = dialect().duplicateLookupSql(quoteIdentifier(table), quotedAll(keys), rows);
    return remember(std::move(shape));
}

bool OdbcSession::writeBatchLookingUpDuplicates(const std::string& table, const std::vector<std::string>& columns,
                                                const RowBatch& batch, std::vector<char>& skipped) {
    const std::size_t rows = batch.rows();
    const std::size_t width = columns.size();
    if (rows == 0 || batch.columns != width || rows > batchCapacity(table, width)) return false;
    skipped.assign(rows, 0);
    lastNumber_.reset();
    askForLastNumber_ = false;
    try {
        const std::vector<std::string> keys = primaryKey(table);
        const std::map<std::string, ColumnType>& types = columnTypes(table);
        const TableFacts& facts = tables_.of(table);
        const auto plan = DuplicateLookupPlan::of(columns, keys, facts.requiredWithoutDefault);
        if (!plan) return false;
        std::vector<const ColumnType*> columnType(width, nullptr);
        std::vector<char> takesNull(width, 0);
        for (std::size_t c = 0; c < width; ++c) {
            auto exact = types.find(columns[c]);
            if (exact == types.end())
                exact = std::find_if(types.begin(), types.end(),
                                     [&](const auto& t) { return equalsNoCase(t.first, columns[c]); });
            if (exact != types.end()) columnType[c] = &exact->second;
            takesNull[c] = facts.nullableColumns.contains(columns[c]) ? 1 : 0;
        }
        const Shape single = insertShape(table, columns);
        if (single->returning) return false;  // a numbered table takes no batches on these servers
        const Shape lookup = duplicateLookupShape(table, keys, rows);
        plan->keyValues(batch, lookupValues_);

        bool givenUp = false;
        std::size_t written = 0;
        const bool done = group_.writeAllOrNothing([&] {
            runReturningAll(prepare(*lookup), lookupValues_, &foundRows_);
            for (const Value& n : foundRows_) {
                if (n.type() != ValueType::Integer || n.asInteger() < 0 ||
                    n.asInteger() >= static_cast<std::int64_t>(rows)) {
                    givenUp = true;
                    return;
                }
                skipped[static_cast<std::size_t>(n.asInteger())] = 1;
            }
            // A row found is skipped only where it would meet its key before anything else.
            for (std::size_t r = 0; r < rows && !givenUp; ++r) {
                if (!skipped[r]) continue;
                for (std::size_t c = 0; c < width && !givenUp; ++c)
                    givenUp = !columnType[c] ||
                              !storableAsIs(*batch.cells[r * width + c], *columnType[c], takesNull[c]);
            }
            if (givenUp) return;
            batchValues_.clear();
            batchValues_.reserve(batch.cells.size());
            for (std::size_t r = 0; r < rows; ++r)
                if (!skipped[r])
                    for (std::size_t c = 0; c < width; ++c) batchValues_.push_back(*batch.cells[r * width + c]);
            const std::size_t remaining = batchValues_.size() / std::max<std::size_t>(width, 1);
            if (remaining == 0) return;  // every row was already there: nothing written, nothing kept
            const Shape multi = multiRowInsertShape(*single, remaining, sql::OnDuplicate::Fail);
            const SQLLEN changed = runReturningAll(prepare(*multi), batchValues_, nullptr);
            if (changed != static_cast<SQLLEN>(remaining)) {
                ProviderError record;
                record.description = "Un lote de " + std::to_string(remaining) + " filas escribió " +
                                     std::to_string(changed) + " filas";
                record.source = "ODBC";
                throw providerFailure({record});
            }
            for (std::size_t r = 0; r < rows; ++r)
                if (!skipped[r]) group_.keepCells(single, *this, &batch.cells[r * width], width, 1);
            written = remaining;
        });
        if (!done || givenUp) {
            skipped.assign(rows, 0);
            return false;
        }
        askForLastNumber_ = written > 0 && !autoIncrementColumn(table).empty();
        return true;
    } catch (const Error&) {
        // Looking at the table failed before anything was written: the rows go one by one and
        // meet the reason there.
        return false;
    }
}

}  // namespace dbaccess::odbc
