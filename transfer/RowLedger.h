// The account of the rows of one table while they are copied, and the one keeper of its rule:
// every source row read ends in exactly one count. A row is read (counted), its fate is decided as
// the copy goes (a save, a duplicate, a refusal, a failure passed over), and it is finished once,
// which counts it under its fate (undecided counts as not copied). A row whose save failed but
// stays pending in DestRows is a leftover: the next AddNew saves it first, and only then does its
// count move from where it was counted to the saved counts. Rows counted as saved are remembered
// (UnconfirmedSaves) until the destination's loss of its uncommitted writes takes them back.
// The row copy (TransferRun) and the batched copy (BatchCopy) both count through here.
#pragma once

#include "transfer/TableAccount.h"
#include "transfer/UnconfirmedSaves.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace transfer {

class RowLedger {
public:
    // A new table: its account starts empty. With `keepNotes`, every row that does not end saved
    // is noted in the account with its key and the reason (RowNote).
    void startTable(const QString& table, bool keepNotes = false);
    TableAccount& account() { return account_; }
    const TableAccount& account() const { return account_; }

    // Source row `row` is read; its fate is undecided.
    void rowRead(std::int32_t row);
    // What names the row being copied, and the last failure it met, for its note.
    void rowKey(const QString& key) { key_ = key; }
    void rowFailure(const QString& reason) { reason_ = reason; }
    // The row's fate, whatever was decided before.
    void decide(RowFate fate) { fate_ = fate; }
    // The row's fate where nothing is decided yet.
    void decideIfUndecided(RowFate fate) {
        if (fate_ == RowFate::Undecided) fate_ = fate;
    }
    // Row `row` was saved (`fate`: inserted, updated, or not copied when nothing reached it).
    void rowSaved(std::int32_t row, RowFate fate);
    // The row is finished: counted once under its fate.
    void rowFinished();
    // The row is given up (the destination is gone): counted as not copied.
    void rowAbandoned();
    // One row of a written batch: read, saved (as a new row, or into the existing row it found)
    // and finished.
    void batchRowSaved(std::int32_t row, RowFate fate = RowFate::Inserted);
    // Row `row` of a written batch, named `key`, that the batch skipped as a duplicate ("Ignorar
    // Datos Duplicados"): read and finished as a discarded duplicate, nothing saved.
    void batchRowSkipped(std::int32_t row, const QString& key);

    // A save of row `row` failed and is passed over with `fate`; with `stillPending`, the row's
    // change stays in DestRows and would be saved as `savedAs` by the next AddNew.
    void saveFailed(std::int32_t row, RowFate fate, bool stillPending, RowFate savedAs);
    bool hasLeftover() const { return pendingLeftover_; }
    // AddNew went through: a leftover was saved by it, and counts as saved now.
    void creditLeftover();
    // The pending change no longer belongs to the earlier row (discarded, or taken by this row).
    void dropLeftover() { pendingLeftover_ = false; }

    // The destination lost its last `lostWrites` writes: those rows leave the saved counts.
    void takeBackLostSaves(std::size_t lostWrites);

private:
    void noteUnsaved(std::int32_t row, RowFate fate);
    TableAccount account_;
    std::int32_t row_ = 0;
    QString key_, reason_;
    UnconfirmedSaves unconfirmed_;
    RowFate fate_ = RowFate::Undecided;
    bool pendingLeftover_ = false;
    RowFate leftoverCountedAs_ = RowFate::Undecided;
    std::int32_t leftoverRow_ = 0;
    RowFate leftoverSavedAs_ = RowFate::Inserted;
};

}  // namespace transfer
