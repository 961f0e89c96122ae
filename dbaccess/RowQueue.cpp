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
    spareRows_.clear();
    hadRow_ = false;
}

bool RowQueue::fetchIntoSpare() {
    if (spareRows_.empty()) spareRows_.emplace_back();
    if (!cursor_->next(spareRows_.back())) {
        cursor_.reset();
        return false;
    }
    rows_.push_back(std::move(spareRows_.back()));
    spareRows_.pop_back();
    hadRow_ = true;
    return true;
}

bool RowQueue::fetch() {
    if (!cursor_) return false;
    return fetchIntoSpare();
}

bool RowQueue::fetchAhead() {
    if (!canFetchAhead()) return false;
    try {
        return fetchIntoSpare();
    } catch (const Error& e) {
        deferredFailure_ = e;
        return false;
    }
}

std::optional<Error> RowQueue::takeDeferredFailure() { return std::exchange(deferredFailure_, std::nullopt); }

void RowQueue::dropCurrent() {
    spareRows_.push_back(std::move(rows_.front()));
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
