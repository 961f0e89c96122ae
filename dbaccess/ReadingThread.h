// A second thread that reads a cursor's next rows while the thread that owns the cursor does other
// work: the batched copy lends it the source's cursor while the destination takes one batch, so
// that the next batch's rows are read meanwhile instead of after.
//
// A session is never used from two threads at once. The lending thread hands the cursor over for
// one stretch of work that touches only another session, and takes it back before it does anything
// else: taking back asks the reading to stop after the row it is fetching and waits until the
// thread has let go of the cursor. Between two lendings the thread holds nothing and waits, so the
// rows read ahead form at most one filled batch, handed back whole and in the order the cursor gave
// them. The thread only fetches: it never ends, releases or reports anything; how the reading ended
// (rows over, a failure) travels back with the rows, for the owner to act on in its own thread, in
// order, as it would have met it reading the rows itself.
//
// The thread starts with the object and is joined by its destructor, so it never outlives its
// owner.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/Error.h"
#include "dbaccess/Value.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dbaccess {

// The rows one lending read, and how the reading ended.
struct RowsRead {
    // Storage for the rows: the first `count` are the rows read, in order; any after them are
    // spare storage, handed in and given back unused.
    std::vector<std::vector<Value>> rows;
    std::size_t count = 0;
    bool ended = false;             // the cursor said the rows are over
    std::optional<Error> failure;   // the fetch after the rows read threw this
    std::exception_ptr otherError;  // or threw something other than an Error
};

class ReadingThread {
public:
    // Starts the thread, which waits for a cursor; throws std::system_error when none can start.
    ReadingThread();
    // Stops a reading under way (there is none unless the owner forgot to take its cursor back)
    // and joins the thread.
    ~ReadingThread();
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;

    // Lends `cursor` to the thread, which fetches up to `wanted` rows into `storage` (its rows are
    // reused) until the rows are over, a fetch fails, or takeBack asks it to stop. The caller
    // touches neither the cursor nor its session until takeBack returns.
    void lend(Cursor& cursor, std::size_t wanted, RowsRead storage);
    // Asks the reading to stop after the row being fetched, waits until the thread has let go of
    // the cursor, and returns what it read. Nothing lent: nothing read.
    RowsRead takeBack();

    // How many times a cursor was lent to this thread.
    std::size_t lendings() const;
    // Waits until no reading thread of this process holds a lent cursor: every reading lent so far
    // has ended by itself (its rows read, the rows over, a fetch failed) or been taken back. For a
    // test that hands the next step over only once the reading is done, instead of giving it time.
    static void waitForReadings();

private:
    void readWhenLent();
    void read(Cursor& cursor, std::size_t wanted, RowsRead& into);

    mutable std::mutex mutex_;
    std::condition_variable lent_;      // a cursor was lent, or the thread is to end
    std::condition_variable finished_;  // the thread let go of the cursor
    Cursor* cursor_ = nullptr;          // the cursor lent, while the thread may read it
    std::size_t wanted_ = 0;
    RowsRead rows_;
    bool reading_ = false;  // a cursor is lent and not yet let go of
    bool stop_ = false;     // takeBack asked the reading to stop
    bool quit_ = false;     // the thread is to end
    std::size_t lendings_ = 0;
    std::thread thread_;  // last: starts once everything it reads is set
};

}  // namespace dbaccess
