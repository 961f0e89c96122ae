// The rows a recordset holds, in a queue whose front is the current row. A streamed (forward-only,
// read-only) recordset holds at most that one row and pulls the next from the engine cursor when
// it moves; reading ahead holds more. Every other kind reads its whole (small) result at open and
// releases the cursor, so that writes on the same connection never meet an unfinished result.
// Rows behind the current one are dropped: nothing moves backwards.
//
// A fetch that fails while reading ahead is not thrown: it is kept, and handed to the move that
// reaches it, so that rows served one by one meet the failure exactly where they would have
// without reading ahead.
//
// A copy moves a million rows through here, so a row costs no allocation: the rows a move drops
// become the storage the next fetches fill (all of a batch's rows, when reading ahead), and a saved
// row made current swaps storage with the row it replaces. Texts are then written over texts of
// about the same size. There are never more rows, held and spare, than were once held together.
//
// The queue knows nothing of connections: the recordset runs its fetches through its connection,
// so that a failure reaches the connection's Errors.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/Error.h"
#include "dbaccess/Value.h"

#include <cstddef>
#include <deque>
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
    bool canFetchAhead() const { return cursor_ && !deferredFailure_; }
    // The same for reading ahead: a failure is kept rather than thrown, and ends the reading ahead.
    bool fetchAhead();
    // The failure kept while reading ahead, taken out of the queue; none when there is none.
    std::optional<Error> takeDeferredFailure();

    // Drops the current row; the row after it, if held, becomes current.
    void dropCurrent();
    // A row just saved becomes the only row, current: it sits after every row of the query, so the
    // rows in between can never be reached again. `row` is left with the storage of the row it
    // replaced.
    void makeCurrent(std::vector<Value>& row);

private:
    // Fetches into the storage of a row dropped before, when there is one.
    bool fetchIntoSpare();

    std::unique_ptr<Cursor> cursor_;  // only while streaming
    std::deque<std::vector<Value>> rows_;
    std::vector<std::vector<Value>> spareRows_;  // rows dropped: storage for the next fetches
    std::optional<Error> deferredFailure_;       // a fetch that failed while reading ahead
    bool hadRow_ = false;
};

}  // namespace dbaccess
