// Reading the source's next rows while the destination writes a batch. In turn, the batched copy
// reads a batch, then writes it while the source waits, then reads again while the destination
// waits; on a second thread the next batch's rows are fetched while the current batch is written,
// so a table costs about the longer of the two instead of their sum.
//
// The source's rows are still read strictly in order and by one thread at a time: the reading
// thread holds the source's cursor only while the destination's write runs, and gives it back
// before the copy goes on (Recordset::ReadAheadWhile), so everything else the run does (progress,
// dialogs, the row copy, the commits before a dialog) finds the source as it left it, with the
// rows read meanwhile held and a failure among them kept for the row that reaches it. A cancel is
// seen between batches, when no reading is under way. No reading thread is used when the source's
// engine cannot be read from another thread or the two sides are one session, nor when no thread
// can be started: the rows are then read in turn, as they are for every table when the choice is
// InTurn.
//
// As measured (the program's choice), the rows are read while writing only where the destination's
// dialect says it pays: where the batch is mostly a server's work that the program waits for
// (PostgreSQL through libpq). Where the destination is SQLite, working in this process, the two
// threads only compete for the same processors.
//
// The thread starts with the first batch that reads ahead and is joined when this object goes,
// with the run, on every path out of it.
#pragma once

#include "dbaccess/Connection.h"
#include "dbaccess/ReadingThread.h"
#include "dbaccess/Recordset.h"
#include "transfer/Command1.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace transfer {

class ReadWhileWriting {
public:
    explicit ReadWhileWriting(SourceReading choice) : choice_(choice) {}

    // Runs `write` (a batch into `dest`) and answers what it answers; meanwhile, where the choice
    // and the pair of sessions allow, `sourceRows` reads ahead until it holds `count` rows.
    bool write(dbaccess::Recordset& sourceRows, std::size_t count, dbaccess::Connection& dest,
               const std::function<bool()>& write);

private:
    // The reading thread, started on first use; null when none could be started.
    dbaccess::ReadingThread* thread();

    SourceReading choice_;
    std::unique_ptr<dbaccess::ReadingThread> thread_;
    bool noThread_ = false;  // starting one failed: every batch reads in turn
};

}  // namespace transfer
