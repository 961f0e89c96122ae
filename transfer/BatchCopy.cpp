// The batched copy: the part of the transfer run that writes many source rows with one batch call
// while the copy is in a steady state, and hands every row it cannot write that way to the
// row-by-row copy, which stays the definition of what happens to a row.
//
// Steady means: the last row went through the row copy and was saved as a new row without meeting
// any failure, no row is pending or waiting for its duplicate-key retry, and every answer about the
// destination's fields is known (BatchPlan). Then a batch of the next rows, built with the same
// field rules, is written all or nothing. Written, each of its rows counts as if it had gone
// through the row copy, and DestRows holds its last row as after that row's Update. Failed, the
// destination is as it was before the batch, and its rows go through the row copy one by one,
// reading the values the source recordset kept, so every failure meets its row exactly where it
// would have without batching.
//
// Under "Ignorar Datos Duplicados", where the destination can skip a row that a unique key already
// holds inside the statement (ON CONFLICT DO NOTHING), a batch skips its duplicate rows itself and
// counts them as the row copy would, rather than fail on the first of them.
//
// The batch size adapts (BatchPacer.h). Where it pays, the next batch's rows are read on a second
// thread while the destination writes one (ReadWhileWriting.h).
#include "transfer/TransferRun.h"

#include <algorithm>
#include <limits>

namespace transfer {

bool TransferRun::steadyForBatch() {
    if (mode_ != CopyMode::Batched || !pacer_.steady() || retryMark_ || ledger_.hasLeftover() ||
        destRow_ != DestRow::None || cancel_)
        return false;
    return pacer_.batchDue();
}

Step TransferRun::copyBatch() {
    dbaccess::Recordset& sourceRows = objects_.SourceRows();
    dbaccess::Recordset& destRows = objects_.DestRows();
    if (!plan_) plan_ = BatchPlan::fromKnownAnswers(destFields_, sourceRows);
    if (!plan_) {
        pacer_.unsteady();
        return Step::ShowRowProgress;
    }
    const std::size_t capacity = destRows.BatchCapacity(plan_->positions().size());
    // The row counter must overflow where the row copy would make it overflow.
    const auto countable = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - rowCounter_);
    const std::size_t wanted = pacer_.wanted(capacity, countable);
    const std::size_t rows = wanted < 2 ? 0 : sourceRows.ReadAhead(wanted);
    if (rows < 2) {
        // Nothing to gain from a batch here (an engine that takes none, or the table's last row).
        pacer_.noBatch(capacity);
        return Step::ShowRowProgress;
    }
    plan_->fill(sourceRows, rows, batch_);
    // With "Ignorar Datos Duplicados" a duplicate row is discarded without a word, whatever key it
    // meets: where the destination can skip such rows inside the batch, the batch does so.
    const bool skipping = form_.ChkIgnora() != 0 && destRows.SkipsDuplicatesInBatch();
    // While the destination takes the batch, the next batch's rows may be read on another thread.
    const bool written = readAhead_.write(sourceRows, rows + pacer_.nextWanted(capacity),
                                          objects_.DestLink().Connection(), [&] {
                                              return destRows.AddBatch(plan_->positions(), batch_,
                                                                       skipping ? &skippedRows_ : nullptr);
                                          });
    if (!written) {
        pacer_.failed(rows);
        return Step::ShowRowProgress;
    }
    bool skippedAny = false;
    for (std::size_t i = 0; i < rows; ++i) {
        ++rowCounter_;
        const bool skipped = skipping && skippedRows_[i];
        skippedAny = skippedAny || skipped;
        if (skipped)
            ledger_.batchRowSkipped(rowCounter_, rowKey(watcher_ ? &sourceRows.HeldRow(i) : nullptr));
        else
            ledger_.batchRowSaved(rowCounter_);
    }
    // The row copy clears the destination's error list after each duplicate it discards.
    if (skippedAny) objects_.DestLink().Connection().errors().Clear();
    // The batch's last row becomes the current source row, as the row copy leaves it before
    // MoveToNextRow.
    sourceRows.SkipHeld(rows - 1);
    pacer_.written(capacity);
    return Step::ShowBatchProgress;
}
}  // namespace transfer
