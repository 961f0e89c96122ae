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
// The batch size adapts: it doubles after a written batch up to what the engine takes, and after a
// failed one it shrinks and the row copy keeps the next rows for a while, longer after each failure
// in a row, so a table full of duplicates costs little more than the plain row-by-row copy.
#include "transfer/TransferRun.h"

#include <algorithm>
#include <limits>

namespace transfer {

namespace {
constexpr std::size_t kFirstBatchRows = 64;
constexpr std::size_t kSmallestBatchRows = 8;
constexpr std::size_t kFirstPause = 16;
constexpr std::size_t kLongestPause = 4096;
}  // namespace

bool TransferRun::steadyForBatch() {
    if (mode_ != CopyMode::Batched || !steady_ || retryMark_ || pendingLeftover_ || destRow_ != DestRow::None ||
        cancel_)
        return false;
    if (rowPathRows_ > 0) {
        --rowPathRows_;
        return false;
    }
    return true;
}

Step TransferRun::copyBatch() {
    dbaccess::Recordset& sourceRows = objects_.SourceRows();
    dbaccess::Recordset& destRows = objects_.DestRows();
    if (!plan_) plan_ = BatchPlan::fromKnownAnswers(destFields_, sourceRows);
    if (!plan_) {
        steady_ = false;
        return Step::ShowRowProgress;
    }
    const std::size_t capacity = destRows.BatchCapacity(plan_->positions().size());
    // The row counter must overflow where the row copy would make it overflow.
    const auto countable = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - rowCounter_);
    if (batchRows_ == 0) batchRows_ = kFirstBatchRows;
    const std::size_t wanted = std::min({batchRows_, capacity, countable});
    const std::size_t rows = wanted < 2 ? 0 : sourceRows.ReadAhead(wanted);
    if (rows < 2) {
        // Nothing to gain from a batch here (an engine that takes none, or the table's last row).
        if (capacity < 2) rowPathRows_ = std::numeric_limits<std::size_t>::max();
        return Step::ShowRowProgress;
    }
    plan_->fill(sourceRows, rows, batch_);
    // With "Ignorar Datos Duplicados" a duplicate row is discarded without a word, whatever key it
    // meets: where the destination can skip such rows inside the batch, the batch does so.
    const bool skipping = form_.ChkIgnora() != 0 && destRows.SkipsDuplicatesInBatch();
    if (!destRows.AddBatch(plan_->positions(), batch_, skipping ? &skippedRows_ : nullptr)) {
        batchFailed(rows);
        return Step::ShowRowProgress;
    }
    bool skippedAny = false;
    for (std::size_t i = 0; i < rows; ++i) {
        ++rowCounter_;
        account_.rowRead();
        const bool skipped = skipping && skippedRows_[i];
        skippedAny = skippedAny || skipped;
        account_.rowDone(skipped ? RowFate::DuplicateSkipped : RowFate::Inserted);
        if (!skipped) unconfirmed_.saved(rowCounter_, RowFate::Inserted);
    }
    // The row copy clears the destination's error list after each duplicate it discards.
    if (skippedAny) objects_.DestLink().Connection().errors().Clear();
    // The batch's last row becomes the current source row, as the row copy leaves it before
    // MoveToNextRow.
    sourceRows.SkipHeld(rows - 1);
    batchRows_ = std::min(batchRows_ * 2, capacity);
    pause_ = 0;
    return Step::ShowBatchProgress;
}

void TransferRun::batchFailed(std::size_t rows) {
    // The failed batch's first row goes to the row copy now; the rest, and the pause, after it.
    rowPathRows_ = rows - 1 + pause_;
    pause_ = pause_ == 0 ? kFirstPause : std::min(pause_ * 2, kLongestPause);
    batchRows_ = std::max(batchRows_ / 4, kSmallestBatchRows);
}

}  // namespace transfer
