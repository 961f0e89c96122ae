#include "dbaccess/FoundRowsBatch.h"

namespace dbaccess {

bool writeBatchUpdatingFound(FoundRowsEngine& engine, const std::string& table, const std::vector<std::string>& columns,
                             std::uint64_t listId, const RowBatch& batch, std::size_t keyColumn,
                             std::vector<char>& updated) {
    const std::size_t rows = batch.rows();
    if (rows == 0 || batch.columns != columns.size() || keyColumn >= batch.columns) return false;
    for (std::size_t r = 0; r < rows; ++r)
        if (batch.at(r, keyColumn).isNull()) return false;
    std::vector<char> found;
    std::vector<std::size_t> foundRows;
    RowBatch rest;
    const bool written = engine.allOrNothing([&] {
        // Looked up inside the batch's savepoint, after everything this session wrote before it.
        found.assign(rows, 0);
        long changedFinding = -1;
        if (engine.updateFindsRows())
            changedFinding = engine.updateFindingRows(table, columns, batch, keyColumn, found);
        else
            engine.findRows(table, columns, batch, keyColumn, found);
        foundRows.clear();
        rest.columns = batch.columns;
        rest.cells.clear();
        for (std::size_t r = 0; r < rows; ++r) {
            if (found[r])
                foundRows.push_back(r);
            else
                rest.cells.insert(rest.cells.end(),
                                  batch.cells.begin() + static_cast<std::ptrdiff_t>(r * batch.columns),
                                  batch.cells.begin() + static_cast<std::ptrdiff_t>((r + 1) * batch.columns));
        }
        if (!foundRows.empty() || changedFinding > 0) {
            const long changed = changedFinding >= 0 ? changedFinding
                                                     : engine.updateRows(table, columns, batch, keyColumn, foundRows);
            if (changed != static_cast<long>(foundRows.size()))
                throw providerFailure({{0, "",
                                        "La actualización de " + std::to_string(foundRows.size()) +
                                            " filas encontradas cambió " + std::to_string(changed) + " filas",
                                        "dbaccess"}});
        }
        if (rest.rows() > 0) engine.insertRows(table, columns, listId, rest);
    });
    if (!written) return false;
    updated = std::move(found);
    return true;
}

}  // namespace dbaccess
