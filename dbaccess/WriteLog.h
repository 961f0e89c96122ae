// The record of a write group: every statement written since the group opened, with the values
// bound to it and the number of rows it changed, so that the group can be written again after the
// engine threw it away. Every row of a copy passes through here, so a row is packed into one
// growing buffer (statement, row count, then each value with its type) at the cost of a copy of
// its bytes and no allocation per value; it is unpacked only for a replay, which is rare.
//
// Statements are opaque to the log: an engine hands in a shared pointer to whatever describes its
// statement, and the log keeps it alive until the log is cleared, so forgetting a statement
// elsewhere never disturbs a replay. An engine whose statements live as long as the session may
// hand in a pointer that owns nothing.
#pragma once

#include "dbaccess/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbaccess {

class WriteLog {
public:
    // One kept statement as it is written again.
    struct Entry {
        const void* statement;
        std::vector<Value> values;  // `first` then `second`, as they were kept
        long rowsChanged;
    };

    void keep(const std::shared_ptr<const void>& statement, const std::vector<Value>& first,
              const std::vector<Value>& second, long rowsChanged);
    // The same for a statement whose values are `count` cells held elsewhere (a batch's row).
    void keepCells(const std::shared_ptr<const void>& statement, const Value* const* cells, std::size_t count,
                   long rowsChanged);
    std::vector<Entry> entries() const;

    // A point in the log to go back to (a batch that failed is taken out again).
    struct Mark {
        std::size_t bytes, statements, rows;
    };
    Mark mark() const { return {packed_.size(), statements_.size(), rows_}; }
    void truncate(const Mark& m);

    std::size_t rows() const { return rows_; }
    std::size_t bytes() const { return packed_.size(); }
    void clear();

private:
    // Packs `count` values, each fetched by `valueAt(i)`.
    template <class ValueAt>
    void pack(const std::shared_ptr<const void>& statement, std::size_t count, ValueAt valueAt, long rowsChanged);
    std::uint32_t pin(const std::shared_ptr<const void>& statement);
    std::string packed_;
    std::vector<std::shared_ptr<const void>> statements_;
    std::size_t rows_ = 0;
};

}  // namespace dbaccess
