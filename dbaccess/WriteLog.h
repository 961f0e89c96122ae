// The record of a write group: every statement written since the group opened, with the values
// bound to it and the number of rows it changed, so that the group can be written again after the
// engine threw it away. Every row of a copy passes through here, so a row is packed into one
// growing buffer (statement, row count, then each value with its type) at the cost of a copy of
// its bytes and no allocation per value; it is unpacked only for a replay, which is rare.
//
// Each engine keeps its statements in its own type (a prepared SQLite statement, an ODBC write
// shape, a PostgreSQL statement) together with the handler that writes that type again, as
// LevelDB's WriteBatch hands each record to a typed Handler: a replay gives every kept statement
// back to its own handler with the values unpacked, so no engine ever converts an untyped pointer
// back into its statement. The log holds a copy of the statement's handle until it is cleared, so
// forgetting a statement elsewhere never disturbs a replay (a shared pointer keeps it alive; an
// engine whose statements live as long as the session may hand in a plain pointer).
#pragma once

#include "dbaccess/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbaccess {

// Writes a kept statement of type `Statement` again with its values (`first` then `second`, as
// they were kept); returns the number of rows it changed.
template <class Statement>
class ReplayHandler {
public:
    virtual ~ReplayHandler() = default;
    virtual long rewrite(const Statement& statement, const std::vector<Value>& values) = 0;
};

class WriteLog {
public:
    template <class Statement>
    void keep(const Statement& statement, ReplayHandler<Statement>& handler, const std::vector<Value>& first,
              const std::vector<Value>& second, long rowsChanged) {
        if (unkept_ > 0) return countUnkept(1);
        keepPacked(pin(statement, handler), first, second, rowsChanged);
    }
    // The same for a statement whose values are `count` cells held elsewhere (a batch's rows):
    // it wrote `rows` of the caller's rows (a multi-row INSERT more than one), each counted as a
    // write of its own.
    template <class Statement>
    void keepCells(const Statement& statement, ReplayHandler<Statement>& handler, const Value* const* cells,
                   std::size_t count, long rowsChanged, std::size_t rows = 1) {
        if (unkept_ > 0) return countUnkept(rows);
        keepPackedCells(pin(statement, handler), cells, count, rowsChanged, rows);
    }
    // Counts `rows` writes whose values are not kept (where the engine cannot lose them behind the
    // caller's back but through a failure of the disk or of memory). The log can then no longer
    // write its group again: a replay of the rest would leave those rows out. Later writes are
    // only counted too, as copying their values would serve nothing.
    void countUnkept(std::size_t rows) {
        rows_ += rows;
        unkept_ += rows;
    }
    // Whether replay writes the whole group again: every write of it was kept with its values.
    bool replayable() const { return unkept_ == 0; }

    // Writes every kept statement again, in order, through its handler; after each, `written` is
    // told how many rows it changed now and how many the first time. Stops at the first that throws.
    // Only for a replayable() log. rows() counts the caller's writes, bytes() the values' room.
    void replay(const std::function<void(long changed, long rowsChanged)>& written) const;

    // A point in the log to go back to (a batch that failed is taken out again).
    struct Mark {
        std::size_t bytes, statements, rows, unkept;
    };
    Mark mark() const { return {packed_.size(), statements_.size(), rows_, unkept_}; }
    void truncate(const Mark& m);

    std::size_t rows() const { return rows_; }
    std::size_t bytes() const { return packed_.size(); }
    void clear();

private:
    // A kept statement with the handler that writes it again.
    class Kept {
    public:
        explicit Kept(const void* identity) : identity(identity) {}
        virtual ~Kept() = default;
        virtual long rewrite(const std::vector<Value>& values) const = 0;
        const void* const identity;  // only compared, to tell a new statement from the last one
    };
    template <class Statement>
    class KeptOf final : public Kept {
    public:
        KeptOf(const Statement& statement, ReplayHandler<Statement>& handler)
            : Kept(identityOf(statement)), statement_(statement), handler_(handler) {}
        long rewrite(const std::vector<Value>& values) const override { return handler_.rewrite(statement_, values); }

    private:
        Statement statement_;
        ReplayHandler<Statement>& handler_;
    };
    template <class T>
    static const void* identityOf(T* const& statement) {
        return statement;
    }
    template <class T>
    static const void* identityOf(const std::shared_ptr<T>& statement) {
        return statement.get();
    }

    template <class Statement>
    std::uint32_t pin(const Statement& statement, ReplayHandler<Statement>& handler) {
        // A copy writes row after row with one statement: only a new one costs a pin.
        if (statements_.empty() || statements_.back()->identity != identityOf(statement))
            statements_.push_back(std::make_unique<KeptOf<Statement>>(statement, handler));
        return static_cast<std::uint32_t>(statements_.size() - 1);
    }
    void keepPacked(std::uint32_t statement, const std::vector<Value>& first, const std::vector<Value>& second,
                    long rowsChanged);
    void keepPackedCells(std::uint32_t statement, const Value* const* cells, std::size_t count, long rowsChanged,
                         std::size_t rows);
    // Packs `count` values, each fetched by `valueAt(i)`, for a statement that wrote `rows` rows.
    template <class ValueAt>
    void pack(std::uint32_t statement, std::size_t count, ValueAt valueAt, long rowsChanged, std::size_t rows = 1);
    std::string packed_;
    std::vector<std::unique_ptr<const Kept>> statements_;
    std::size_t rows_ = 0;
    std::size_t unkept_ = 0;  // rows counted without their values
};

}  // namespace dbaccess
