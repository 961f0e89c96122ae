#include "transfer/RowLedger.h"

namespace transfer {

namespace {
const QString kDuplicateReason = QStringLiteral("clave duplicada: el destino ya tiene una fila con esa clave");
}  // namespace

void RowLedger::startTable(const QString& table, bool keepNotes) {
    account_ = TableAccount{};
    unconfirmed_.clear();
    account_.setTable(table);
    if (keepNotes) account_.keepNotes();
}

void RowLedger::rowRead(std::int32_t row) {
    account_.rowRead();
    fate_ = RowFate::Undecided;
    row_ = row;
    key_.clear();
    reason_.clear();
}

// A duplicate's reason is the same words whichever way it was found (a refused save, or a batch
// that skipped it, where no server message exists), so a listing does not depend on how the rows
// were written.
void RowLedger::noteUnsaved(std::int32_t row, RowFate fate) {
    if (!account_.keepsNotes()) return;
    switch (fate) {
        case RowFate::Inserted:
        case RowFate::Updated: return;
        case RowFate::DuplicateSkipped: account_.note(row, RowNote::Kind::Duplicate, key_, kDuplicateReason); return;
        case RowFate::Refused: account_.note(row, RowNote::Kind::Refused, key_, reason_); return;
        case RowFate::Undecided:
        case RowFate::NotCopied:
            account_.note(row, RowNote::Kind::NotCopied, key_,
                          reason_.isEmpty() ? QStringLiteral("ninguno de sus valores llegó al destino") : reason_);
            return;
    }
}

void RowLedger::rowSaved(std::int32_t row, RowFate fate) {
    fate_ = fate;
    if (fate_ != RowFate::NotCopied) unconfirmed_.saved(row, fate_);
}

void RowLedger::rowFinished() {
    account_.rowDone(fate_);
    noteUnsaved(row_, fate_);
    fate_ = RowFate::Undecided;
}

void RowLedger::rowAbandoned() {
    account_.rowDone(RowFate::NotCopied);
    noteUnsaved(row_, RowFate::NotCopied);
    fate_ = RowFate::Undecided;
}

void RowLedger::batchRowSaved(std::int32_t row, RowFate fate) {
    account_.rowRead();
    account_.rowDone(fate);
    unconfirmed_.saved(row, fate);
}

void RowLedger::batchRowSkipped(std::int32_t row, const QString& key) {
    account_.rowRead();
    account_.rowDone(RowFate::DuplicateSkipped);
    key_ = key;
    noteUnsaved(row, RowFate::DuplicateSkipped);
}

void RowLedger::saveFailed(std::int32_t row, RowFate fate, bool stillPending, RowFate savedAs) {
    fate_ = fate;
    pendingLeftover_ = stillPending;
    leftoverCountedAs_ = fate;
    leftoverRow_ = row;
    leftoverSavedAs_ = savedAs;
}

void RowLedger::creditLeftover() {
    if (pendingLeftover_) {
        account_.leftoverSaved(leftoverRow_, leftoverCountedAs_, leftoverSavedAs_);
        unconfirmed_.saved(leftoverRow_, leftoverSavedAs_);
    }
    pendingLeftover_ = false;
}

void RowLedger::takeBackLostSaves(std::size_t lostWrites) {
    for (const auto& [row, fate] : unconfirmed_.takeNewest(lostWrites)) account_.savedRowLost(row, fate);
    // Everything older was committed before the lost group opened.
    unconfirmed_.clear();
}

}  // namespace transfer
