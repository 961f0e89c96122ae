// Batches for the tables whose duplicate rows update the existing row (MA_CUENTAS and
// MA_CUENTASADIC imported again without "Ignorar Datos Duplicados"). Row by row, each such row is
// first tried as a new row; refused as a duplicate, the destination row whose key field holds the
// row's first value is found by a query and takes all of the row's values. Where that field is the
// table's one unique key, a batch can do the same with one lookup of the batch's key values, one
// update of the rows found and one insert of the rest, and every row ends as it would have:
//
//  * a row found would, written alone, have been refused as a duplicate (the key is unique and
//    compares as the lookup does) and then updated, in the one row the lookup finds;
//  * a row not found is inserted; should the table hold it after all, or should two rows of the
//    batch share a key that the table does not hold yet, the insert fails and the batch with it;
//  * two rows of the batch found on one destination row change that row once in a set-based
//    update: the count of rows changed then differs from the rows found, and the batch fails
//    (an engine that updates row after row changes it twice, in the batch's order, as the row copy
//    does, and counts both);
//  * a row whose values the destination refuses fails the statement that writes it, and the batch;
//  * a null key value (which the lookup never finds) sends the batch to the row copy at once.
//
// Where the engine's update can tell which rows it changed (PostgreSQL's RETURNING), the lookup and
// the update are one statement: a row of the batch that a second row with the same key leaves
// unreported is then taken for a new row, and its insert fails the batch.
//
// A failed batch leaves nothing behind (the write group's all-or-nothing) and its rows go through
// the row copy, which meets every failure at its own row. Updates before inserts instead of the
// batch's order is safe only where nothing but the key relates two rows: the engine answers
// updatesFoundRowsInBatch only where the table has no other unique key, no foreign key and no
// trigger. The policy lives here once; what differs between engines (how the keys are looked up,
// the form of the update, the insert, the all-or-nothing) is behind FoundRowsEngine.
#pragma once

#include "dbaccess/Engine.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace dbaccess {

class FoundRowsEngine {
public:
    virtual ~FoundRowsEngine() = default;
    // Runs `work` inside the open write group, all or nothing: false when it threw, the group then
    // holding what it held before.
    virtual bool allOrNothing(const std::function<void()>& work) = 0;
    // found[r] = 1 for every row r whose value in column `keyColumn` the table's key holds, compared
    // as "WHERE key = ?" compares it. Throws on failure.
    virtual void findRows(const std::string& table, const std::vector<std::string>& columns, const RowBatch& batch,
                          std::size_t keyColumn, std::vector<char>& found) = 0;
    // Writes every column of each of `rows` (places in `batch`) into the table's row with its key
    // value; answers the rows changed. Throws on failure.
    virtual long updateRows(const std::string& table, const std::vector<std::string>& columns, const RowBatch& batch,
                            std::size_t keyColumn, const std::vector<std::size_t>& rows) = 0;
    // Whether updateFindingRows can stand for findRows and updateRows together: one statement that
    // updates the rows whose key the table holds and tells which they were.
    virtual bool updateFindsRows() const { return false; }
    // Writes every column of every row of `batch` into the table's row with its key value, where
    // there is one, and sets found[r] = 1 for each row r that changed a row; answers the rows
    // changed. Two rows of the batch with one key change that row once, and only one of them is
    // found. Throws on failure.
    virtual long updateFindingRows(const std::string& table, const std::vector<std::string>& columns,
                                   const RowBatch& batch, std::size_t keyColumn, std::vector<char>& found) {
        (void)table;
        (void)columns;
        (void)batch;
        (void)keyColumn;
        (void)found;
        return -1;
    }
    // Inserts every row of `rows`, inside the all-or-nothing under way. Throws on failure.
    virtual void insertRows(const std::string& table, const std::vector<std::string>& columns, std::uint64_t listId,
                            const RowBatch& rows) = 0;
};

// The batch written through `engine` as Session::writeBatchUpdatingFound describes it.
bool writeBatchUpdatingFound(FoundRowsEngine& engine, const std::string& table, const std::vector<std::string>& columns,
                             std::uint64_t listId, const RowBatch& batch, std::size_t keyColumn,
                             std::vector<char>& updated);

}  // namespace dbaccess
