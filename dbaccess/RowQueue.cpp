#include "dbaccess/RowQueue.h"

#include <utility>

namespace dbaccess {

void RowQueue::start(std::unique_ptr<Cursor> cursor) {
    clear();
    cursor_ = std::move(cursor);
}

void RowQueue::clear() {
    deferredFailure_.reset();
    cursor_.reset();
    rows_.clear();
    spareRow_.clear();
    hadRow_ = false;
}

bool RowQueue::fetch() {
    if (!cursor_) return false;
    return keepFetched(cursor_->next(spareRow_));
}

bool RowQueue::fetchAhead() {
    if (!canFetchAhead()) return false;
    bool got = false;
    try {
        got = cursor_->next(spareRow_);
    } catch (const Error& e) {
        deferredFailure_ = e;
        return false;
    }
    return keepFetched(got);
}

std::optional<Error> RowQueue::takeDeferredFailure() { return std::exchange(deferredFailure_, std::nullopt); }

bool RowQueue::keepFetched(bool got) {
    if (!got) {
        cursor_.reset();
        return false;
    }
    rows_.push_back(std::move(spareRow_));
    hadRow_ = true;
    return true;
}

void RowQueue::dropCurrent() {
    spareRow_ = std::move(rows_.front());
    rows_.pop_front();
}

void RowQueue::makeCurrent(std::vector<Value>& row) {
    if (rows_.size() == 1) {
        std::swap(rows_.front(), row);
    } else {
        rows_.clear();
        rows_.push_back(std::move(row));
    }
    hadRow_ = true;
}

}  // namespace dbaccess
