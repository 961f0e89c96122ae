// A cursor over the rows a reader process streams: the column frame is read when the cursor is
// made (so a missing table or a damaged definition fails the open, not the first row), then one
// row frame per next(), filtered by the WHERE comparison when the source text had one and cut
// after TOP n rows. A reader that sent its whole answer goes back to the pool; one left mid-answer
// (the cursor dropped early, TOP reached, a failure) is ended. The request may have been sent
// before the cursor is made (a read asked ahead): the cursor then reads the answer already
// waiting in the reader's pipe, exactly as if it had asked itself.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/mdb/SourceQuery.h"
#include "dbaccess/mdb/WorkerPool.h"

#include <memory>
#include <optional>

namespace dbaccess::mdb {

class WorkerCursor : public Cursor {
public:
    // Sends `kind` for `table` to a reader of `pool`. `baseTable` fills ColumnInfo::baseTable;
    // `sql` is quoted in filter errors.
    WorkerCursor(std::shared_ptr<WorkerPool> pool, wire::RequestKind kind, const std::string& table,
                 std::string activity, std::string baseTable, std::optional<Predicate> where = {}, std::string sql = {},
                 std::optional<std::uint64_t> limit = {});
    // The answer to the request for `table` already sent to `worker` (a reader of `pool`): reads its
    // column frame, and throws as the constructor above would.
    WorkerCursor(std::shared_ptr<WorkerPool> pool, std::unique_ptr<WorkerProcess> worker, std::string baseTable);
    // Keeps only the rows the WHERE comparison of `sql` accepts, and only the first `limit` of them;
    // before the first next(). Throws when the WHERE names a column the table lacks.
    void narrow(std::optional<Predicate> where, std::string sql, std::optional<std::uint64_t> limit);
    // The number of rows the table's definition records; nothing for an answer that is not a table's.
    std::optional<long long> recordedRows() const { return recordedRows_; }
    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool next(std::vector<Value>& row) override;
    // The Access type of each column (libmdb's numbers).
    const std::vector<int>& accessTypes() const { return types_; }
    // The table's columns that the rows leave out, each with the reason, for the operator.
    struct LeftOutColumn {
        std::string name;
        std::string reason;
    };
    const std::vector<LeftOutColumn>& leftOutDetails() const { return leftOut_; }
    std::vector<std::string> leftOutColumns() const override;

private:
    void readColumns(const std::string& baseTable);
    bool readRow(std::vector<Value>& row);
    [[noreturn]] void failure(const std::vector<std::uint8_t>& payload);
    [[noreturn]] void broken(const std::string& what);

    std::shared_ptr<WorkerPool> pool_;
    std::unique_ptr<WorkerProcess> worker_;  // null once the answer is complete
    std::vector<ColumnInfo> columns_;
    std::vector<int> types_;
    std::vector<LeftOutColumn> leftOut_;
    std::optional<long long> recordedRows_;
    std::string baseTable_;
    std::optional<Predicate> where_;
    int whereColumn_ = -1;
    std::string sql_;
    std::vector<std::uint8_t> payload_;
    bool done_ = false;
    std::uint64_t rowsSeen_ = 0;
    std::optional<std::uint64_t> limit_;
    std::uint64_t rowsGiven_ = 0;
};

}  // namespace dbaccess::mdb
