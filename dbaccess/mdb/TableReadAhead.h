// The one table read that a session asks of its reader before the program opens the table. Over
// many small tables, most of a table's time used to be waiting: the program asked the reader for
// the table, waited for its answer, copied the rows, then committed (several disk syncs) while the
// reader sat idle. Asked ahead (the transfer names the next table before it commits the last one),
// the reader opens the table and writes its column frame and first rows into its pipe while the
// program syncs, and the open that follows finds them there.
//
// A read asked ahead changes nothing but when the request was sent. Nothing of its answer is read
// until the program opens that table, so a table that fails to open, or a reader that dies on it,
// meets the program at that table's open with the words a read asked then would have had; the
// answer is read by the same cursor code as any other. An open of another table, or any other
// request, ends the reader that holds the unread answer first (the next request starts a fresh
// reader), and so does drop() (the run ended before reaching the table): no answer is ever read by
// a request it was not asked for, nor read long after it was asked.
//
// The row count of a table (its progress total) comes in the same answer, from the column frame:
// the count opens the read, and the open that follows takes the opened cursor, or the failure the
// count met, which it throws then, where the operator meets a failure to open a table.
#pragma once

#include "dbaccess/Error.h"
#include "dbaccess/mdb/WorkerCursor.h"
#include "dbaccess/mdb/WorkerPool.h"

#include <memory>
#include <optional>
#include <string>

namespace dbaccess::mdb {

class TableReadAhead {
public:
    explicit TableReadAhead(std::shared_ptr<WorkerPool> pool) : pool_(std::move(pool)) {}

    // Asks the idle reader for `table`'s rows now. Does nothing when a read of `table` is already
    // asked, or no reader is idle (a reader still streaming another answer, or none started yet):
    // a read asked ahead never starts a process. Never throws: a reader that cannot take the
    // request is ended, and the open of `table` asks a fresh one and meets the failure itself.
    void ask(const std::string& table) noexcept;

    // The number of rows `table`'s definition records, from the read asked ahead (asked now when
    // there is none for `table`), which stays open, or failed, for open(). Nothing when the read
    // failed. Throws only what is no failure of the read (memory).
    std::optional<long long> recordedRows(const std::string& table);

    // A cursor on `table`'s rows: the read asked ahead when it is `table`'s (its failure thrown
    // now, if it met one), else a read asked now, after any other read asked ahead is ended.
    std::unique_ptr<WorkerCursor> open(const std::string& table);

    // Ends the read asked ahead, if any, unread.
    void drop() noexcept;

    // The words of a failure while reading `table`'s rows ("leer la tabla 'X'").
    static std::string activity(const std::string& table);

private:
    // The read of `table` asked and opened, or its failure kept; ends any other first.
    void openAhead(const std::string& table);

    std::shared_ptr<WorkerPool> pool_;
    std::optional<std::string> table_;      // whose read is held
    std::unique_ptr<WorkerProcess> asked_;  // the request sent, its answer unread
    std::unique_ptr<WorkerCursor> opened_;  // the column frame read
    std::optional<Error> failure_;          // what opening it met
};

}  // namespace dbaccess::mdb
