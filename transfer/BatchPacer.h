// When the batched copy tries a batch and how many rows it takes: the pace of the speculation, kept
// apart from what happens to the rows. A batch is tried only once the copy is steady (the last row
// went through the row copy and was saved as a new row without meeting any failure). The size
// starts at kFirstBatchRows, doubles after a written batch up to what the engine takes, and after a
// failed one shrinks to a quarter (never below kSmallestBatchRows) while the row copy keeps the
// failed batch's rows and a pause after them, longer after each failure in a row, so a table full
// of duplicates costs little more than the plain row-by-row copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>

namespace transfer {

class BatchPacer {
public:
    static constexpr std::size_t kFirstBatchRows = 64;
    static constexpr std::size_t kSmallestBatchRows = 8;
    static constexpr std::size_t kFirstPause = 16;
    static constexpr std::size_t kLongestPause = 4096;

    // A new destination table: nothing is known about its pace.
    void reset() { *this = BatchPacer(); }

    // The last row settled: steady when it was saved as a new row without any failure.
    void rowSettled(bool steady) { steady_ = steady; }
    // A failure met the copy: not steady until a row is saved cleanly again.
    void unsteady() { steady_ = false; }
    bool steady() const { return steady_; }

    // Whether a batch may be tried at this row, counting down the rows left to the row copy.
    bool batchDue() {
        if (rowPathRows_ > 0) {
            --rowPathRows_;
            return false;
        }
        return true;
    }

    // The rows the next batch is tried with, within the engine's `capacity` and `countable` rows.
    std::size_t wanted(std::size_t capacity, std::size_t countable) {
        if (batchRows_ == 0) batchRows_ = kFirstBatchRows;
        return std::min({batchRows_, capacity, countable});
    }
    // No batch was possible here; an engine that takes none leaves every later row to the row copy.
    void noBatch(std::size_t capacity) {
        if (capacity < 2) rowPathRows_ = std::numeric_limits<std::size_t>::max();
    }
    // The rows the next batch is tried with should the one under way be written: what is worth
    // reading while it is written.
    std::size_t nextWanted(std::size_t capacity) const { return std::min(batchRows_ * 2, capacity); }
    void written(std::size_t capacity) {
        batchRows_ = std::min(batchRows_ * 2, capacity);
        pause_ = 0;
    }
    // The failed batch's first row goes to the row copy now; the rest, and the pause, after it.
    void failed(std::size_t rows) {
        rowPathRows_ = rows - 1 + pause_;
        pause_ = pause_ == 0 ? kFirstPause : std::min(pause_ * 2, kLongestPause);
        batchRows_ = std::max(batchRows_ / 4, kSmallestBatchRows);
    }

private:
    bool steady_ = false;
    std::size_t batchRows_ = 0;    // the size the next batch is tried with
    std::size_t rowPathRows_ = 0;  // rows left to the row copy before another batch is tried
    std::size_t pause_ = 0;        // rows a failed batch sends to the row copy beyond its own
};

}  // namespace transfer
