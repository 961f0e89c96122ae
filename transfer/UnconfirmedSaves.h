// The rows of the current table that the transfer counted as saved, most recent last, kept so that
// a destination that loses its uncommitted writes (Error::lostWrites: the last N writes that had
// succeeded) can be answered by taking exactly those rows out of the saved counts. The transfer
// cannot see when the destination commits on its own, but the destination's count always names
// the newest writes, one per saved row, so only the newest rows need keeping: consecutive rows with
// the same fate share one entry, and the oldest entries are dropped past a bound far above any
// write group's size.
#pragma once

#include "transfer/TableAccount.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace transfer {

class UnconfirmedSaves {
public:
    void saved(std::int32_t row, RowFate fate) {
        if (!runs_.empty() && runs_.back().fate == fate && runs_.back().last + 1 == row) {
            ++runs_.back().last;
        } else {
            runs_.push_back({row, row, fate});
            if (runs_.size() > kMaxRuns) runs_.pop_front();
        }
    }

    // The newest `count` rows, newest first, taken out of the record. Fewer when fewer are kept.
    std::vector<std::pair<std::int32_t, RowFate>> takeNewest(std::size_t count) {
        std::vector<std::pair<std::int32_t, RowFate>> out;
        while (count > 0 && !runs_.empty()) {
            Run& r = runs_.back();
            out.emplace_back(r.last, r.fate);
            --count;
            if (r.last == r.first)
                runs_.pop_back();
            else
                --r.last;
        }
        return out;
    }

    void clear() { runs_.clear(); }

private:
    static constexpr std::size_t kMaxRuns = 1u << 16;
    struct Run {
        std::int32_t first, last;
        RowFate fate;
    };
    std::deque<Run> runs_;
};

}  // namespace transfer
