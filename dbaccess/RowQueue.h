// The rows a recordset holds, in a queue whose front is the current row. A streamed (forward-only,
// read-only) recordset holds at most that one row and pulls the next from the engine cursor when
// it moves; reading ahead holds more. Every other kind reads its whole (small) result at open and
// releases the cursor, so that writes on the same connection never meet an unfinished result.
// Rows behind the current one are dropped: nothing moves backwards.
//
// A fetch that fails while reading ahead is not thrown: it is kept, and handed to the move that
// reaches it, so that rows served one by one meet the failure exactly where they would have
// without reading ahead. Rows may also be read ahead on another thread (ReadingThread.h): the
// cursor is lent out with spare storage and the rows come back, in order, after the held ones,
// with how that reading ended, which is then kept exactly as a reading ahead here would keep it.
//
// A copy moves a million rows through here, so a row costs no allocation: the rows a move drops
// become the storage later fetches fill, and a saved row made current swaps storage with the row
// it replaces. Texts are then written over texts of about the same size.
//
// The queue knows nothing of connections: the recordset runs its fetches through its connection,
// so that a failure reaches the connection's Errors.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/Error.h"
#include "dbaccess/ReadingThread.h"
#include "dbaccess/Value.h"

#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace dbaccess {

class RowQueue {
public:
    // Starts over on `cursor`'s rows (none held yet).
    void start(std::unique_ptr<Cursor> cursor);
    // Drops every row, the cursor and a kept failure.
    void clear();

    // Whether rows may still come from the cursor.
    bool streaming() const { return cursor_ != nullptr; }
    bool empty() const { return rows_.empty(); }
    std::size_t size() const { return rows_.size(); }
    // Some row has been current: BOF is then false for good.
    bool hadRow() const { return hadRow_; }

    std::vector<Value>& current() { return rows_.front(); }
    const std::vector<Value>& current() const { return rows_.front(); }
    const std::vector<Value>& held(std::size_t i) const { return rows_[i]; }

    // Fetches the row after the held ones; false when the rows are over (the cursor is then
    // released, and so is it when there is none). Throws what the cursor throws.
    bool fetch();
    // Whether reading ahead may fetch: rows may still come and no failure is kept.
    bool canFetchAhead() const { return cursor_ && !deferredFailure_ && !deferredOther_; }
    // The same for reading ahead: a failure is kept rather than thrown, and ends the reading ahead.
    bool fetchAhead();
    // The failure kept while reading ahead, taken out of the queue; none when there is none.
    std::optional<Error> takeDeferredFailure();
    // A fetch read ahead elsewhere that threw something other than an Error is thrown here, where
    // fetching the row would have thrown it; nothing happens when there is none.
    void rethrowDeferredOther();

    // Reading ahead on another thread: the cursor to lend (null when reading ahead may not
    // fetch) and storage for the rows, which the queue has no use for until they come back.
    Cursor* cursorToLend() { return canFetchAhead() ? cursor_.get() : nullptr; }
    RowsRead spareStorage();
    // The rows read with the lent cursor join the held ones in order; a failure is kept as
    // fetchAhead keeps it, the end of the rows releases the cursor, and unused storage is kept.
    void takeRowsRead(RowsRead&& read);

    // Drops the current row; the row after it, if held, becomes current.
    void dropCurrent();
    // A row just saved becomes the only row, current: it sits after every row of the query, so the
    // rows in between can never be reached again. `row` is left with the storage of the row it
    // replaced.
    void makeCurrent(std::vector<Value>& row);

private:
    // Storage for the next fetch.
    std::vector<Value>& spareRow();
    // After a fetch into spareRow(): the row it filled joins the held rows, or the rows are over.
    bool keepFetched(bool got);

    std::unique_ptr<Cursor> cursor_;  // only while streaming
    std::deque<std::vector<Value>> rows_;
    std::vector<std::vector<Value>> spareRows_;  // rows dropped: storage for later fetches
    std::optional<Error> deferredFailure_;       // a fetch that failed while reading ahead
    std::exception_ptr deferredOther_;           // one that threw something else, on another thread
    bool hadRow_ = false;
};

}  // namespace dbaccess
