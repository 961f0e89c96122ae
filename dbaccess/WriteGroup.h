// The one policy for grouping a session's writes into transactions, shared by every engine that
// writes. A session writes row after row; committing each row costs a disk sync or a network round
// trip, so writes are grouped: the first write opens a transaction, a write that finds the group a
// second old (or holding too many rows or bytes) commits it, and commit() ends it on demand
// (before a recordset or the session closes, before any dialog, at cancel and at program end).
//
// A statement that fails inside a group must lose none of the group's other rows and fail exactly
// as if its row had been written alone, so that the caller sees the failure from the very call
// that wrote the failing row. Engines differ in what a failed statement does to the open
// transaction: SQLite and SQL Server usually undo only the statement, but a trigger's rollback, a
// deadlock, I/O trouble or XACT_ABORT end the whole transaction; PostgreSQL spoils the whole
// transaction on any error. So the group keeps (WriteLog) how to write again every statement that
// succeeded in it, and after a failure asks the engine whether the transaction still holds them.
// When it does not, the group is rescued by replay: rolled back, its kept statements written again
// in order in a fresh transaction (each must change as many rows as the first time), and the
// failure rethrown unchanged. Should the replay fail (the server went away, another session took a
// key in between), the group's rows are gone: the error says so, the group is marked broken, and
// every later write fails rather than report a row as saved. An engine that can tell that its
// transaction may end only through a failure of the disk or of memory may count a write without
// keeping its values (countUnkept); a group holding such writes that is lost all the same is
// reported lost at once, as after a failed replay. The failure that reports a loss first
// says how many kept writes went with it (Error::lostWrites), so that a caller that already counted
// them as saved can take them back; a COMMIT that fails reports its group the same way, since its
// rows may not have reached the database. Before COMMIT the engine is asked
// whether the transaction is still sound, since PostgreSQL answers COMMIT of a spoiled one with a
// silent rollback.
//
// Writing a batch of rows "all or nothing" (the batched copy) lives here too: the batch is written
// inside the open group and, when any of its rows fails, the group is made exactly what it was
// before the batch — by the engine's statement atomicity when the batch is one statement, by a
// savepoint, or by replay of the rows kept before the batch — and the batch reports only that it
// failed, so that its rows can go through the row-by-row path one at a time.
//
// What differs between engines is behind WriteGroupEngine: how a transaction begins, commits and
// rolls back, whether it survived a failure and whether it is sound before COMMIT. How a kept
// statement is written again is the engine's ReplayHandler for its own type of statement, handed
// in with each statement kept.
#pragma once

#include "dbaccess/Error.h"
#include "dbaccess/GroupClock.h"
#include "dbaccess/Value.h"
#include "dbaccess/WriteLog.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace dbaccess {

// What an engine does for the write-group policy.
class WriteGroupEngine {
public:
    virtual ~WriteGroupEngine() = default;
    // Opens a transaction for a new group.
    virtual void beginGroup() = 0;
    // Before a write into the open group, and before its COMMIT: throws when the engine ended the
    // group's transaction by itself without a failure the group saw (SQLite after a failed read of
    // a cursor of its own), so that the group is written again or reported lost, and a write never
    // lands in autocommit nor a COMMIT of nothing counts the group as saved.
    virtual void confirmGroupOpen() {}
    // Commits the group's transaction; the engine is back in autocommit afterwards.
    virtual void commitGroup() = 0;
    // Throws the group's transaction away and opens a fresh one, ready for the replay.
    virtual void restartGroup() = 0;
    // Throws the transaction away (if one is still open) and goes back to autocommit. Used once a
    // group is lost; a failure here has nobody left to tell.
    virtual void abandonGroup() noexcept = 0;
    // After `failure` inside an open group: does the transaction still hold the group's earlier
    // writes?
    virtual bool groupSurvived(const Error& failure) = 0;
    // Before COMMIT: throws when the transaction can no longer commit what it holds.
    virtual void checkSoundBeforeCommit() {}
    // After a read failed outside any group: clears whatever the driver left behind.
    virtual void afterFailedReadOutsideGroup() noexcept {}
    // A batch begins inside the open group: marks the point a failed batch goes back to.
    virtual void beginBatch() = 0;
    // The batch was written: the mark is dropped.
    virtual void endBatch() = 0;
    // The batch failed and the transaction survived: undoes everything since the mark.
    virtual void undoBatch() = 0;
};

struct WriteGroupLimits {
    std::chrono::milliseconds maxAge{1000};
    std::size_t maxRows = 20000;
    std::size_t maxBytes = 32u << 20;
};

class WriteGroup {
public:
    // `grouping` false: every write commits by itself (an engine whose behaviour after a failed
    // statement is not known), nothing is kept and nothing rescued.
    // `clock` tells the group's age (the steady clock unless a test gives its own).
    WriteGroup(WriteGroupEngine& engine, WriteGroupLimits limits, bool grouping = true,
               GroupClock clock = steadyClockNow)
        : engine_(engine), limits_(limits), grouping_(grouping), clock_(std::move(clock)) {}

    // Runs one statement that writes, opening the group if needed. `run` executes it and, when it
    // succeeded, calls keep() with what would write it again; it returns the rows changed, which
    // write() returns. A failure is rethrown unchanged once the group has been made whole again.
    //
    // `run` may instead return kRefused for a row the engine refused on its own (a duplicate key)
    // when the refusal left the open group's transaction as it was: write() then returns kRefused,
    // and the group stands exactly as after that refusal thrown (nothing to make whole, no commit
    // falling due on it).
    static constexpr long kRefused = -1;
    template <class Run>
    long write(Run&& run);
    // Records a successful write of the open group for replay (a no-op when nothing is kept);
    // `handler` is what writes `statement` again.
    template <class Statement>
    void keep(const Statement& statement, ReplayHandler<Statement>& handler, const std::vector<Value>& first,
              const std::vector<Value>& second, long rowsChanged) {
        if (open_) log_.keep(statement, handler, first, second, rowsChanged);
    }

    // Writes a batch all or nothing: `run` writes its rows (keeping each, as write() does) and
    // throws on any failure. True when the whole batch was written; false when it failed, the
    // group then holding exactly what it held before the batch. Only a group that is lost
    // altogether (its replay failed) leaves a mark: the group is broken, and the next write
    // reports the loss.
    template <class Run>
    bool writeAllOrNothing(Run&& run);

    // keep() for a statement of a batch, whose values are cells held elsewhere, and which wrote
    // `rows` of the batch's rows (a multi-row INSERT more than one).
    template <class Statement>
    void keepCells(const Statement& statement, ReplayHandler<Statement>& handler, const Value* const* cells,
                   std::size_t count, long rowsChanged, std::size_t rows = 1) {
        if (open_) log_.keepCells(statement, handler, cells, count, rowsChanged, rows);
    }

    // Counts `rows` writes of the open group without keeping their values, for an engine that
    // cannot lose its transaction behind the program's back but through a failure of the disk or of
    // memory. Should it lose the group all the same, the group is reported lost with every write of
    // it, as when a replay fails, instead of written again.
    void countUnkept(std::size_t rows) {
        if (open_) log_.countUnkept(rows);
    }

    // Runs one statement that only reads; inside an open group a failing read is rescued like a
    // failing write, so it spoils nothing either.
    template <class Read>
    auto read(Read&& run) -> decltype(run());

    void commit();
    // Changes the clock the group's age is read from; an open group's age is then measured anew.
    void setClock(GroupClock clock) {
        clock_ = std::move(clock);
        openedAt_ = clock_();
    }
    // commit() right after a call that kept `ownWrites` writes: should the COMMIT fail, that call
    // fails, so its own writes were never reported as done and are not counted among the lost.
    void commitAfter(std::size_t ownWrites);
    // Commits an open group that has reached its age; cheap enough to call per row read.
    void commitIfDue();
    bool open() const { return open_; }
    // True once a rescue failed: the group's rows were lost and the session must not be trusted.
    bool broken() const { return broken_; }

private:
    void refuseIfBroken();
    void begin();
    // Makes the group whole after `failure` when the engine threw its transaction away; throws the
    // loss when it cannot.
    void rescueIfLost(const Error& failure);
    // Makes the group whole, or throws its loss, when the engine says it ended the group's
    // transaction by itself (confirmGroupOpen).
    void rescueIfEnded();
    void rescue(const Error& failure);
    // The group is gone after `failure` (and the replay's own failure, when one was tried): it is
    // closed and marked broken, and the loss is thrown with every write of the group.
    [[noreturn]] void loseGroup(const Error& failure, const Error* replayFailure);
    // commitIfDue right after a call that kept `ownWrites` writes: should the commit fail, the call
    // fails, so its own writes were never reported as done and are not counted among the lost.
    void commitIfDueAfter(std::size_t ownWrites);
    // After a failed batch: back to the mark, or to the kept rows by replay; never throws.
    void undoFailedBatch(const Error& failure) noexcept;

    WriteGroupEngine& engine_;
    WriteGroupLimits limits_;
    bool grouping_;
    GroupClock clock_;
    bool open_ = false;
    bool broken_ = false;
    std::size_t unreportedLostWrites_ = 0;
    WriteLog log_;
    std::chrono::steady_clock::time_point openedAt_{};
};

template <class Run>
long WriteGroup::write(Run&& run) {
    refuseIfBroken();
    if (grouping_ && !open_)
        begin();
    else if (open_)
        rescueIfEnded();
    long changed = 0;
    const std::size_t keptBefore = log_.rows();
    try {
        changed = run();
    } catch (const Error& failure) {
        rescueIfLost(failure);
        throw;
    }
    if (changed == kRefused) return kRefused;
    commitIfDueAfter(log_.rows() - keptBefore);
    return changed;
}

template <class Run>
bool WriteGroup::writeAllOrNothing(Run&& run) {
    if (broken_ || !grouping_) return false;
    if (!open_)
        begin();
    else
        rescueIfEnded();
    const WriteLog::Mark before = log_.mark();
    try {
        engine_.beginBatch();
        run();
        engine_.endBatch();
    } catch (const Error& failure) {
        log_.truncate(before);
        undoFailedBatch(failure);
        return false;
    }
    commitIfDueAfter(log_.rows() - before.rows);
    return true;
}

template <class Read>
auto WriteGroup::read(Read&& run) -> decltype(run()) {
    try {
        return run();
    } catch (const Error& failure) {
        if (open_)
            rescueIfLost(failure);
        else
            engine_.afterFailedReadOutsideGroup();
        throw;
    }
}

}  // namespace dbaccess
