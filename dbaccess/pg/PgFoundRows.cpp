// The accounts' daily update in batches on the libpq engine (dbaccess/FoundRowsBatch.h says what is
// done and why it equals the row copy): one UPDATE … FROM (VALUES …) … RETURNING writes every row
// whose key the table holds and names them (more than one statement only where the rows' values
// would pass the server's limit of 65,535 parameters a statement), and one COPY writes the rest,
// all inside the batch's savepoint. Every value travels as text and is read by the server
// through its column type's input function, cast to the type without a length or precision, so the
// assignment to the column applies those (a name too long is refused, a number rounded) as the row
// copy's UPDATE does. Each row is kept for a replay as the single-row statement that writes it.
#include "dbaccess/pg/PgSession.h"

#include <algorithm>
#include <cstdlib>

namespace dbaccess::pg {

namespace {
constexpr std::size_t kMostParameters = 65535;
}  // namespace

bool PgSession::updatesFoundRowsInBatch(const std::string& table, const std::string& keyColumn) {
    const std::pair<std::string, std::string> asked{table, keyColumn};
    if (const auto known = updatesFound_.find(asked); known != updatesFound_.end()) return known->second;
    bool allowed = false;
    try {
        if (const auto blocked = dialect_.foundRowsBlockedQuery(); blocked && batchCapacity(table, 1) > 0) {
            const std::string quoted = quoteIdentifier(table);
            group_.read([&] {
                Result count = conn_->executeParams(numberedMarkers(*blocked, dialect_),
                                                    {quoted.c_str(), keyColumn.c_str()});
                allowed = PQntuples(count.get()) == 1 && std::string_view(PQgetvalue(count.get(), 0, 0)) == "0";
            });
            if (allowed) foundRowsCasts(table, {keyColumn});
        }
    } catch (const Error&) {
        allowed = false;  // a table the engine cannot look at closely keeps the row copy's way
    }
    updatesFound_[asked] = allowed;
    return allowed;
}

std::vector<std::string> PgSession::foundRowsCasts(const std::string& table, const std::vector<std::string>& columns) {
    auto known = columnCasts_.find(table);
    if (known == columnCasts_.end()) {
        std::map<std::string, std::string> types;
        const std::string quoted = quoteIdentifier(table);
        group_.read([&] {
            Result r = conn_->executeParams("SELECT attname, format_type(atttypid, NULL) FROM pg_attribute WHERE "
                                            "attrelid = to_regclass($1) AND attnum > 0 AND NOT attisdropped",
                                            {quoted.c_str()});
            for (int i = 0; i < PQntuples(r.get()); ++i) types[PQgetvalue(r.get(), i, 0)] = PQgetvalue(r.get(), i, 1);
        });
        known = columnCasts_.emplace(table, std::move(types)).first;
    }
    std::vector<std::string> casts;
    for (const std::string& column : columns) {
        const auto type = known->second.find(column);
        if (type == known->second.end())
            throw Error(errc::InvalidArgument, "No se conoce el tipo de la columna " + column, kSource);
        casts.push_back(type->second);
    }
    return casts;
}

bool PgSession::writeBatchUpdatingFound(const std::string& table, const std::vector<std::string>& columns,
                                        std::uint64_t listId, const RowBatch& batch, std::size_t keyColumn,
                                        std::vector<char>& updated) {
    if (columns.empty() || keyColumn >= columns.size() || batch.rows() > batchCapacity(table, columns.size()) ||
        !updatesFoundRowsInBatch(table, columns[keyColumn]))
        return false;
    // A value that cannot travel (text holding a NUL) sends the batch through the row copy at once.
    for (const Value* cell : batch.cells)
        if (cell->type() == ValueType::Text && cell->asText().find('\0') != std::string::npos) return false;
    try {
        insertStatement(table, columns);
        foundRowsCasts(table, columns);
    } catch (const Error&) {
        return false;
    }
    lastNumber_.reset();
    return dbaccess::writeBatchUpdatingFound(foundRows_, table, columns, listId, batch, keyColumn, updated);
}

Result PgSession::executeValues(const std::string& sql, const std::vector<const Value*>& values,
                                ExecStatusType expected) {
    texts_.resize(values.size());
    pointers_.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        encodeText(*values[i], texts_[i]);
        pointers_[i] = values[i]->isNull() ? nullptr : texts_[i].c_str();
    }
    conn_->makeReady();
    return conn_->executeParams(numberedMarkers(sql, dialect_), pointers_, expected);
}

void PgSession::FoundRows::findRows(const std::string& table, const std::vector<std::string>& columns,
                                    const RowBatch& batch, std::size_t keyColumn, std::vector<char>& found) {
    const std::size_t rows = batch.rows();
    const std::string cast = session.foundRowsCasts(table, {columns[keyColumn]}).front();
    std::vector<const Value*> keys(rows);
    for (std::size_t r = 0; r < rows; ++r) keys[r] = &batch.at(r, keyColumn);
    const std::string sql = session.dialect_.foundRowsLookupSql(session.quoteIdentifier(table),
                                                                session.quoteIdentifier(columns[keyColumn]), cast,
                                                                rows);
    Result r = session.executeValues(sql, keys, PGRES_TUPLES_OK);
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const auto place = static_cast<std::size_t>(std::strtoul(PQgetvalue(r.get(), i, 0), nullptr, 10));
        if (place < rows) found[place] = 1;
    }
}

long PgSession::FoundRows::updateRows(const std::string& table, const std::vector<std::string>& columns,
                                      const RowBatch& batch, std::size_t keyColumn,
                                      const std::vector<std::size_t>& rows) {
    const std::vector<std::string> casts = session.foundRowsCasts(table, columns);
    std::vector<std::string> quoted;
    for (const std::string& c : columns) quoted.push_back(session.quoteIdentifier(c));
    const std::string target = session.quoteIdentifier(table);
    const std::size_t perStatement = std::max<std::size_t>(1, kMostParameters / columns.size());
    long changed = 0;
    std::vector<const Value*> values;
    for (std::size_t from = 0; from < rows.size(); from += perStatement) {
        const std::size_t count = std::min(perStatement, rows.size() - from);
        values.clear();
        for (std::size_t i = from; i < from + count; ++i)
            for (std::size_t c = 0; c < columns.size(); ++c) values.push_back(&batch.at(rows[i], c));
        Result r = session.executeValues(session.dialect_.foundRowsUpdateSql(target, quoted, casts, keyColumn, count),
                                         values, PGRES_COMMAND_OK);
        changed += std::atol(PQcmdTuples(r.get()));
    }
    // Each row again, should the group be written again: the row copy's UPDATE of that one row.
    const StatementPtr& single = session.updateStatement(table, columns, {columns[keyColumn]},
                                                         {batch.at(rows[0], keyColumn)});
    std::vector<Value> row(columns.size() + 1);
    for (std::size_t r : rows) {
        for (std::size_t c = 0; c < columns.size(); ++c) row[c] = batch.at(r, c);
        row.back() = batch.at(r, keyColumn);
        session.group_.keep(single, session.replayer_, row, {}, 1);
    }
    return changed;
}

long PgSession::FoundRows::updateFindingRows(const std::string& table, const std::vector<std::string>& columns,
                                             const RowBatch& batch, std::size_t keyColumn, std::vector<char>& found) {
    const std::vector<std::string> casts = session.foundRowsCasts(table, columns);
    std::vector<std::string> quoted;
    for (const std::string& c : columns) quoted.push_back(session.quoteIdentifier(c));
    const std::string target = session.quoteIdentifier(table);
    const std::size_t rows = batch.rows();
    const std::size_t perStatement = std::max<std::size_t>(1, kMostParameters / columns.size());
    long changed = 0;
    std::vector<const Value*> values;
    for (std::size_t from = 0; from < rows; from += perStatement) {
        const std::size_t count = std::min(perStatement, rows - from);
        values.assign(batch.cells.begin() + static_cast<std::ptrdiff_t>(from * batch.columns),
                      batch.cells.begin() + static_cast<std::ptrdiff_t>((from + count) * batch.columns));
        Result r = session.executeValues(session.dialect_.foundRowsUpdateSql(target, quoted, casts, keyColumn, count,
                                                                             from),
                                         values, PGRES_TUPLES_OK);
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            const auto place = static_cast<std::size_t>(std::strtoul(PQgetvalue(r.get(), i, 0), nullptr, 10));
            if (place < rows) found[place] = 1;
        }
        changed += std::atol(PQcmdTuples(r.get()));
    }
    // Each row found again, should the group be written again: the row copy's UPDATE of that row.
    std::vector<Value> row(columns.size() + 1);
    const StatementPtr* single = nullptr;
    for (std::size_t r = 0; r < rows; ++r) {
        if (!found[r]) continue;
        if (!single) single = &session.updateStatement(table, columns, {columns[keyColumn]}, {batch.at(r, keyColumn)});
        for (std::size_t c = 0; c < columns.size(); ++c) row[c] = batch.at(r, c);
        row.back() = batch.at(r, keyColumn);
        session.group_.keep(*single, session.replayer_, row, {}, 1);
    }
    return changed;
}

void PgSession::FoundRows::insertRows(const std::string& table, const std::vector<std::string>& columns, std::uint64_t,
                                      const RowBatch& rows) {
    std::string list;
    for (std::size_t c = 0; c < columns.size(); ++c) list += (c == 0 ? "" : ", ") + session.quoteIdentifier(columns[c]);
    session.conn_->makeReady();
    session.copyRows(session.quoteIdentifier(table) + " (" + list + ")", rows, nullptr, false);
    const StatementPtr& single = session.insertStatement(table, columns);
    std::vector<const Value*> cells(columns.size());
    for (std::size_t r = 0; r < rows.rows(); ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) cells[c] = &rows.at(r, c);
        session.group_.keepCells(single, session.replayer_, cells.data(), columns.size(), 1);
    }
}

}  // namespace dbaccess::pg
