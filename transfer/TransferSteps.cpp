#include "transfer/TransferSteps.h"

#include <array>
#include <cstddef>

namespace transfer {

namespace {

struct StepRow {
    Step failed;
    StepPhase phase;
    RowState row;
    PassOver passOver;
};

constexpr std::size_t kStepCount = static_cast<std::size_t>(Step::End) + 1;

using S = Step;
using P = StepPhase;
using R = RowState;

// Each row: the step, the part of the procedure it belongs to, where it stands towards the row
// being copied, and what follows it when it is passed over.
//
// Steps that cannot fail by themselves (ResetEntryCounter, RunTableRoutine, StopWalk,
// ShowMissingTable, SkipMissingTable, ResetRowCounter, IsDatedTable, ShowFinished, NextTable,
// IsCancelAsked, EndOnCancel, ClearRetryMark) still get the step after them as written, should a
// dialog or the window fail under them.
constexpr std::array<StepRow, kStepCount> kPassOver{{
    {S::ResetEntryCounter, P::Walk, R::Outside, {S::ReadListCount}},
    // The list's entry count could not be read: the walk has no bounds and ends.
    {S::ReadListCount, P::Walk, R::Outside, {S::End}},
    {S::AnyEntrySelected, P::Walk, R::Outside, {S::IsEntrySelected}},
    {S::IsEntrySelected, P::Walk, R::Outside, {S::CountEntry}},  // the entry is taken although it may not be selected
    {S::CountEntry, P::Walk, R::Outside, {S::TakeTableName}},
    {S::TakeTableName, P::Walk, R::Outside, {S::RunTableRoutine}},
    {S::RunTableRoutine, P::Walk, R::Outside, {S::DestinationHasTable}},
    {S::AllSelectedHandled, P::Walk, R::Outside, {S::StopWalk}},  // the walk stops
    {S::StopWalk, P::Walk, R::Outside, {S::End}},
    // The missing-table message is shown and the table passed over.
    {S::DestinationHasTable, P::Table, R::Outside, {S::ShowMissingTable}},
    {S::ShowMissingTable, P::Table, R::Outside, {S::SkipMissingTable}},
    {S::SkipMissingTable, P::Table, R::Outside, {S::AllSelectedHandled}},
    {S::StartProgress, P::Table, R::Outside, {S::ResetRowCounter}},
    {S::ResetRowCounter, P::Table, R::Outside, {S::ShowOpening}},
    {S::ShowOpening, P::Table, R::Outside, {S::IsDatedTable}},
    {S::IsDatedTable, P::Table, R::Outside, {S::IsDateGiven}},
    {S::IsDateGiven, P::Table, R::Outside, {S::OpenDatedSource}},  // the dated source query is attempted
    {S::OpenDatedSource, P::Table, R::Outside, {S::SourceHasFirstRow}},
    {S::OpenUndatedSource, P::Table, R::Outside, {S::SourceHasFirstRow}},
    {S::OpenSource, P::Table, R::Outside, {S::SourceHasFirstRow}},
    {S::SourceHasFirstRow, P::Table, R::Outside, {S::ShowFirstRow}},
    {S::ShowFirstRow, P::Table, R::Outside, {S::OpenDestinationTop1}},
    {S::OpenDestinationTop1, P::Table, R::Outside, {S::SourceHasRows}},
    {S::SourceHasRows, P::Table, R::Outside, {S::SourceNotAtEnd}},
    {S::SourceNotAtEnd, P::Table, R::Outside, {S::ShowRowProgress}},  // the row body runs
    {S::FinishProgress, P::Table, R::Outside, {S::ShowFinished}},
    {S::ShowFinished, P::Table, R::Outside, {S::CloseSource}},
    {S::CloseSource, P::Table, R::Outside, {S::CloseDestination}},
    {S::CloseDestination, P::Table, R::Outside, {S::NextTable}},
    {S::NextTable, P::Table, R::Outside, {S::AllSelectedHandled}},
    // A batch that could not even be tried leaves its rows to the row copy.
    {S::CopyBatch, P::Row, R::BetweenRows, {S::ShowRowProgress}},
    // The batch was written and counted: the source moves on.
    {S::ShowBatchProgress, P::Row, R::BetweenRows, {S::MoveToNextRow}},
    {S::ShowRowProgress, P::Row, R::BetweenRows, {S::CountRow}},
    {S::CountRow, P::Row, R::BetweenRows, {S::AddNewRow}},
    // AddNew failed: the field copy goes into whatever row DestRows has current.
    {S::AddNewRow, P::Row, R::Open, {S::StartFieldCopy}},
    // The source's field count could not be read: the field loop has no bounds.
    {S::StartFieldCopy, P::Row, R::Open, {S::ClearRetryMark, PassOverEffect::AbandonRow}},
    {S::SaveRow, P::Row, R::Open, {S::ClearRetryMark}},  // the row counts as done and the source moves on
    {S::ClearRetryMark, P::Row, R::Open, {S::MoveToNextRow}},
    {S::MoveToNextRow, P::Row, R::BetweenRows, {S::FinishProgress, PassOverEffect::EndRowLoop}},
    {S::TakeFieldName,
     P::Field,
     R::Open,
     {S::DestinationHasField}},  // with the current field name of the previous field
    {S::DestinationHasField, P::Field, R::Open, {S::IsNotAutoIncrement}},
    {S::IsNotAutoIncrement, P::Field, R::Open, {S::IsNullZeroField}},
    {S::IsNullZeroField, P::Field, R::Open, {S::WriteZero}},  // the destination field is set to 0
    {S::WriteZero, P::Field, R::Open, {S::IsCancelAsked}},
    {S::CopyValue, P::Field, R::Open, {S::IsCancelAsked}},
    {S::IsCancelAsked, P::Field, R::Open, {S::FinishOnCancel}},
    {S::FinishOnCancel, P::Field, R::Outside, {S::EndOnCancel}},
    {S::EndOnCancel, P::Field, R::Outside, {S::End}},
    {S::End, P::Done, R::Outside, {S::End}},
}};

constexpr bool rowsInStepOrder() {
    for (std::size_t i = 0; i < kPassOver.size(); ++i)
        if (static_cast<std::size_t>(kPassOver[i].failed) != i) return false;
    return true;
}
static_assert(rowsInStepOrder(), "one row per step, in the order of the enum");

}  // namespace

PassOver passOverOf(Step failed) { return kPassOver[static_cast<std::size_t>(failed)].passOver; }

StepPhase phaseOf(Step step) { return kPassOver[static_cast<std::size_t>(step)].phase; }

RowState rowStateOf(Step step) { return kPassOver[static_cast<std::size_t>(step)].row; }

}  // namespace transfer
