#include "dbaccess/WriteGroup.h"

#include <string>

namespace dbaccess {

namespace {

constexpr const char* kLostGroup =
    "Las filas escritas desde la última confirmación se deshicieron tras una instrucción fallida y no se "
    "pudieron escribir de nuevo; no se guardaron";

ProviderError lostGroupRecord() {
    ProviderError record;
    record.description = kLostGroup;
    record.source = "Exportador";
    return record;
}

}  // namespace

void WriteGroup::refuseIfBroken() const {
    if (broken_) throw providerFailure({lostGroupRecord()});
}

void WriteGroup::begin() {
    engine_.beginGroup();
    open_ = true;
    log_.clear();
    openedAt_ = std::chrono::steady_clock::now();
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

void WriteGroup::rescue(const Error& failure) {
    try {
        engine_.restartGroup();
        for (const WriteLog::Entry& write : log_.entries()) {
            const long changed = engine_.rewrite(write.statement, write.values);
            if (changed != write.rowsChanged) {
                ProviderError record;
                record.description = "Una instrucción escrita de nuevo tras deshacer la transacción cambió " +
                                     std::to_string(changed) + " filas en lugar de " + std::to_string(write.rowsChanged);
                record.source = "Exportador";
                throw providerFailure({record});
            }
        }
    } catch (const Error& replayFailure) {
        open_ = false;
        broken_ = true;
        log_.clear();
        engine_.abandonGroup();
        std::vector<ProviderError> records{lostGroupRecord()};
        records.insert(records.end(), replayFailure.providerErrors().begin(), replayFailure.providerErrors().end());
        records.insert(records.end(), failure.providerErrors().begin(), failure.providerErrors().end());
        throw providerFailure(std::move(records));
    }
}

void WriteGroup::undoFailedBatch(const Error& failure) noexcept {
    bool survived = false;
    try {
        survived = engine_.groupSurvived(failure) && (engine_.undoBatch(), true);
    } catch (const Error&) {
        survived = false;
    }
    if (survived) return;
    try {
        rescue(failure);
    } catch (const Error&) {
        // The group is lost and marked broken: the next write reports the loss from its own call,
        // where the operator sees it.
    }
}

void WriteGroup::commitIfDue() {
    if (open_ && (log_.rows() >= limits_.maxRows || log_.bytes() >= limits_.maxBytes ||
                  std::chrono::steady_clock::now() - openedAt_ >= limits_.maxAge))
        commit();
}

void WriteGroup::commit() {
    // A broken group has nothing open: its loss was reported by the write that found it.
    if (!open_) return;
    try {
        engine_.checkSoundBeforeCommit();
    } catch (const Error& failure) {
        rescue(failure);
    }
    open_ = false;
    log_.clear();
    try {
        engine_.commitGroup();
    } catch (const Error&) {
        engine_.abandonGroup();
        throw;
    }
}

}  // namespace dbaccess
