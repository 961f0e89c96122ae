#include "dbaccess/WriteGroup.h"

#include <algorithm>
#include <string>
#include <utility>

namespace dbaccess {

namespace {

constexpr const char* kLostGroup =
    "Las filas escritas desde la última confirmación se deshicieron tras una instrucción fallida y no se "
    "pudieron escribir de nuevo; no se guardaron";
constexpr const char* kCommitFailed =
    "No se pudieron confirmar las filas escritas desde la última confirmación; no se guardaron";

// The layer's record of the loss, naming the engine's own words for its cause (when there are
// any) so that the operator reads why, not only that.
ProviderError lostGroupRecord(const std::vector<ProviderError>& cause = {}, const char* what = kLostGroup) {
    ProviderError record;
    record.nativeError = native::WritesLost;
    record.description = what;
    if (!cause.empty() && !cause.front().description.empty()) record.description += ": " + cause.front().description;
    record.source = "Exportador";
    return record;
}

}  // namespace

void WriteGroup::refuseIfBroken() {
    if (!broken_) return;
    Error loss = providerFailure({lostGroupRecord()});
    // A loss found while undoing a batch was not reported then: the first write after it does.
    loss.setLostWrites(std::exchange(unreportedLostWrites_, 0));
    throw loss;
}

void WriteGroup::begin() {
    engine_.beginGroup();
    open_ = true;
    log_.clear();
    openedAt_ = clock_();
}

void WriteGroup::rescueIfLost(const Error& failure) {
    if (!open_) return;
    bool survived = false;
    try {
        survived = engine_.groupSurvived(failure);
    } catch (const Error&) {
        // An engine that cannot even say is treated as having lost the group.
    }
    if (!survived) rescue(failure);
}

void WriteGroup::rescueIfEnded() {
    try {
        engine_.confirmGroupOpen();
    } catch (const Error& ended) {
        rescue(ended);
    }
}

void WriteGroup::rescue(const Error& failure) {
    // Writes counted without their values: writing the rest again would leave them out.
    if (!log_.replayable()) loseGroup(failure, nullptr);
    try {
        engine_.restartGroup();
        log_.replay([](long changed, long rowsChanged) {
            if (changed != rowsChanged) {
                ProviderError record;
                record.description = "Una instrucción escrita de nuevo tras deshacer la transacción cambió " +
                                     std::to_string(changed) + " filas en lugar de " + std::to_string(rowsChanged);
                record.source = "Exportador";
                throw providerFailure({record});
            }
        });
    } catch (const Error& replayFailure) {
        loseGroup(failure, &replayFailure);
    }
}

void WriteGroup::loseGroup(const Error& failure, const Error* replayFailure) {
    const std::size_t lost = log_.rows();
    open_ = false;
    broken_ = true;
    log_.clear();
    engine_.abandonGroup();
    // The first failure is the cause (the link went away, the disk filled up); the replay's
    // failure usually only repeats it.
    std::vector<ProviderError> records{lostGroupRecord(failure.providerErrors().empty() && replayFailure
                                                           ? replayFailure->providerErrors()
                                                           : failure.providerErrors())};
    if (replayFailure)
        records.insert(records.end(), replayFailure->providerErrors().begin(), replayFailure->providerErrors().end());
    records.insert(records.end(), failure.providerErrors().begin(), failure.providerErrors().end());
    Error loss = providerFailure(std::move(records));
    loss.setLostWrites(lost);
    throw loss;
}

void WriteGroup::undoFailedBatch(const Error& failure) noexcept {
    // Back to the batch's savepoint first: that also mends a transaction PostgreSQL spoiled. Only
    // when the engine no longer has the savepoint (its transaction is gone) is the group replayed.
    try {
        engine_.undoBatch();
        return;
    } catch (const Error&) {
        // The savepoint went with the transaction: the replay below is what restores the group.
    }
    try {
        rescue(failure);
    } catch (const Error& loss) {
        // The group is lost and marked broken: the next write reports the loss from its own call,
        // where the operator sees it, with the rows it took along.
        unreportedLostWrites_ = loss.lostWrites();
    }
}

void WriteGroup::commitIfDue() {
    if (open_ &&
        (log_.rows() >= limits_.maxRows || log_.bytes() >= limits_.maxBytes || clock_() - openedAt_ >= limits_.maxAge))
        commit();
}

void WriteGroup::commitAfter(std::size_t ownWrites) {
    try {
        commit();
    } catch (Error& loss) {
        loss.setLostWrites(loss.lostWrites() - std::min(ownWrites, loss.lostWrites()));
        throw;
    }
}

void WriteGroup::commitIfDueAfter(std::size_t ownWrites) {
    try {
        commitIfDue();
    } catch (Error& loss) {
        loss.setLostWrites(loss.lostWrites() - std::min(ownWrites, loss.lostWrites()));
        throw;
    }
}

void WriteGroup::commit() {
    // A broken group has nothing open: its loss was reported by the write that found it.
    if (!open_) return;
    rescueIfEnded();
    try {
        engine_.checkSoundBeforeCommit();
    } catch (const Error& failure) {
        rescue(failure);
    }
    const std::size_t kept = log_.rows();
    open_ = false;
    log_.clear();
    try {
        engine_.commitGroup();
    } catch (const Error& failure) {
        engine_.abandonGroup();
        // A COMMIT that failed, or whose answer never came, may or may not have reached the server;
        // the group's rows cannot be counted as saved either way. Said so first, then the engine's
        // own words.
        if (kept == 0) throw;
        std::vector<ProviderError> records{lostGroupRecord(failure.providerErrors(), kCommitFailed)};
        records.insert(records.end(), failure.providerErrors().begin(), failure.providerErrors().end());
        Error loss = providerFailure(std::move(records));
        loss.setLostWrites(kept);
        throw loss;
    }
}

}  // namespace dbaccess
