#include "transfer/TransferRun.h"

#include "connect/CatalogLookups.h"
#include "dbaccess/Engine.h"
#include "transfer/FieldRules.h"
#include "transfer/KeyValues.h"
#include "transfer/SourceRowTotal.h"
#include "transfer/SqlNames.h"
#include "support/SpaceTrim.h"

#include <limits>
#include <string>

namespace transfer {

namespace {

using dbaccess::Value;

const QString kMissingTableStart = QStringLiteral("La tabla ");
const QString kMissingTableEnd = QStringLiteral(" no existe en la base de datos de destino");
const QString kMissingTableTitle = QStringLiteral("Aviso al operador!!!");
const QString kProgressCaption = QStringLiteral("Exportacion de Access a SQL");
const QString kOpeningLine = QStringLiteral("Abriendo los datos");
const QString kFillingLine = QStringLiteral("Llenando el Recordset, Aguarde por favor!!!");
const QString kDateTag = QStringLiteral("FechaDesde");
const QString kSelectAllFrom = QStringLiteral("SELECT * FROM ");
const QString kWhereFecha = QStringLiteral(" WHERE FECHA >= ");
const QString kSelectTop1From = QStringLiteral("SELECT TOP 1 * FROM ");
const QString kWhere = QStringLiteral(" WHERE ");
const QString kEquals = QStringLiteral(" = ");
const QString kCounterSeparator = QStringLiteral(" - ");
const QString kFinished = QStringLiteral("Finalizado");
const QString kProgramTitle = QStringLiteral("Exportacion de Datos a SQL Server");
const QString kProcedureName = QStringLiteral("Command1.click");
Value textValue(const QString& text) { return Value::text(text.toStdString()); }
QString toQString(const std::string& text) { return QString::fromStdString(text); }

[[noreturn]] void overflow(const char* what) {
    throw dbaccess::Error(dbaccess::errc::Overflow, std::string("Desbordamiento: ") + what,
                          kProcedureName.toStdString());
}

}  // namespace

TransferRun::TransferRun(TransferForm& form, support::FormObjects& objects, CopyMode mode, SourceReading reading,
                         TableWatcher* watcher)
    : form_(form), objects_(objects), watcher_(watcher), mode_(mode), readAhead_(reading) {}

void TransferRun::run() {
    // A table read asked ahead that the run did not reach (the walk ended first) is withdrawn, so
    // that the next run reads its tables as they are then.
    struct WithdrawReadAhead {
        support::DataLink& source;
        ~WithdrawReadAhead() { source.dropReadAhead(); }
    } withdraw{objects_.SourceLink()};
    Step step = Step::ResetEntryCounter;
    while (step != Step::End) {
        try {
            step = perform(step);
        } catch (const dbaccess::Error& e) {
            step = afterFailure(step, e);
            continue;
        }
        // Outside the try, as the recovery of a thrown failure runs in its handler: a failure of
        // the recovery itself leaves the procedure either way.
        if (!duplicate_.empty()) step = afterDuplicate(step);
    }
    if (watcher_ && tableOpen_) watcher_->tableEnded(ledger_.account(), false);
}

Step TransferRun::afterFailure(Step failed, const dbaccess::Error& e) {
    // Only a failure the destination connection raised carries the destination's provider
    // errors; the same numbers from the source are the source's business.
    const bool fromDestination = e.connectionId() == objects_.DestLink().Connection().id();
    // Only the destination writes; a commit before a dialog reports its loss unstamped.
    const bool destinationLoss = e.lostWrites() > 0 && (fromDestination || e.connectionId() == 0);
    if (destinationLoss) ledger_.takeBackLostSaves(e.lostWrites());
    if ((fromDestination || destinationLoss) && destinationGone(e)) return askAboutLostDestination(failed, e);
    return recover(failed, e, fromDestination ? e.providerErrors() : std::vector<dbaccess::ProviderError>{});
}

// The duplicate SaveRow met goes where the same refusal thrown through the destination connection
// would have gone: it is that failure, built but never thrown.
Step TransferRun::afterDuplicate(Step failed) {
    dbaccess::Error failure = dbaccess::providerFailure(std::move(duplicate_));
    duplicate_.clear();
    failure.stampConnection(objects_.DestLink().Connection().id());
    return afterFailure(failed, failure);
}

Step TransferRun::perform(Step step) {
    switch (phaseOf(step)) {
        case StepPhase::Walk: return walkStep(step);
        case StepPhase::Table: return tableStep(step);
        case StepPhase::Row: return rowStep(step);
        case StepPhase::Field: return fieldStep(step);
        case StepPhase::Done: break;
    }
    return Step::End;
}

// ---------------------------------------------------------------------------------------------
// The walk over List1.

Step TransferRun::walkStep(Step step) {
    support::ListBoxControl& list = form_.List1();
    switch (step) {
        case Step::ResetEntryCounter: entryCounter_ = 0; return Step::ReadListCount;
        case Step::ReadListCount:
            listCount_ = list.ListCount();
            listIndex_ = 0;
            return listIndex_ < listCount_ ? Step::AnyEntrySelected : Step::End;
        case Step::AnyEntrySelected: return list.SelCount() > 0 ? Step::IsEntrySelected : nextEntry();
        case Step::IsEntrySelected: return list.Selected(listIndex_) ? Step::CountEntry : nextEntry();
        case Step::CountEntry:
            if (entryCounter_ == std::numeric_limits<std::int16_t>::max()) overflow("contador de entradas");
            ++entryCounter_;
            return Step::TakeTableName;
        case Step::TakeTableName: tableName_ = list.List(listIndex_); return Step::RunTableRoutine;
        case Step::RunTableRoutine: return Step::DestinationHasTable;
        case Step::AllSelectedHandled: return list.SelCount() == entryCounter_ ? Step::StopWalk : nextEntry();
        case Step::StopWalk: return Step::End;
        default: return Step::End;
    }
}

Step TransferRun::nextEntry() {
    if (listIndex_ == std::numeric_limits<std::int16_t>::max()) overflow("índice de la lista");
    ++listIndex_;
    return listIndex_ < listCount_ ? Step::AnyEntrySelected : Step::End;
}

// ---------------------------------------------------------------------------------------------
// The per-table routine.

void TransferRun::openSource(const QString& sourceText) {
    showSourceRowTotal(objects_, sourceText);
    objects_.SourceLink().OpenRecordset(sourceText, objects_.SourceRows(), dbaccess::adOpenForwardOnly,
                                        dbaccess::adLockReadOnly, -1);
    for (const std::string& field : objects_.SourceRows().LeftOutColumns())
        ledger_.account().leftOutField(QString::fromStdString(field));
}

// The source hears which table the walk will take next before "Finalizado" commits this one, so
// that a source with a reader of its own (an Access file's) can have that table opened meanwhile.
// Only a hint: the walk still takes its next table from List1 as ever, the source reads what it is
// then asked, and a wrong hint costs only the reader's work.
void TransferRun::readNextTableAhead() {
    if (const std::optional<QString> next = form_.List1().nextSelectedAfter(listIndex_))
        objects_.SourceLink().readAhead(*next);
}

QString TransferRun::rowKey(const std::vector<Value>* values) {
    if (!watcher_) return {};
    // Only a name for a report: a failure to read it must change nothing of the copy.
    try {
        dbaccess::Recordset& sourceRows = objects_.SourceRows();
        dbaccess::Field& first = sourceRows.fields().Item(std::int16_t{0});
        const Value& value = values ? values->at(0) : first.value();
        return toQString(first.Name()) + QLatin1Char('=') +
               (value.isNull() ? QStringLiteral("(nulo)") : toQString(value.toText()));
    } catch (...) {
        return {};
    }
}

void TransferRun::showRowProgress(std::int32_t shownCount) {
    // The bar and the rate count rows, not lines: a batch shows one line for many rows.
    objects_.dialogs().progressDone(rowCounter_);
    dbaccess::Field& first = objects_.SourceRows().fields().Item(std::int16_t{0});
    const Value name = support::Toolkit::NullToEmpty(Value::text(first.Name()));
    const Value value = textValue(
        support::trimSpaces(toQString(support::Toolkit::NullToEmpty(first.value()).toText())));
    objects_.Progress().Update(cancel_, textValue(tableName_ + kCounterSeparator + QString::number(shownCount)), name,
                               value);
}

Step TransferRun::tableStep(Step step) {
    support::DataLink& sourceLink = objects_.SourceLink();
    support::DataLink& destLink = objects_.DestLink();
    dbaccess::Recordset& sourceRows = objects_.SourceRows();
    dbaccess::Recordset& destRows = objects_.DestRows();
    switch (step) {
        case Step::DestinationHasTable: {
            const bool exists = connecting::ExisteTabla(destLink, tableName_);
            return exists ? Step::StartProgress : Step::ShowMissingTable;
        }
        case Step::ShowMissingTable:
            objects_.dialogs().messageBox(kMissingTableStart + tableName_ + kMissingTableEnd,
                                          support::mb::Critical | support::mb::OkOnly, kMissingTableTitle);
            return Step::SkipMissingTable;
        case Step::SkipMissingTable: return Step::AllSelectedHandled;
        case Step::StartProgress: objects_.Progress().Start(kProgressCaption, true); return Step::ResetRowCounter;
        case Step::ResetRowCounter:
            rowCounter_ = 0;
            ledger_.startTable(tableName_, watcher_ != nullptr);
            tableOpen_ = true;
            return Step::ShowOpening;
        case Step::ShowOpening:
            objects_.Progress().Update(cancel_, textValue(tableName_), textValue(kOpeningLine),
                                       textValue(kFillingLine));
            return Step::IsDatedTable;
        case Step::IsDatedTable: return fieldRules::isDatedTable(tableName_) ? Step::IsDateGiven : Step::OpenSource;
        case Step::IsDateGiven: {
            support::TextBoxArray& fields = form_.txtfields();
            dateText_ = fields.Text(objects_.Finder().IndexOf(kDateTag, fields));
            return support::trimSpaces(dateText_).isEmpty() ? Step::OpenUndatedSource : Step::OpenDatedSource;
        }
        case Step::OpenDatedSource:
            openSource(kSelectAllFrom + quotedFor(sourceLink, tableName_) + kWhereFecha +
                       support::Toolkit::SqlDate(dateText_));
            return Step::SourceHasFirstRow;
        case Step::OpenUndatedSource:
        case Step::OpenSource:
            // The bare name when it is a plain word: the session quotes it for its own SQL when it
            // opens it.
            openSource(sourceTableText(sourceLink, tableName_));
            return Step::SourceHasFirstRow;
        case Step::SourceHasFirstRow: return sourceRows.BOF() ? Step::OpenDestinationTop1 : Step::ShowFirstRow;
        case Step::ShowFirstRow: showRowProgress(rowCounter_); return Step::OpenDestinationTop1;
        case Step::OpenDestinationTop1:
            destTable_ = tableName_;
            destFields_.forget();
            destTable_ = destinationTableSpelling(destLink, tableName_);
            destLink.OpenRecordset(kSelectTop1From + quotedFor(destLink, destTable_), destRows, dbaccess::adOpenDynamic,
                                   dbaccess::adLockOptimistic, -1);
            destRow_ = DestRow::None;
            ledger_.dropLeftover();
            plan_.reset();
            pacer_.reset();
            return Step::SourceHasRows;
        case Step::SourceHasRows: return sourceRows.BOF() ? Step::FinishProgress : Step::SourceNotAtEnd;
        case Step::SourceNotAtEnd:
            if (sourceRows.EOF()) return Step::FinishProgress;
            return steadyForBatch() ? Step::CopyBatch : Step::ShowRowProgress;
        case Step::FinishProgress:
            readNextTableAhead();
            objects_.Progress().Finish();
            return Step::ShowFinished;
        case Step::ShowFinished:
            objects_.dialogs().messageBox(kFinished, support::mb::OkOnly, kProgramTitle, ledger_.account().details());
            if (watcher_ && tableOpen_) watcher_->tableEnded(ledger_.account(), true);
            tableOpen_ = false;
            return Step::CloseSource;
        case Step::CloseSource: sourceLink.CloseRecordset(sourceRows); return Step::CloseDestination;
        case Step::CloseDestination: destLink.CloseRecordset(destRows); return Step::NextTable;
        case Step::NextTable: return Step::AllSelectedHandled;
        default: return Step::End;
    }
}

// ---------------------------------------------------------------------------------------------
// The row copy.

Step TransferRun::rowStep(Step step) {
    dbaccess::Recordset& sourceRows = objects_.SourceRows();
    dbaccess::Recordset& destRows = objects_.DestRows();
    switch (step) {
        case Step::CopyBatch: return copyBatch();
        case Step::ShowBatchProgress:
            // The line of the batch's last row, which is the current source row now.
            showRowProgress(rowCounter_ - 1);
            return cancel_ ? Step::FinishOnCancel : Step::MoveToNextRow;
        case Step::ShowRowProgress: showRowProgress(rowCounter_); return Step::CountRow;
        case Step::CountRow:
            if (rowCounter_ == std::numeric_limits<std::int32_t>::max()) overflow("contador de filas");
            ++rowCounter_;
            ledger_.rowRead(rowCounter_);
            if (watcher_) ledger_.rowKey(rowKey(nullptr));
            rowClean_ = true;
            return Step::AddNewRow;
        case Step::AddNewRow: {
            // Only a pending new row may take this row's values should AddNew fail and be passed
            // over; an existing row left current must not.
            if (destRow_ != DestRow::NewRow) destRow_ = DestRow::None;
            destRows.AddNew();
            // Only now is a row left pending by an earlier failed save known to be saved; an AddNew
            // that failed and is retried must still credit it.
            ledger_.creditLeftover();
            destRow_ = DestRow::NewRow;
            return Step::StartFieldCopy;
        }
        case Step::StartFieldCopy:
            // Without a row of its own the copy would land in an unrelated existing row: the
            // source row is skipped instead.
            if (destRow_ == DestRow::None) {
                ledger_.decideIfUndecided(RowFate::NotCopied);
                return Step::ClearRetryMark;
            }
            fieldCount_ = sourceRows.fields().Count();
            fieldIndex_ = 0;
            wroteField_ = false;
            return fieldIndex_ < fieldCount_ ? Step::TakeFieldName : Step::SaveRow;
        case Step::SaveRow:
            if (!destRows.UpdateUnlessDuplicate(duplicate_)) return Step::SaveRow;  // for the recovery
            // A row whose only failure was the duplicate that found its existing row leaves the copy
            // as steady as a new row where the batches update the rows they find the same way.
            pacer_.rowSettled((rowClean_ && destRow_ == DestRow::NewRow) ||
                              (destRow_ == DestRow::KeyRow && cleanUntilFailure_ && wroteField_ &&
                               mode_ == CopyMode::Batched && foundRowsKeyCell()));
            // An existing row that took none of the source's values (every write into it failed and
            // was passed over) was not updated: the source row did not reach the destination.
            if (destRow_ == DestRow::NewRow)
                ledger_.rowSaved(rowCounter_, RowFate::Inserted);
            else
                ledger_.rowSaved(rowCounter_, wroteField_ ? RowFate::Updated : RowFate::NotCopied);
            destRow_ = DestRow::None;
            return Step::ClearRetryMark;
        case Step::ClearRetryMark:
            retryMark_ = false;
            ledger_.rowFinished();
            return Step::MoveToNextRow;
        case Step::MoveToNextRow: sourceRows.MoveNext(); return Step::SourceNotAtEnd;
        default: return Step::End;
    }
}

// ---------------------------------------------------------------------------------------------
// The field copy.

Step TransferRun::fieldStep(Step step) {
    dbaccess::Recordset& sourceRows = objects_.SourceRows();
    dbaccess::Recordset& destRows = objects_.DestRows();
    switch (step) {
        case Step::TakeFieldName:
            currentFieldName_ = destFields_.sourceName(sourceRows, fieldIndex_);
            currentField_ = fieldIndex_;
            return Step::DestinationHasField;
        case Step::DestinationHasField: {
            const bool exists = destFields_.exists(destRows, currentField_);
            if (!exists) ledger_.account().missingField(currentFieldName_);
            return exists ? Step::IsNotAutoIncrement : Step::IsCancelAsked;
        }
        case Step::IsNotAutoIncrement: {
            return fieldRules::writesField(destFields_.autoIncrement(destRows, currentField_)) ? Step::IsNullZeroField
                                                                                               : Step::IsCancelAsked;
        }
        case Step::IsNullZeroField:
            sourceValue_ = &sourceRows.fields().Item(fieldIndex_).value();
            return destFields_.zeroWhenNull(currentField_) && sourceValue_->isNull() ? Step::WriteZero
                                                                                     : Step::CopyValue;
        case Step::WriteZero:
            destFields_.field(destRows, currentField_).setValue(fieldRules::zero());
            wroteField_ = true;
            return Step::IsCancelAsked;
        case Step::CopyValue:
            destFields_.field(destRows, currentField_).setValue(*sourceValue_);
            wroteField_ = true;
            return Step::IsCancelAsked;
        case Step::IsCancelAsked: return cancel_ ? Step::FinishOnCancel : nextField();
        case Step::FinishOnCancel:
            objects_.Progress().Finish();
            // The rows saved before the cancel are committed now rather than whenever the
            // destination is next written or closed; the pending row is not among them.
            dbaccess::commitAllOpenSessions();
            return Step::EndOnCancel;
        case Step::EndOnCancel: return Step::End;
        default: return Step::End;
    }
}

Step TransferRun::nextField() {
    ++fieldIndex_;
    return fieldIndex_ < fieldCount_ ? Step::TakeFieldName : Step::SaveRow;
}

// ---------------------------------------------------------------------------------------------
// The recovery.

Step TransferRun::recover(Step failed, const dbaccess::Error& error,
                          const std::vector<dbaccess::ProviderError>& destErrors) {
    cleanUntilFailure_ = rowClean_;
    rowClean_ = false;
    pacer_.unsteady();
    ledger_.rowFailure(toQString(destErrors.empty() ? error.description() : destErrors.front().description));
    if (destErrors.empty()) return askOperator(failed, error);
    try {
        return applyProviderRule(failed, destErrors.front());
    } catch (const dbaccess::Error& inner) {
        // The recovery's own work failed (discarding the row, re-opening DestRows, setting a
        // field to null): the operator decides about the failed step, seeing the newer failure.
        return askOperator(failed, inner);
    }
}

bool TransferRun::destinationGone(const dbaccess::Error& error) {
    return dbaccess::reportsDatabaseUnwritable(error) || !objects_.DestLink().Connected();
}

// Whatever the operator answers, nothing is taken for a refusal. Retry and Abort are the answers of
// askOperator; Ignore on a row of the copy ends the table's row loop rather than ask again for
// every row left, each of which would meet the same lost connection.
Step TransferRun::askAboutLostDestination(Step failed, const dbaccess::Error& error) {
    ledger_.rowFailure(toQString(error.description()));
    rowClean_ = false;
    pacer_.unsteady();
    const std::int16_t choice = objects_.Tools().ShowError(error, kProcedureName);
    if (choice == support::mb::Retry) return failed;
    if (choice != support::mb::Ignore) return Step::End;
    // "Finalizado" failed in the commit before it: shown now (nothing is left to commit), with the
    // lost rows in its account, rather than passed over.
    if (failed == Step::ShowFinished) return Step::ShowFinished;
    const RowState row = rowStateOf(failed);
    if (row == RowState::Outside) return passOverOf(failed).next;
    // The row being copied, counted as read, is not copied; a row still pending is dropped
    // (the connection that would take it is gone).
    if (row == RowState::Open) {
        ledger_.rowAbandoned();
    }
    retryMark_ = false;
    ledger_.dropLeftover();
    discardPendingRow();
    ledger_.account().destinationLost();
    return Step::FinishProgress;
}

Step TransferRun::applyProviderRule(Step failed, const dbaccess::ProviderError& first) {
    dbaccess::Errors& errors = objects_.DestLink().Connection().errors();
    dbaccess::Recordset& destRows = objects_.DestRows();
    if (first.nativeError == dbaccess::native::DuplicateKey) {
        // A duplicate key: the new row is discarded; with "Ignorar Datos Duplicados" the source
        // row is skipped, otherwise it gets one retry written into the row it collides with.
        destRows.CancelUpdate();
        destRow_ = DestRow::None;
        ledger_.dropLeftover();
        if (form_.ChkIgnora() != 0) {
            errors.Clear();
            // A row whose only failure was this duplicate leaves the copy as steady as a saved row
            // where the batches discard their duplicates the same way.
            pacer_.rowSettled(failed == Step::SaveRow && cleanUntilFailure_ && destRows.SkipsDuplicatesInBatch());
            settleSave(failed, RowFate::DuplicateSkipped);
            return passOver(failed);
        }
        if (!retryMark_) {
            retryMark_ = true;
            errors.Clear();
            if (fieldRules::updatesExistingRow(tableName_)) {
                reopenOnExistingRow();
                destRow_ = DestRow::KeyRow;
            } else if (currentRowCollidesWithSourceRow()) {
                destRow_ = DestRow::Colliding;
            } else {
                // The row DestRows holds is not the one this row collides with: change nothing.
                ledger_.decide(RowFate::DuplicateSkipped);
                return Step::ClearRetryMark;
            }
            return Step::StartFieldCopy;
        }
        settleSave(failed, RowFate::DuplicateSkipped);
        return passOver(failed);
    }
    // A missing mandatory value, or any other refusal: passed over without asking. The refused
    // row stays pending, as the next AddNew will try to save it first.
    // Asked by name: the current field name may be an earlier table's, kept since its last row.
    if (first.nativeError == dbaccess::native::NullNotAllowed && connecting::ExisteCampo(destRows, currentFieldName_))
        destRows.fields().Item(currentFieldName_.toStdString()).setValue(Value());
    if (failed == Step::SaveRow) ledger_.account().refusal(rowCounter_, toQString(first.description));
    settleSave(failed, RowFate::Refused);
    return passOver(failed);
}

// A failure of the error dialog itself is not caught: it leaves Command1_Click, as nothing
// could be shown about it.
Step TransferRun::askOperator(Step failed, const dbaccess::Error& error) {
    dbaccess::Error shown = error;
    bool withEffects = true;
    for (;;) {
        const std::int16_t choice = objects_.Tools().ShowError(shown, kProcedureName);
        if (choice == support::mb::Retry) return failed;
        if (choice != support::mb::Ignore) return Step::End;
        settleSave(failed, RowFate::NotCopied);
        if (!withEffects) return passOverOf(failed).next;
        try {
            return passOver(failed);
        } catch (const dbaccess::Error& inner) {
            shown = inner;
            withEffects = false;
        }
    }
}

Step TransferRun::passOver(Step failed) {
    const PassOver p = passOverOf(failed);
    // A row left pending that AddNew could not save now takes the current row's values: it is no
    // longer the earlier row's.
    if (failed == Step::AddNewRow) ledger_.dropLeftover();
    switch (p.effect) {
        case PassOverEffect::None: break;
        case PassOverEffect::AbandonRow:
            ledger_.decideIfUndecided(RowFate::NotCopied);
            discardPendingRow();
            break;
        case PassOverEffect::EndRowLoop: ledger_.account().stoppedEarly(); break;
    }
    return p.next;
}

// A save that failed and is passed over decides the row's fate; a row whose change stays pending
// may still be saved by the next AddNew.
void TransferRun::settleSave(Step failed, RowFate fate) {
    if (failed != Step::SaveRow) return;
    ledger_.saveFailed(rowCounter_, fate, destRow_ != DestRow::None,
                       destRow_ == DestRow::NewRow ? RowFate::Inserted : RowFate::Updated);
}

void TransferRun::discardPendingRow() {
    if (destRow_ == DestRow::None) return;
    destRow_ = DestRow::None;
    objects_.DestRows().CancelUpdate();
}

// DestRows is opened again on the destination rows whose field named like the source's first field
// holds the source row's first value, positioned on the first of them. The value is bound as a
// parameter, so it compares as a value of its own type and a null finds no row.
void TransferRun::reopenOnExistingRow() {
    support::DataLink& destLink = objects_.DestLink();
    dbaccess::Recordset& destRows = objects_.DestRows();
    dbaccess::Field& first = objects_.SourceRows().fields().Item(std::int16_t{0});
    const Value key = first.value();
    const QString keyField = fieldSpelling(destRows, toQString(first.Name()));
    plan_.reset();
    try {
        destLink.OpenRecordset(kSelectAllFrom + quotedFor(destLink, destTable_) + kWhere +
                                   quotedFor(destLink, keyField) + kEquals + QStringLiteral("?"),
                               destRows, dbaccess::adOpenDynamic, dbaccess::adLockOptimistic, -1, {key});
    } catch (const dbaccess::Error&) {
        destFields_.forget();
        throw;
    }
    destFields_.reopened(destRows);
}

// True when DestRows' current row has the primary-key values the source row would give the new
// row. A key the field copy would not write (missing in the source, or auto-increment) cannot be
// matched, and neither can a table without a primary key.
bool TransferRun::currentRowCollidesWithSourceRow() {
    dbaccess::Recordset& destRows = objects_.DestRows();
    const std::vector<std::string> keys = destRows.KeyFieldNames();
    if (keys.empty() || destRows.BOF() || destRows.EOF()) return false;
    dbaccess::Fields& source = objects_.SourceRows().fields();
    for (const std::string& key : keys) {
        const QString keyName = toQString(key);
        const Value& autoIncrement =
            destRows.fields().Item(key).properties().Item(fieldRules::kAutoIncrementProperty).value();
        if (!fieldRules::writesField(autoIncrement)) return false;
        const QString sourceName = fieldSpelling(objects_.SourceRows(), keyName);
        if (!dbaccess::equalsNoCase(sourceName.toStdString(), key)) return false;
        Value newValue = source.Item(sourceName.toStdString()).value();
        if (newValue.isNull() && fieldRules::zeroWhenNull(keyName)) newValue = fieldRules::zero();
        if (!sameKeyValue(newValue, destRows.fields().Item(key).value())) return false;
    }
    return true;
}

}  // namespace transfer
