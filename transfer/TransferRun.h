// One run of "Importar", as a step machine. `perform` runs one step (TransferSteps.h) and returns
// the next; `run` loops over it from ResetEntryCounter until End, and hands every failure to
// `recover`, which answers with the step to go on with: the failed step again (retry), the step
// the pass-over table names, StartFieldCopy for the same source row (restart the field copy), or
// End.
//
// A failure that says the destination connection is gone (the session knows it is broken, SQLSTATE
// 08S01 or 08003, the write group's loss), or that the destination can store nothing (a full disk,
// a read-only database), is never a refusal: it goes to the operator with the
// provider's message, and the rows the destination lost with it leave the saved counts of the
// table's account. Ignore then ends the table's row loop, since every later write would fail the
// same way; Retry tries the step again on the same, still lost, connection.
//
// Otherwise the recovery looks only at the provider errors that the failure itself raised on the
// destination connection (the failure knows which connection raised it): a duplicate key (2627) and a missing mandatory value (515) are decided
// without asking, any other destination refusal is passed over without asking, and every failure
// that raised no destination provider error — the source, the window, the support library,
// arithmetic — goes to the operator's Abort/Retry/Ignore dialog. What the destination's error list
// still holds from an earlier failure decides nothing; the list is cleared where a duplicate is
// resolved, for whoever reads it next.
//
// A duplicate key met saving a new row reaches the recovery as an answer rather than a failure
// thrown (a table copied again meets one at every row): SaveRow keeps the refusal's records and
// returns, and `run` hands them to the recovery exactly where and as a thrown failure of the
// destination with those records would have gone.
#pragma once

#include "dbaccess/Error.h"
#include "support/FormObjects.h"
#include "transfer/Command1.h"
#include "transfer/BatchPacer.h"
#include "transfer/BatchPlan.h"
#include "transfer/DestinationFields.h"
#include "transfer/ReadWhileWriting.h"
#include "transfer/RowLedger.h"
#include "transfer/TableAccount.h"
#include "transfer/TransferSteps.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace transfer {

class TransferRun {
public:
    TransferRun(TransferForm& form, support::FormObjects& objects, CopyMode mode = CopyMode::Batched,
                SourceReading reading = SourceReading::AsMeasured, TableWatcher* watcher = nullptr);
    void run();

private:
    // What the destination row that the field copy fills is.
    enum class DestRow {
        None,       // no row of this source row's own: writing would change an unrelated row
        NewRow,     // a pending new row (AddNew)
        KeyRow,     // the existing row found by the first field's value (MA_CUENTAS, MA_CUENTASADIC)
        Colliding,  // the existing row with the same primary-key values as the source row
    };

    Step perform(Step step);
    Step walkStep(Step step);
    Step tableStep(Step step);
    Step rowStep(Step step);
    Step fieldStep(Step step);
    Step nextEntry();
    Step nextField();
    void showRowProgress(std::int32_t shownCount);
    // What names source row `values` (the current row's, or a held one's) in a note: its first
    // field, as the progress line names it. Empty when nothing is watching.
    QString rowKey(const std::vector<dbaccess::Value>* values);
    // The batched copy (BatchCopy.cpp).
    bool steadyForBatch();
    Step copyBatch();
    // The cell of the batch that finds a row's existing destination row, where the batches of a
    // table whose duplicates update the existing row may update the rows they find; nullopt where
    // the batches only add rows.
    std::optional<std::size_t> foundRowsKeyCell();
    void openSource(const QString& sourceText);
    void readNextTableAhead();

    // A failure that says the destination connection is gone, or that the destination can store
    // nothing (full disk, read-only): never a refusal of the row.
    bool destinationGone(const dbaccess::Error& error);
    Step askAboutLostDestination(Step failed, const dbaccess::Error& error);
    Step afterFailure(Step failed, const dbaccess::Error& error);
    Step afterDuplicate(Step failed);
    Step recover(Step failed, const dbaccess::Error& error, const std::vector<dbaccess::ProviderError>& destErrors);
    Step applyProviderRule(Step failed, const dbaccess::ProviderError& first);
    Step askOperator(Step failed, const dbaccess::Error& error);
    Step passOver(Step failed);
    void settleSave(Step failed, RowFate fate);
    void reopenOnExistingRow();
    bool currentRowCollidesWithSourceRow();
    void discardPendingRow();

    TransferForm& form_;
    support::FormObjects& objects_;
    TableWatcher* watcher_;
    bool tableOpen_ = false;  // a table's account started and the watcher has not heard its end

    // The walk.
    std::int16_t entryCounter_ = 0;
    std::int16_t listIndex_ = 0;
    std::int16_t listCount_ = 0;
    QString tableName_;
    // The table.
    std::int32_t rowCounter_ = 0;
    bool cancel_ = false;
    QString dateText_;
    QString destTable_;  // the destination's spelling of the table name
    RowLedger ledger_;
    DestinationFields destFields_;
    // The row.
    std::int16_t fieldIndex_ = 0;
    std::int16_t fieldCount_ = 0;
    QString currentFieldName_;
    std::int16_t currentField_ = 0;  // the source position whose name currentFieldName_ is
    // The value IsNullZeroField read, in the source's current row: that row stays put until
    // MoveToNextRow moves on, so CopyValue sets it on the destination without a copy of its own.
    const dbaccess::Value* sourceValue_ = nullptr;
    bool wroteField_ = false;  // the field copy wrote at least one destination field
    bool retryMark_ = false;
    DestRow destRow_ = DestRow::None;
    // The records of a duplicate key SaveRow met, while it waits for the recovery; empty otherwise.
    std::vector<dbaccess::ProviderError> duplicate_;

    // The batched copy.
    CopyMode mode_;
    bool rowClean_ = false;           // the row being copied has met no failure so far
    bool cleanUntilFailure_ = false;  // rowClean_ when the failure being recovered from came
    std::optional<BatchPlan> plan_;
    dbaccess::RowBatch batch_;
    std::vector<char> skippedRows_;  // which rows of the last batch were duplicates it skipped
    std::vector<char> updatedRows_;  // which rows of the last batch updated the row they found
    BatchPacer pacer_;
    // The reading thread, when there is one, lives exactly as long as the run.
    ReadWhileWriting readAhead_;
};

}  // namespace transfer
