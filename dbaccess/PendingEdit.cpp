#include "dbaccess/PendingEdit.h"

#include <algorithm>

namespace dbaccess {

namespace {

const std::string& baseColumnOf(const ColumnInfo& column) {
    return column.baseColumn.empty() ? column.name : column.baseColumn;
}

}  // namespace

void PendingEdit::start(Kind kind, std::size_t columns) {
    kind_ = kind;
    buffer_.resize(columns);
    dirty_.assign(columns, 0);
}

void PendingEdit::finish() {
    kind_ = Kind::None;
    dirty_.clear();
}

void PendingEdit::discard() {
    kind_ = Kind::None;
    buffer_.clear();
    dirty_.clear();
}

void PendingEdit::clear() {
    discard();
    insertDirty_.clear();
    insertNames_.clear();
    batchPositions_.clear();
    batchNames_.clear();
}

PendingEdit::Insert PendingEdit::beginInsert(const std::vector<ColumnInfo>& columns) {
    // The column list is rebuilt only when another set of fields was written than last time.
    if (dirty_ != insertDirty_) {
        insertDirty_ = dirty_;
        insertNames_.clear();
        for (std::size_t i = 0; i < buffer_.size(); ++i)
            if (dirty_[i]) insertNames_.push_back(baseColumnOf(columns[i]));
        insertListId_ = newInsertListId();
    }
    // Every field was set (the usual copy), so the pending values are the row to insert as they
    // are. Otherwise the values that were set travel by move, and come back whether or not the
    // insert succeeds: a row costs no copy of its texts here, and a failed row stays pending.
    lentAll_ = insertNames_.size() == buffer_.size();
    if (lentAll_) return {insertNames_, insertListId_, buffer_};
    insertValues_.clear();
    for (std::size_t i = 0; i < buffer_.size(); ++i)
        if (dirty_[i]) insertValues_.push_back(std::move(buffer_[i]));
    return {insertNames_, insertListId_, insertValues_};
}

std::vector<Value>& PendingEdit::endInsert(bool written) {
    if (!lentAll_) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < buffer_.size(); ++i)
            if (dirty_[i]) buffer_[i] = std::move(insertValues_[k++]);
        if (written)
            for (std::size_t i = 0; i < buffer_.size(); ++i)
                if (!dirty_[i]) buffer_[i] = Value();  // as the saved row shows: fields never set are null
    }
    return buffer_;
}

bool PendingEdit::anySet() const { return std::find(dirty_.begin(), dirty_.end(), 1) != dirty_.end(); }

PendingEdit::RowUpdate PendingEdit::rowUpdate(const std::vector<ColumnInfo>& columns,
                                              const std::vector<std::string>& keys,
                                              const std::vector<Value>& original) const {
    RowUpdate u;
    for (std::size_t i = 0; i < buffer_.size(); ++i) {
        if (!dirty_[i]) continue;
        u.setNames.push_back(baseColumnOf(columns[i]));
        u.setValues.push_back(buffer_[i]);
    }
    for (const std::string& key : keys) {
        std::size_t i = 0;
        while (i < columns.size() && !equalsNoCase(baseColumnOf(columns[i]), key)) ++i;
        if (i == columns.size()) {  // the key is not among the fields: match on every original value
            u.keyNames.clear();
            u.keyValues.clear();
            break;
        }
        u.keyNames.push_back(key);
        u.keyValues.push_back(original[i]);
    }
    if (u.keyNames.empty()) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            u.keyNames.push_back(baseColumnOf(columns[i]));
            u.keyValues.push_back(original[i]);
        }
    }
    return u;
}

void PendingEdit::applyTo(std::vector<Value>& row) {
    for (std::size_t i = 0; i < buffer_.size(); ++i)
        if (dirty_[i]) row[i] = std::move(buffer_[i]);
}

bool PendingEdit::useBatchColumns(const std::vector<std::int16_t>& positions, const std::vector<ColumnInfo>& columns) {
    if (positions == batchPositions_) return true;
    batchNames_.clear();
    for (std::int16_t p : positions) {
        if (p < 0 || static_cast<std::size_t>(p) >= columns.size()) return false;
        batchNames_.push_back(baseColumnOf(columns[static_cast<std::size_t>(p)]));
    }
    batchPositions_ = positions;
    batchListId_ = newInsertListId();
    return true;
}

}  // namespace dbaccess
