// Batches on the libpq engine: one COPY … FROM STDIN in text format per batch, its rows encoded
// before anything is sent (a value that cannot travel makes the batch go row by row at once). One
// COPY is all or nothing; the write group's savepoint around it lets the group go on without a
// replay when it fails. The server's count of copied rows must be the batch's, or the batch counts
// as failed. Each row is kept for a replay as if written alone.
//
// Batches are taken only where COPY writes exactly what the rows written one by one would: plain
// tables without INSERT rules or statement-level INSERT triggers (PgSession::factsOf), without
// columns the server makes, and without a column the server numbers (a sequence does not roll back
// with a failed batch, so the numbers rows get, and the keys they meet, could differ from the row
// copy's).
//
// Under "Ignorar Datos Duplicados" a batch skips its own duplicates. Where the table allows, the
// rows whose primary key the table holds are found first and only the others copied
// (PgKnownKeys.cpp); every other such batch, and one that way declines, takes the staging way:
// its rows are copied into a temporary table of the destination's column types (with each row's
// place in the batch), then written by one INSERT … SELECT … ORDER BY that place … ON CONFLICT DO NOTHING, so that a row
// meets the same keys, in the same order, as written alone. The same statement tells each row's
// fate: the INSERT gives back the primary key of every row it wrote, and the server joins those
// keys to the staging table's rows (compared with the key columns' own equality: the staging table
// has the destination's types) to name the places of the rows written (dbaccess/WrittenPlaces.h
// says when that list is exact). Where it is not, and on a table without a primary key, only the
// count tells: a batch that wrote all or none of its rows tells each row's fate, one that skipped
// some is undone by its savepoint and its rows go one by one. A table with a trigger of its
// own or an exclusion constraint keeps the row copy's way (the dialect's blocked-table query).
#include "dbaccess/pg/PgSession.h"

#include "dbaccess/WrittenPlaces.h"

#include <algorithm>
#include <cstdlib>

namespace dbaccess::pg {

namespace {

bool sameName(const std::string& a, const std::string& b) { return equalsNoCase(a, b); }

// Reads every result left on the connection; the first failure, if any, is thrown.
void finishResults(PgConnection& conn, Result first, std::size_t expectedRows) {
    std::optional<Error> failure;
    if (!first || PQresultStatus(first.get()) != PGRES_COMMAND_OK) failure = conn.failure(first.get(), "COPY");
    const long copied = first && !failure ? std::atol(PQcmdTuples(first.get())) : 0;
    first.reset();
    while (PGresult* r = PQgetResult(conn.raw())) PQclear(r);
    if (failure) throw *failure;
    if (copied != static_cast<long>(expectedRows))
        throw providerFailure(
            {{0, "",
              "Un lote de " + std::to_string(expectedRows) + " filas escribió " + std::to_string(copied) + " filas",
              kSource}});
}

}  // namespace

std::size_t PgSession::batchCapacity(const std::string& table, std::size_t columns) {
    if (columns == 0) return 0;
    try {
        const TableFacts& facts = factsOf(table);
        if (!facts.copyable || !facts.numbered.empty() || !facts.serverMade.empty()) return 0;
    } catch (const Error&) {
        // A table the engine cannot look at closely is written row by row, where any failure of
        // its own shows at the row that meets it.
        return 0;
    }
    return dialect_.multiRowInsertCapacity(columns);
}

bool PgSession::insertBatch(const std::string& table, const std::vector<std::string>& columns, std::uint64_t,
                            const RowBatch& batch) {
    return copyBatch(table, columns, batch, nullptr);
}

bool PgSession::skipsDuplicatesInBatch(const std::string& table) {
    if (const auto known = skipsDuplicates_.find(table); known != skipsDuplicates_.end()) return known->second;
    bool skips = false;
    try {
        if (dialect_.skipsDuplicates() && batchCapacity(table, 1) > 0) {
            skips = true;
            if (const auto blocked = dialect_.skipDuplicatesBlockedQuery()) {
                // Every marker of the query stands for the table's quoted name.
                std::string sql;
                for (char c : *blocked) sql += c == '?' ? std::string("$1") : std::string(1, c);
                const std::string quoted = quoteIdentifier(table);
                group_.read([&] {
                    Result count = conn_->executeParams(sql, {quoted.c_str()});
                    skips = PQntuples(count.get()) == 1 && std::string_view(PQgetvalue(count.get(), 0, 0)) == "0";
                });
            }
        }
    } catch (const Error&) {
        skips = false;  // a table the engine cannot look at closely keeps the row copy's way
    }
    skipsDuplicates_[table] = skips;
    return skips;
}

bool PgSession::insertBatchSkippingDuplicates(const std::string& table, const std::vector<std::string>& columns,
                                              std::uint64_t, const RowBatch& batch, std::vector<char>& skipped) {
    if (!skipsDuplicatesInBatch(table)) return false;
    return copyBatch(table, columns, batch, &skipped);
}

const std::vector<std::string>& PgSession::fateKey(const std::string& table, const std::vector<std::string>& columns) {
    static const std::vector<std::string> none;
    primaryKey(table);
    const std::vector<std::string>& key = primaryKeys_.at(table);
    // A key column the batch leaves to its default could not be matched with the batch's rows.
    for (const std::string& k : key)
        if (std::find(columns.begin(), columns.end(), k) == columns.end()) return none;
    return key;
}

bool PgSession::copyBatch(const std::string& table, const std::vector<std::string>& columns, const RowBatch& batch,
                          std::vector<char>* skipped) {
    const std::size_t rows = batch.rows();
    if (rows == 0 || batch.columns != columns.size() || rows > batchCapacity(table, columns.size())) return false;
    if (skipped) skipped->assign(rows, 0);
    lastNumber_.reset();
    // A value that cannot travel (text holding a NUL) sends the batch through the row copy at
    // once, where the row that holds it meets its refusal.
    for (const Value* cell : batch.cells)
        if (cell->type() == ValueType::Text && cell->asText().find('\0') != std::string::npos) return false;
    StatementPtr single;
    std::vector<std::string> key;
    try {
        single = insertStatement(table, columns);
        if (skipped) {
            key = fateKey(table, columns);
            keyLookupFacts(table);
        }
    } catch (const Error&) {
        return false;
    }
    return group_.writeAllOrNothing([&] {
        conn_->makeReady();
        if (!skipped) {
            std::string list;
            for (std::size_t c = 0; c < columns.size(); ++c) list += (c == 0 ? "" : ", ") + quoteIdentifier(columns[c]);
            copyRows(quoteIdentifier(table) + " (" + list + ")", batch, nullptr, false);
        } else if (!writeOnlyUnknownKeys(table, columns, batch, *skipped)) {
            writeThroughStaging(table, columns, key, batch, *skipped);
        }
        std::vector<const Value*> cells(columns.size());
        for (std::size_t r = 0; r < rows; ++r) {
            if (skipped && (*skipped)[r]) continue;  // written nowhere, so never written again
            for (std::size_t col = 0; col < columns.size(); ++col) cells[col] = &batch.at(r, col);
            group_.keepCells(single, replayer_, cells.data(), columns.size(), 1);
        }
    });
}

void PgSession::copyRows(const std::string& target, const RowBatch& batch, const std::vector<char>* leaveOut,
                         bool place) {
    copyText_.clear();
    std::size_t sent = 0;
    for (std::size_t r = 0; r < batch.rows(); ++r) {
        if (leaveOut && (*leaveOut)[r]) continue;
        ++sent;
        if (place) copyText_ += std::to_string(r) + '\t';
        for (std::size_t c = 0; c < batch.columns; ++c) {
            if (c > 0) copyText_ += '\t';
            appendCopyField(batch.at(r, c), copyText_, scratch_);
        }
        copyText_ += '\n';
    }
    PGconn* c = conn_->raw();
    const std::string copy = "COPY " + target + " FROM STDIN";
    Result start(PQexec(c, copy.c_str()));
    if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) {
        finishResults(*conn_, std::move(start), sent);
        return;  // not reached: a COPY that did not start has failed
    }
    start.reset();
    if (PQputCopyData(c, copyText_.data(), static_cast<int>(copyText_.size())) != 1 || PQputCopyEnd(c, nullptr) != 1)
        throw conn_->failure(nullptr, "PQputCopyData");
    finishResults(*conn_, Result(PQgetResult(c)), sent);
}

void PgSession::writeThroughStaging(const std::string& table, const std::vector<std::string>& columns,
                                    const std::vector<std::string>& key, const RowBatch& batch,
                                    std::vector<char>& skipped) {
    const std::size_t rows = batch.rows();
    // The column holding a row's place in the batch, named unlike every column of the batch.
    std::string place = "exportador_fila";
    while (std::any_of(columns.begin(), columns.end(), [&](const std::string& c) { return sameName(c, place); }))
        place += '_';
    std::string list;
    for (std::size_t c = 0; c < columns.size(); ++c) list += (c == 0 ? "" : ", ") + quoteIdentifier(columns[c]);
    const std::string staging = "pg_temp." + quoteIdentifier("exportador_lote");
    // One statement writes the batch and tells what became of each row: how many rows it wrote, and
    // the places of the batch's rows whose primary key equals a key it wrote.
    std::string returning, joined;
    for (std::size_t k = 0; k < key.size(); ++k) {
        const std::string q = quoteIdentifier(key[k]);
        returning += (k == 0 ? " RETURNING " : ", ") + q;
        joined += (k == 0 ? "" : " AND ") + ("s." + q + " = i." + q);
    }
    std::string fatesSql = "WITH i AS (INSERT INTO " + quoteIdentifier(table) + " (" + list + ") SELECT " + list +
                           " FROM " + staging + " ORDER BY " + quoteIdentifier(place) +
                           dialect_.skipDuplicatesClause() + (key.empty() ? " RETURNING 1" : returning) +
                           ") SELECT (SELECT count(*) FROM i), ";
    fatesSql += key.empty() ? "NULL::text"
                            : "(SELECT string_agg(s." + quoteIdentifier(place) + "::text, ',' ORDER BY s." +
                                  quoteIdentifier(place) + ") FROM " + staging + " s JOIN i ON " + joined + ")";
    conn_->execute("CREATE TEMP TABLE " + staging + " AS SELECT 0::bigint AS " + quoteIdentifier(place) + ", " + list +
                   " FROM " + quoteIdentifier(table) + " WITH NO DATA");
    copyRows(staging, batch, nullptr, true);
    Result fates = conn_->executeParams(fatesSql, {}, PGRES_TUPLES_OK);
    const long written = std::atol(PQgetvalue(fates.get(), 0, 0));
    const std::string writtenPlaces = PQgetisnull(fates.get(), 0, 1) ? "" : PQgetvalue(fates.get(), 0, 1);
    fates.reset();
    conn_->execute("DROP TABLE " + staging);
    if (written == 0) {
        // Every row was a duplicate: nothing was written, nothing is kept.
        skipped.assign(rows, 1);
        return;
    }
    if (written == static_cast<long>(rows)) return;  // every row was written
    if (!key.empty()) {
        if (!readWrittenPlaces(writtenPlaces, written, skipped))
            throw providerFailure({{0, "",
                                    "Un lote de " + std::to_string(rows) + " filas escribió " +
                                        std::to_string(written) + " filas, que no se distinguen por su clave primaria",
                                    kSource}});
        return;
    }
    // Without a key that tells each written row's place, only a batch that wrote every row tells
    // each row's fate.
    throw providerFailure(
        {{0, "", "Un lote de " + std::to_string(rows) + " filas escribió " + std::to_string(written) + " filas",
          kSource}});
}

}  // namespace dbaccess::pg
