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
// The batch size adapts (BatchPacer.h).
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
    if (!destRows.AddBatch(plan_->positions(), batch_)) {
        pacer_.failed(rows);
        return Step::ShowRowProgress;
    }
    for (std::size_t i = 0; i < rows; ++i) {
        ++rowCounter_;
        ledger_.batchRowSaved(rowCounter_);
    }
    // The batch's last row becomes the current source row, as the row copy leaves it before
    // MoveToNextRow.
    sourceRows.SkipHeld(rows - 1);
    pacer_.written(capacity);
    return Step::ShowBatchProgress;
}
}  // namespace transfer
