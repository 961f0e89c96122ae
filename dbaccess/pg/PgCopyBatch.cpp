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
#include "dbaccess/pg/PgSession.h"

#include <cstdlib>

namespace dbaccess::pg {

namespace {

// Reads every result left on the connection; the first failure, if any, is thrown.
void finishResults(PgConnection& conn, Result first, std::size_t expectedRows) {
    std::optional<Error> failure;
    if (!first || PQresultStatus(first.get()) != PGRES_COMMAND_OK) failure = conn.failure(first.get(), "COPY");
    const long copied = first && !failure ? std::atol(PQcmdTuples(first.get())) : 0;
    first.reset();
    while (PGresult* r = PQgetResult(conn.raw())) PQclear(r);
    if (failure) throw *failure;
    if (copied != static_cast<long>(expectedRows))
        throw providerFailure({{0, "", "Un lote de " + std::to_string(expectedRows) + " filas escribió " +
                                           std::to_string(copied) + " filas",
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
    const std::size_t rows = batch.rows();
    if (rows == 0 || batch.columns != columns.size() || rows > batchCapacity(table, columns.size())) return false;
    lastNumber_.reset();
    copyText_.clear();
    try {
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (c > 0) copyText_ += '\t';
                appendCopyField(batch.at(r, c), copyText_, scratch_);
            }
            copyText_ += '\n';
        }
    } catch (const Error&) {
        return false;  // the row that holds the value meets its refusal in the row copy
    }
    std::string copy = "COPY " + quoteIdentifier(table) + " (";
    for (std::size_t c = 0; c < columns.size(); ++c) copy += (c == 0 ? "" : ", ") + quoteIdentifier(columns[c]);
    copy += ") FROM STDIN";
    StatementPtr single;
    try {
        single = insertStatement(table, columns);
    } catch (const Error&) {
        return false;
    }
    return group_.writeAllOrNothing([&] {
        conn_->makeReady();
        PGconn* c = conn_->raw();
        Result start(PQexec(c, copy.c_str()));
        if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) {
            finishResults(*conn_, std::move(start), rows);
            return;  // not reached: a COPY that did not start has failed
        }
        start.reset();
        if (PQputCopyData(c, copyText_.data(), static_cast<int>(copyText_.size())) != 1 ||
            PQputCopyEnd(c, nullptr) != 1)
            throw conn_->failure(nullptr, "PQputCopyData");
        finishResults(*conn_, Result(PQgetResult(c)), rows);
        std::vector<const Value*> cells(columns.size());
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t col = 0; col < columns.size(); ++col) cells[col] = &batch.at(r, col);
            group_.keepCells(single, replayer_, cells.data(), columns.size(), 1);
        }
    });
}

}  // namespace dbaccess::pg
