#include "transfer/TransferRun.h"

#include "connect/CatalogLookups.h"
#include "dbaccess/Engine.h"
#include "transfer/KeyValues.h"
#include "transfer/SourceRowTotal.h"
#include "transfer/SqlNames.h"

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
const QString kZeroWhenNull = QStringLiteral("CABIMPORTE");
const std::string kAutoIncrement = "isautoincrement";

constexpr long kDuplicateKey = 2627;
constexpr long kNullNotAllowed = 515;

bool isDatedTable(const QString& table) {
    for (const char* name : {"V_MV_STOCK", "V_MV_CPTE", "MV_ASIENTOS"})
        if (table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool updatesExistingRow(const QString& table) {
    return table.compare(QLatin1String("MA_CUENTAS"), Qt::CaseInsensitive) == 0 ||
           table.compare(QLatin1String("MA_CUENTASADIC"), Qt::CaseInsensitive) == 0;
}

// Leading and trailing space characters only.
QString trimBlanks(const QString& text) {
    qsizetype first = 0, end = text.size();
    while (first < end && text.at(first) == QLatin1Char(' ')) ++first;
    while (end > first && text.at(end - 1) == QLatin1Char(' ')) --end;
    return text.mid(first, end - first);
}

Value textValue(const QString& text) { return Value::text(text.toStdString()); }
QString toQString(const std::string& text) { return QString::fromStdString(text); }

// The property's value is "false" only as a real false; true, null or anything else leaves the
// destination field alone.
bool isFalse(const Value& v) {
    if (v.type() == dbaccess::ValueType::Boolean) return !v.asBoolean();
    if (v.type() == dbaccess::ValueType::Integer) return v.asInteger() == 0;
    return false;
}

[[noreturn]] void overflow(const char* what) {
    throw dbaccess::Error(dbaccess::errc::Overflow, std::string("Overflow: ") + what, "Command1.click");
}

// A failure raised by a call on the destination connection. Only such a failure's provider errors
// are the destination's; the same numbers raised by the source are the source's business.
class DestinationFailure : public dbaccess::Error {
public:
    explicit DestinationFailure(const dbaccess::Error& e) : dbaccess::Error(e) {}
};

template <class Op>
decltype(auto) onDestination(Op&& op) {
    try {
        return op();
    } catch (const DestinationFailure&) {
        throw;
    } catch (const dbaccess::Error& e) {
        throw DestinationFailure(e);
    }
}

}  // namespace

TransferRun::TransferRun(TransferForm& form, support::FormObjects& objects) : form_(form), objects_(objects) {}

void TransferRun::run() {
    Step step = Step::W1;
    while (step != Step::End) {
        try {
            step = perform(step);
        } catch (const DestinationFailure& e) {
            step = recover(step, e, e.providerErrors());
        } catch (const dbaccess::Error& e) {
            step = recover(step, e, {});
        }
    }
}

Step TransferRun::perform(Step step) {
    if (step <= Step::W9) return walkStep(step);
    if (step <= Step::T21) return tableStep(step);
    if (step <= Step::R7) return rowStep(step);
    return fieldStep(step);
}

// ---------------------------------------------------------------------------------------------
// The walk over List1.

Step TransferRun::walkStep(Step step) {
    support::ListBoxControl& list = form_.List1();
    switch (step) {
        case Step::W1:
            entryCounter_ = 0;
            return Step::W2;
        case Step::W2:
            listCount_ = list.ListCount();
            listIndex_ = 0;
            return listIndex_ < listCount_ ? Step::W3 : Step::End;
        case Step::W3: return list.SelCount() > 0 ? Step::W4 : nextEntry();
        case Step::W4: return list.Selected(listIndex_) ? Step::W5 : nextEntry();
        case Step::W5:
            if (entryCounter_ == std::numeric_limits<std::int16_t>::max()) overflow("entry counter");
            ++entryCounter_;
            return Step::W6;
        case Step::W6:
            tableName_ = list.List(listIndex_);
            return Step::W7;
        case Step::W7: return Step::T1;
        case Step::W8: return list.SelCount() == entryCounter_ ? Step::W9 : nextEntry();
        case Step::W9: return Step::End;
        default: return Step::End;
    }
}

Step TransferRun::nextEntry() {
    if (listIndex_ == std::numeric_limits<std::int16_t>::max()) overflow("list index");
    ++listIndex_;
    return listIndex_ < listCount_ ? Step::W3 : Step::End;
}

// ---------------------------------------------------------------------------------------------
// The per-table routine.

void TransferRun::openSource(const QString& sourceText) {
    showSourceRowTotal(objects_, sourceText);
    objects_.SourceLink().OpenRecordset(sourceText, objects_.SourceRows(), dbaccess::adOpenForwardOnly,
                                        dbaccess::adLockReadOnly, -1);
}

void TransferRun::showRowProgress() {
    dbaccess::Field& first = objects_.SourceRows().fields().Item(std::int16_t{0});
    const Value name = support::Toolkit::NullToEmpty(Value::text(first.Name()));
    const Value value = textValue(trimBlanks(toQString(support::Toolkit::NullToEmpty(first.value()).toText())));
    objects_.Progress().Update(cancel_, textValue(tableName_ + kCounterSeparator + QString::number(rowCounter_)),
                               name, value);
}

Step TransferRun::tableStep(Step step) {
    support::DataLink& sourceLink = objects_.SourceLink();
    support::DataLink& destLink = objects_.DestLink();
    dbaccess::Recordset& sourceRows = objects_.SourceRows();
    dbaccess::Recordset& destRows = objects_.DestRows();
    switch (step) {
        case Step::T1: {
            const bool exists = onDestination([&] { return connecting::ExisteTabla(destLink, tableName_); });
            return exists ? Step::T4 : Step::T2;
        }
        case Step::T2:
            objects_.dialogs().messageBox(kMissingTableStart + tableName_ + kMissingTableEnd,
                                          support::mb::Critical | support::mb::OkOnly, kMissingTableTitle);
            return Step::T3;
        case Step::T3: return Step::W8;
        case Step::T4:
            objects_.Progress().Start(kProgressCaption, true);
            return Step::T5;
        case Step::T5:
            rowCounter_ = 0;
            account_ = TableAccount{};
            account_.setTable(tableName_);
            return Step::T6;
        case Step::T6:
            objects_.Progress().Update(cancel_, textValue(tableName_), textValue(kOpeningLine), textValue(kFillingLine));
            return Step::T7;
        case Step::T7: return isDatedTable(tableName_) ? Step::T8 : Step::T11;
        case Step::T8: {
            support::TextBoxArray& fields = form_.txtfields();
            dateText_ = fields.Text(objects_.Finder().IndexOf(kDateTag, fields));
            return trimBlanks(dateText_).isEmpty() ? Step::T10 : Step::T9;
        }
        case Step::T9:
            openSource(kSelectAllFrom + quotedFor(sourceLink, tableName_) + kWhereFecha +
                       support::Toolkit::SqlDate(dateText_));
            return Step::T12;
        case Step::T10:
        case Step::T11:
            // The bare name: the session quotes it for its own SQL when it opens it.
            openSource(tableName_);
            return Step::T12;
        case Step::T12: return sourceRows.BOF() ? Step::T14 : Step::T13;
        case Step::T13:
            showRowProgress();
            return Step::T14;
        case Step::T14:
            destTable_ = tableName_;
            destFields_.forget();
            onDestination([&] {
                destTable_ = destinationTableSpelling(destLink, tableName_);
                destLink.OpenRecordset(kSelectTop1From + quotedFor(destLink, destTable_), destRows,
                                       dbaccess::adOpenDynamic, dbaccess::adLockOptimistic, -1);
            });
            destRow_ = DestRow::None;
            pendingLeftover_ = false;
            return Step::T15;
        case Step::T15: return sourceRows.BOF() ? Step::T17 : Step::T16;
        case Step::T16: return sourceRows.EOF() ? Step::T17 : Step::R1;
        case Step::T17:
            objects_.Progress().Finish();
            return Step::T18;
        case Step::T18:
            objects_.dialogs().messageBox(kFinished, support::mb::OkOnly, kProgramTitle, account_.details());
            return Step::T19;
        case Step::T19:
            sourceLink.CloseRecordset(sourceRows);
            return Step::T20;
        case Step::T20:
            onDestination([&] { destLink.CloseRecordset(destRows); });
            return Step::T21;
        case Step::T21: return Step::W8;
        default: return Step::End;
    }
}

// ---------------------------------------------------------------------------------------------
// The row copy.

Step TransferRun::rowStep(Step step) {
    dbaccess::Recordset& sourceRows = objects_.SourceRows();
    dbaccess::Recordset& destRows = objects_.DestRows();
    switch (step) {
        case Step::R1:
            showRowProgress();
            return Step::R2;
        case Step::R2:
            if (rowCounter_ == std::numeric_limits<std::int32_t>::max()) overflow("row counter");
            ++rowCounter_;
            account_.rowRead();
            fate_ = RowFate::Undecided;
            return Step::R3;
        case Step::R3: {
            // Only a pending new row may take this row's values should AddNew fail and be passed
            // over; an existing row left current must not.
            if (destRow_ != DestRow::NewRow) destRow_ = DestRow::None;
            onDestination([&] { destRows.AddNew(); });
            // Only now is a row left pending by an earlier failed save known to be saved; an AddNew
            // that failed and is retried must still credit it.
            if (pendingLeftover_) account_.leftoverSaved(leftoverRow_, leftoverCountedAs_, leftoverSavedAs_);
            pendingLeftover_ = false;
            destRow_ = DestRow::NewRow;
            return Step::R4;
        }
        case Step::R4:
            // Without a row of its own the copy would land in an unrelated existing row: the
            // source row is skipped instead.
            if (destRow_ == DestRow::None) {
                if (fate_ == RowFate::Undecided) fate_ = RowFate::NotCopied;
                return Step::R6;
            }
            fieldCount_ = sourceRows.fields().Count();
            fieldIndex_ = 0;
            wroteField_ = false;
            return fieldIndex_ < fieldCount_ ? Step::F1 : Step::R5;
        case Step::R5:
            onDestination([&] { destRows.Update(); });
            // An existing row that took none of the source's values (every write into it failed and
            // was passed over) was not updated: the source row did not reach the destination.
            if (destRow_ == DestRow::NewRow)
                fate_ = RowFate::Inserted;
            else
                fate_ = wroteField_ ? RowFate::Updated : RowFate::NotCopied;
            destRow_ = DestRow::None;
            return Step::R6;
        case Step::R6:
            retryMark_ = false;
            account_.rowDone(fate_);
            fate_ = RowFate::Undecided;
            return Step::R7;
        case Step::R7:
            sourceRows.MoveNext();
            return Step::T16;
        default: return Step::End;
    }
}

// ---------------------------------------------------------------------------------------------
// The field copy.

Step TransferRun::fieldStep(Step step) {
    dbaccess::Recordset& sourceRows = objects_.SourceRows();
    dbaccess::Recordset& destRows = objects_.DestRows();
    switch (step) {
        case Step::F1:
            currentFieldName_ = toQString(sourceRows.fields().Item(fieldIndex_).Name());
            return Step::F2;
        case Step::F2: {
            const bool exists = onDestination([&] { return destFields_.exists(destRows, currentFieldName_); });
            if (!exists) account_.missingField(currentFieldName_);
            return exists ? Step::F3 : Step::F7;
        }
        case Step::F3: {
            const Value autoIncrement =
                onDestination([&] { return destFields_.autoIncrement(destRows, currentFieldName_); });
            return isFalse(autoIncrement) ? Step::F4 : Step::F7;
        }
        case Step::F4:
            sourceValue_ = &sourceRows.fields().Item(fieldIndex_).value();
            return currentFieldName_.compare(kZeroWhenNull, Qt::CaseInsensitive) == 0 && sourceValue_->isNull()
                       ? Step::F5
                       : Step::F6;
        case Step::F5:
            onDestination([&] { destFields_.field(destRows, currentFieldName_).setValue(Value::integer(0)); });
            wroteField_ = true;
            return Step::F7;
        case Step::F6:
            onDestination([&] { destFields_.field(destRows, currentFieldName_).setValue(*sourceValue_); });
            wroteField_ = true;
            return Step::F7;
        case Step::F7: return cancel_ ? Step::F8 : nextField();
        case Step::F8:
            objects_.Progress().Finish();
            // The rows saved before the cancel are committed now rather than whenever the
            // destination is next written or closed; the pending row is not among them.
            dbaccess::commitAllOpenSessions();
            return Step::F9;
        case Step::F9: return Step::End;
        default: return Step::End;
    }
}

Step TransferRun::nextField() {
    ++fieldIndex_;
    return fieldIndex_ < fieldCount_ ? Step::F1 : Step::R5;
}

// ---------------------------------------------------------------------------------------------
// The recovery.

Step TransferRun::recover(Step failed, const dbaccess::Error& error,
                          const std::vector<dbaccess::ProviderError>& destErrors) {
    if (destErrors.empty()) return askOperator(failed, error);
    try {
        return applyProviderRule(failed, destErrors.front());
    } catch (const dbaccess::Error& inner) {
        // The recovery's own work failed (discarding the row, re-opening DestRows, setting a
        // field to null): the operator decides about the failed step, seeing the newer failure.
        return askOperator(failed, inner);
    }
}

Step TransferRun::applyProviderRule(Step failed, const dbaccess::ProviderError& first) {
    dbaccess::Errors& errors = objects_.DestLink().Connection().errors();
    dbaccess::Recordset& destRows = objects_.DestRows();
    if (first.nativeError == kDuplicateKey) {
        // A duplicate key: the new row is discarded; with "Ignorar Datos Duplicados" the source
        // row is skipped, otherwise it gets one retry written into the row it collides with.
        destRows.CancelUpdate();
        destRow_ = DestRow::None;
        pendingLeftover_ = false;
        if (form_.ChkIgnora() != 0) {
            errors.Clear();
            settleSave(failed, RowFate::DuplicateSkipped);
            return passOver(failed);
        }
        if (!retryMark_) {
            retryMark_ = true;
            errors.Clear();
            if (updatesExistingRow(tableName_)) {
                reopenOnExistingRow();
                destRow_ = DestRow::KeyRow;
            } else if (currentRowCollidesWithSourceRow()) {
                destRow_ = DestRow::Colliding;
            } else {
                // The row DestRows holds is not the one this row collides with: change nothing.
                fate_ = RowFate::DuplicateSkipped;
                return Step::R6;
            }
            return Step::R4;
        }
        settleSave(failed, RowFate::DuplicateSkipped);
        return passOver(failed);
    }
    // A missing mandatory value, or any other refusal: passed over without asking. The refused
    // row stays pending, as the next AddNew will try to save it first.
    if (first.nativeError == kNullNotAllowed && destFields_.exists(destRows, currentFieldName_))
        destFields_.field(destRows, currentFieldName_).setValue(Value());
    if (failed == Step::R5) account_.refusal(rowCounter_, toQString(first.description));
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
    if (failed == Step::R3) pendingLeftover_ = false;
    switch (p.effect) {
        case PassOverEffect::None: break;
        case PassOverEffect::AbandonRow:
            if (fate_ == RowFate::Undecided) fate_ = RowFate::NotCopied;
            discardPendingRow();
            break;
        case PassOverEffect::EndRowLoop: account_.stoppedEarly(); break;
    }
    return p.next;
}

// A save that failed and is passed over decides the row's fate; a row whose change stays pending
// may still be saved by the next AddNew.
void TransferRun::settleSave(Step failed, RowFate fate) {
    if (failed != Step::R5) return;
    fate_ = fate;
    pendingLeftover_ = destRow_ != DestRow::None;
    leftoverCountedAs_ = fate;
    leftoverRow_ = rowCounter_;
    leftoverSavedAs_ = destRow_ == DestRow::NewRow ? RowFate::Inserted : RowFate::Updated;
}

void TransferRun::discardPendingRow() {
    if (destRow_ == DestRow::None) return;
    destRow_ = DestRow::None;
    onDestination([&] { objects_.DestRows().CancelUpdate(); });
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
    destFields_.forget();
    destLink.OpenRecordset(kSelectAllFrom + quotedFor(destLink, destTable_) + kWhere + quotedFor(destLink, keyField) +
                               kEquals + QStringLiteral("?"),
                           destRows, dbaccess::adOpenDynamic, dbaccess::adLockOptimistic, -1, {key});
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
        if (!isFalse(destFields_.autoIncrement(destRows, keyName))) return false;
        const QString sourceName = fieldSpelling(objects_.SourceRows(), keyName);
        if (!dbaccess::equalsNoCase(sourceName.toStdString(), key)) return false;
        Value newValue = source.Item(sourceName.toStdString()).value();
        if (newValue.isNull() && keyName.compare(kZeroWhenNull, Qt::CaseInsensitive) == 0) newValue = Value::integer(0);
        if (!sameKeyValue(newValue, destRows.fields().Item(key).value())) return false;
    }
    return true;
}

}  // namespace transfer
