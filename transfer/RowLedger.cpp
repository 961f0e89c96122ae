#include "transfer/RowLedger.h"

namespace transfer {

void RowLedger::startTable(const QString& table) {
    account_ = TableAccount{};
    unconfirmed_.clear();
    account_.setTable(table);
}

void RowLedger::rowRead() {
    account_.rowRead();
    fate_ = RowFate::Undecided;
}

void RowLedger::rowSaved(std::int32_t row, RowFate fate) {
    fate_ = fate;
    if (fate_ != RowFate::NotCopied) unconfirmed_.saved(row, fate_);
}

void RowLedger::rowFinished() {
    account_.rowDone(fate_);
    fate_ = RowFate::Undecided;
}

void RowLedger::rowAbandoned() {
    account_.rowDone(RowFate::NotCopied);
    fate_ = RowFate::Undecided;
}

void RowLedger::batchRowSaved(std::int32_t row, RowFate fate) {
    account_.rowRead();
    account_.rowDone(fate);
    unconfirmed_.saved(row, fate);
}

void RowLedger::batchRowSkipped() {
    account_.rowRead();
    account_.rowDone(RowFate::DuplicateSkipped);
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
