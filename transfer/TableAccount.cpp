#include "transfer/TableAccount.h"

#include <algorithm>

namespace transfer {

long& TableAccount::counter(RowFate fate) {
    switch (fate) {
        case RowFate::Inserted: return inserted_;
        case RowFate::Updated: return updated_;
        case RowFate::DuplicateSkipped: return duplicates_;
        case RowFate::Refused: return refused_;
        case RowFate::Undecided:
        case RowFate::NotCopied: break;
    }
    return notCopied_;
}

void TableAccount::rowDone(RowFate fate) { ++counter(fate); }

void TableAccount::leftoverSaved(long rowNumber, RowFate countedAs, RowFate savedAs) {
    long& from = counter(countedAs);
    if (from > 0) {
        --from;
        ++counter(savedAs);
    }
    std::erase_if(refusals_, [&](const Refusal& r) { return r.rowNumber == rowNumber; });
    std::erase_if(notes_, [&](const RowNote& n) { return n.row == rowNumber; });
}

void TableAccount::savedRowLost(long rowNumber, RowFate countedAs) {
    long& from = counter(countedAs);
    if (from > 0) --from;
    firstLost_ = lost_ == 0 ? rowNumber : std::min(firstLost_, rowNumber);
    lastLost_ = lost_ == 0 ? rowNumber : std::max(lastLost_, rowNumber);
    ++lost_;
    note(rowNumber, RowNote::Kind::Lost, {},
         QStringLiteral("se perdió la conexión con el destino antes de confirmarla"));
}

void TableAccount::note(long rowNumber, RowNote::Kind kind, const QString& key, const QString& reason) {
    if (!keepNotes_) return;
    // A row is noted again only while it is the last one noted (a save that failed, then its row
    // finished); rows lost with the destination were saved, never noted, so they come new.
    if (!notes_.empty() && notes_.back().row == rowNumber) {
        notes_.back().kind = kind;
        if (!key.isEmpty()) notes_.back().key = key;
        notes_.back().reason = reason;
        return;
    }
    notes_.push_back({rowNumber, kind, key, reason});
}

void TableAccount::refusal(long rowNumber, const QString& providerMessage) {
    if (refusals_.size() < kRefusalMessagesKept) refusals_.push_back({rowNumber, providerMessage});
}

void TableAccount::missingField(const QString& sourceFieldName) {
    if (!missingFields_.contains(sourceFieldName)) missingFields_.push_back(sourceFieldName);
}

void TableAccount::leftOutField(const QString& nameAndReason) {
    if (!leftOutFields_.contains(nameAndReason)) leftOutFields_.push_back(nameAndReason);
}

QString TableAccount::details() const {
    QStringList lines;
    if (!table_.isEmpty()) lines << QStringLiteral("Tabla: %1").arg(table_);
    lines << QStringLiteral("Filas leídas: %1").arg(read_) << QStringLiteral("Insertadas: %1").arg(inserted_)
          << QStringLiteral("Actualizadas: %1").arg(updated_)
          << QStringLiteral("Omitidas por clave duplicada: %1").arg(duplicates_)
          << QStringLiteral("Rechazadas por el destino: %1").arg(refused_)
          << QStringLiteral("No copiadas tras un error: %1").arg(notCopied_);
    if (lost_ > 0)
        lines << QStringLiteral("No guardadas, se perdió la conexión con el destino: %1 (filas %2 a %3)")
                     .arg(lost_)
                     .arg(firstLost_)
                     .arg(lastLost_);
    for (const Refusal& r : refusals_) lines << QStringLiteral("  fila %1: %2").arg(r.rowNumber).arg(r.message);
    for (const QString& field : leftOutFields_) lines << QStringLiteral("Campo omitido: ") + field;
    if (!missingFields_.isEmpty())
        lines << QStringLiteral("Campos del origen que el destino no tiene: ") +
                     missingFields_.join(QStringLiteral(", "));
    if (stoppedEarly_)
        lines << QStringLiteral(
            "La lectura del origen se detuvo antes del final: no se pudo pasar a la fila siguiente.");
    if (destinationLost_)
        lines << QStringLiteral("Se perdió la conexión con el destino: el resto de la tabla no se copió.");
    return lines.join(QLatin1Char('\n'));
}

}  // namespace transfer
