#include "transfer/TransferSteps.h"

#include <array>
#include <cstddef>

namespace transfer {

namespace {

struct StepRow {
    Step failed;
    PassOver passOver;
};

constexpr std::size_t kStepCount = static_cast<std::size_t>(Step::End) + 1;

using S = Step;

// Steps that cannot fail by themselves (ResetEntryCounter, RunTableRoutine, StopWalk,
// ShowMissingTable, SkipMissingTable, ResetRowCounter, IsDatedTable, ShowFinished, NextTable,
// IsCancelAsked, EndOnCancel, ClearRetryMark) still get the step after them as written, should a
// dialog or the window fail under them.
constexpr std::array<StepRow, kStepCount> kPassOver{{
    {S::ResetEntryCounter, {S::ReadListCount}},
    // The list's entry count could not be read: the walk has no bounds and ends.
    {S::ReadListCount, {S::End}},
    {S::AnyEntrySelected, {S::IsEntrySelected}},
    {S::IsEntrySelected, {S::CountEntry}},  // the entry is taken although it may not be selected
    {S::CountEntry, {S::TakeTableName}},
    {S::TakeTableName, {S::RunTableRoutine}},
    {S::RunTableRoutine, {S::DestinationHasTable}},
    {S::AllSelectedHandled, {S::StopWalk}},  // the walk stops
    {S::StopWalk, {S::End}},
    // The missing-table message is shown and the table passed over.
    {S::DestinationHasTable, {S::ShowMissingTable}},
    {S::ShowMissingTable, {S::SkipMissingTable}},
    {S::SkipMissingTable, {S::AllSelectedHandled}},
    {S::StartProgress, {S::ResetRowCounter}},
    {S::ResetRowCounter, {S::ShowOpening}},
    {S::ShowOpening, {S::IsDatedTable}},
    {S::IsDatedTable, {S::IsDateGiven}},
    {S::IsDateGiven, {S::OpenDatedSource}},  // the dated source query is attempted
    {S::OpenDatedSource, {S::SourceHasFirstRow}},
    {S::OpenUndatedSource, {S::SourceHasFirstRow}},
    {S::OpenSource, {S::SourceHasFirstRow}},
    {S::SourceHasFirstRow, {S::ShowFirstRow}},
    {S::ShowFirstRow, {S::OpenDestinationTop1}},
    {S::OpenDestinationTop1, {S::SourceHasRows}},
    {S::SourceHasRows, {S::SourceNotAtEnd}},
    {S::SourceNotAtEnd, {S::ShowRowProgress}},  // the row body runs
    {S::FinishProgress, {S::ShowFinished}},
    {S::ShowFinished, {S::CloseSource}},
    {S::CloseSource, {S::CloseDestination}},
    {S::CloseDestination, {S::NextTable}},
    {S::NextTable, {S::AllSelectedHandled}},
    // A batch that could not even be tried leaves its rows to the row copy.
    {S::CopyBatch, {S::ShowRowProgress}},
    // The batch was written and counted: the source moves on.
    {S::ShowBatchProgress, {S::MoveToNextRow}},
    {S::ShowRowProgress, {S::CountRow}},
    {S::CountRow, {S::AddNewRow}},
    // AddNew failed: the field copy goes into whatever row DestRows has current.
    {S::AddNewRow, {S::StartFieldCopy}},
    // The source's field count could not be read: the field loop has no bounds.
    {S::StartFieldCopy, {S::ClearRetryMark, PassOverEffect::AbandonRow}},
    {S::SaveRow, {S::ClearRetryMark}},  // the row counts as done and the source moves on
    {S::ClearRetryMark, {S::MoveToNextRow}},
    {S::MoveToNextRow, {S::FinishProgress, PassOverEffect::EndRowLoop}},
    {S::TakeFieldName, {S::DestinationHasField}},  // with the current field name of the previous field
    {S::DestinationHasField, {S::IsNotAutoIncrement}},
    {S::IsNotAutoIncrement, {S::IsNullZeroField}},
    {S::IsNullZeroField, {S::WriteZero}},  // the destination field is set to 0
    {S::WriteZero, {S::IsCancelAsked}},
    {S::CopyValue, {S::IsCancelAsked}},
    {S::IsCancelAsked, {S::FinishOnCancel}},
    {S::FinishOnCancel, {S::EndOnCancel}},
    {S::EndOnCancel, {S::End}},
    {S::End, {S::End}},
}};

constexpr bool rowsInStepOrder() {
    for (std::size_t i = 0; i < kPassOver.size(); ++i)
        if (static_cast<std::size_t>(kPassOver[i].failed) != i) return false;
    return true;
}
static_assert(rowsInStepOrder(), "one row per step, in the order of the enum");

}  // namespace

PassOver passOverOf(Step failed) { return kPassOver[static_cast<std::size_t>(failed)].passOver; }

}  // namespace transfer
