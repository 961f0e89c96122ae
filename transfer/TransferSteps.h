// The steps of "Importar" and what follows a failed step when the recovery passes over it.
//
// The steps are named by what they do and listed in the order they run: the walk over the entries
// of List1, the per-table routine, the row copy, and the field copy inside the row copy. A step
// whose name is a question (IsDatedTable, SourceHasRows, …) is a test: it goes on with the step
// below it when the answer is yes and jumps otherwise. The step function in TransferRun.cpp, the
// pass-over table in TransferSteps.cpp and the tests all name a step the same way.
//
// The pass-over table is data, one row per step (with the step's phase and where it stands towards
// the row being copied), looked up by the recovery, never spread over the
// steps as ifs. Its rule: a failed test goes on with the first step inside it, as if the answer had
// been yes; a failed step at the end of a branch goes on after the whole branch.
#pragma once

#include <cstdint>

namespace transfer {

enum class Step : std::uint8_t {
    // The walk over the entries of List1.
    ResetEntryCounter,   // the entry counter starts at 0
    ReadListCount,       // the list's entry count bounds the walk; index 0 first
    AnyEntrySelected,    // test: is any entry selected? (read afresh at every index)
    IsEntrySelected,     // test: is the entry at this index selected?
    CountEntry,          // the entry counter counts it
    TakeTableName,       // the entry's text is the table name
    RunTableRoutine,     // on to the per-table routine
    AllSelectedHandled,  // test: are as many entries handled as are selected?
    StopWalk,            // the walk ends: later entries are not examined

    // The per-table routine.
    DestinationHasTable,  // test: does the destination catalogue list the table?
    ShowMissingTable,     // "La tabla … no existe en la base de datos de destino"
    SkipMissingTable,     // back to the walk
    StartProgress,        // the progress window opens
    ResetRowCounter,      // the row counter (and the table's account) starts afresh
    ShowOpening,          // "Abriendo los datos" / "Llenando el Recordset, Aguarde por favor!!!"
    IsDatedTable,         // test: V_MV_STOCK, V_MV_CPTE or MV_ASIENTOS?
    IsDateGiven,          // test: does "Fecha Desde:" hold more than blanks?
    OpenDatedSource,      // SourceRows on SELECT * FROM … WHERE FECHA >= …
    OpenUndatedSource,    // SourceRows on the bare name (a dated table without a date)
    OpenSource,           // SourceRows on the bare name (any other table)
    SourceHasFirstRow,    // test: is the source not at BOF?
    ShowFirstRow,         // the progress line of the first row
    OpenDestinationTop1,  // DestRows on SELECT TOP 1 * FROM …
    SourceHasRows,        // test: is the source not at BOF? (guards the row loop)
    SourceNotAtEnd,       // test: is the source not at EOF? (the row loop's test)
    FinishProgress,       // the progress window closes
    ShowFinished,         // "Finalizado", with the table's account under the details
    CloseSource,          // SourceRows closes
    CloseDestination,     // DestRows closes
    NextTable,            // back to the walk

    // The batched copy, beside the row copy: while the copy is in a steady state, the next source
    // rows are written as one batch, all or nothing; a batch that fails hands its rows to the row
    // copy, one by one.
    CopyBatch,          // test: was a batch of the next rows written?
    ShowBatchProgress,  // the progress line of the batch's last row; the cancel flag comes back

    // The row copy, once per source row.
    ShowRowProgress,  // the progress line of this row; the cancel flag comes back
    CountRow,         // the row counter counts it
    AddNewRow,        // DestRows.AddNew
    StartFieldCopy,   // the source's field count bounds the field copy; field 0 first
    SaveRow,          // DestRows.Update
    ClearRetryMark,   // the row's one duplicate-key retry is over
    MoveToNextRow,    // SourceRows.MoveNext, then SourceNotAtEnd again

    // The field copy, inside StartFieldCopy's loop.
    TakeFieldName,        // the current field name is the source field's name
    DestinationHasField,  // test: does DestRows have a field of that name?
    IsNotAutoIncrement,   // test: is its "isautoincrement" property false?
    IsNullZeroField,      // test: a null "CABIMPORTE"? (reads the source value)
    WriteZero,            // the destination field gets 0
    CopyValue,            // the destination field gets the source value
    IsCancelAsked,        // test: has the operator asked to stop?
    FinishOnCancel,       // the progress window closes
    EndOnCancel,          // the procedure ends; the pending row is left as it is

    // Not a step: the click procedure returns.
    End,
};

// What the recovery does besides continuing at `next` when it passes over a failed step.
enum class PassOverEffect : std::uint8_t {
    None,
    // The field loop has no bounds (reading the source's field count failed): the pending
    // destination row is discarded and the source row is counted as not copied.
    AbandonRow,
    // Moving to the next source row failed: going on would copy the same source row again, and a
    // source that stays stuck would repeat it without end, so the table's row loop ends here.
    EndRowLoop,
};

struct PassOver {
    Step next;
    PassOverEffect effect = PassOverEffect::None;
};

// The step that follows `failed` when the recovery passes over it.
PassOver passOverOf(Step failed);

// The part of the procedure a step belongs to, which says which step function runs it.
enum class StepPhase : std::uint8_t { Walk, Table, Row, Field, Done };
StepPhase phaseOf(Step step);

// Where a step stands towards the source row being copied: outside the table's row loop, inside it
// between rows (no destination row is pending for the row), or while the row is open (from AddNew
// until the row is settled).
enum class RowState : std::uint8_t { Outside, BetweenRows, Open };
RowState rowStateOf(Step step);

}  // namespace transfer
