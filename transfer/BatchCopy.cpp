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
// Without that option, a table whose duplicate rows update the existing row (MA_CUENTAS,
// MA_CUENTASADIC) has its batches update the rows they find by the first field's value and add
// the others, where the destination can do that exactly (dbaccess/FoundRowsBatch.h): such a row,
// copied alone, meets its duplicate, is found by that value and updated, and the copy stays as
// steady as after a new row.
//
// The batch size adapts (BatchPacer.h). Where it pays, the next batch's rows are read on a second
// thread while the destination writes one (ReadWhileWriting.h).
#include "transfer/TransferRun.h"

#include "transfer/FieldRules.h"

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
    const std::optional<std::size_t> keyCell = skipping ? std::nullopt : foundRowsKeyCell();
    // While the destination takes the batch, the next batch's rows may be read on another thread.
    const bool written =
        readAhead_.write(sourceRows, rows + pacer_.nextWanted(capacity), objects_.DestLink().Connection(), [&] {
            if (keyCell) return destRows.AddBatchUpdatingFound(plan_->positions(), batch_, *keyCell, updatedRows_);
            return destRows.AddBatch(plan_->positions(), batch_, skipping ? &skippedRows_ : nullptr);
        });
    if (!written) {
        pacer_.failed(rows);
        return Step::ShowRowProgress;
    }
    bool metDuplicate = false;
    for (std::size_t i = 0; i < rows; ++i) {
        ++rowCounter_;
        const bool skipped = skipping && skippedRows_[i];
        const bool updated = keyCell && updatedRows_[i];
        metDuplicate = metDuplicate || skipped || updated;
        if (skipped)
            ledger_.batchRowSkipped(rowCounter_, rowKey(watcher_ ? &sourceRows.HeldRow(i) : nullptr));
        else
            ledger_.batchRowSaved(rowCounter_, updated ? RowFate::Updated : RowFate::Inserted);
    }
    // The row copy clears the destination's error list after each duplicate it discards, and
    // before each update of the row a duplicate found.
    if (metDuplicate) objects_.DestLink().Connection().errors().Clear();
    // The batch's last row becomes the current source row, as the row copy leaves it before
    // MoveToNextRow.
    sourceRows.SkipHeld(rows - 1);
    pacer_.written(capacity);
    return Step::ShowBatchProgress;
}

std::optional<std::size_t> TransferRun::foundRowsKeyCell() {
    if (form_.ChkIgnora() != 0 || !fieldRules::updatesExistingRow(tableName_)) return std::nullopt;
    if (!plan_) plan_ = BatchPlan::fromKnownAnswers(destFields_, objects_.SourceRows());
    if (!plan_) return std::nullopt;
    // The row copy finds the existing row by the source's first value, as it is: the batch can
    // only where that value is written, unchanged, into the field of the same name.
    const std::vector<BatchPlan::Cell>& cells = plan_->cells();
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (cells[k].source != 0) continue;
        if (cells[k].zeroWhenNull) return std::nullopt;
        dbaccess::Recordset& destRows = objects_.DestRows();
        const std::string keyField = destRows.fields().Item(plan_->positions()[k]).Name();
        if (!destRows.UpdatesFoundRowsInBatch(keyField)) return std::nullopt;
        return k;
    }
    return std::nullopt;
}

}  // namespace transfer
