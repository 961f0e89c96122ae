/*
 * Writes the run's report to the given output and error streams, an optional log and an optional
 * CSV file, and keeps the exit status as the highest value reported. tableEnded does most of the
 * work: it prints the table's account line, lists its noted rows, writes them to the CSV and
 * raises the status. Warnings and failures go through note to standard error and the log; account
 * lines go through out to standard output and the log. The log is opened in the constructor, the
 * CSV on the first tableEnded call, and finish writes the closing log line and returns the status.
 */
#include "tools/exportar/RunReport.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace exportar {

namespace {

QString kindText(transfer::RowNote::Kind kind) {
    using K = transfer::RowNote::Kind;
    switch (kind) {
        case K::Duplicate: return QStringLiteral("omitida");
        case K::Refused: return QStringLiteral("rechazada");
        case K::NotCopied: return QStringLiteral("no copiada");
        case K::Lost: return QStringLiteral("no guardada");
    }
    // A kind without a name gives an empty text.
    return {};
}

// Line ends become spaces so each note stays one CSV record; a field holding a comma, a quote, or
// a leading or trailing space is quoted with inner quotes doubled: a "b",c becomes "a ""b"",c".
QString csvField(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.startsWith(QLatin1Char(' ')) ||
        text.endsWith(QLatin1Char(' ')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

QString oneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

// Local time, used only in the log's opening and closing lines.
QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

QString statusText(int status) {
    switch (status) {
        case status::Ok: return QStringLiteral("todas las filas leídas están en el destino");
        case status::RowsRefused: return QStringLiteral("hay filas rechazadas por el destino o no copiadas");
        case status::BadOptions: return QStringLiteral("opciones o archivo de trabajo incorrectos");
        case status::NotConnected: return QStringLiteral("no se pudo conectar");
        case status::TableAbandoned: return QStringLiteral("se abandonó al menos una tabla");
        case status::RunAbandoned: return QStringLiteral("se abandonó la ejecución");
    }
    // An unknown status gives an empty text.
    return {};
}

RunReport::RunReport(std::FILE* out, std::FILE* err, const QString& csvPath, const QString& logPath)
    : out_(out), err_(err), csvPath_(csvPath) {
    if (!logPath.isEmpty()) {
        log_ = std::make_unique<QFile>(logPath);
        // A log that cannot be opened is told once on standard error and dropped; log() then does
        // nothing and the run goes on.
        if (!log_->open(QIODevice::Append | QIODevice::Text)) {
            // Written straight to the error stream, not through note, which would try the log.
            std::fprintf(err_, "exportar: no se puede escribir en el registro %s\n", logPath.toLocal8Bit().constData());
            log_.reset();
        }
    }
    log(QStringLiteral("== %1 exportar: comienza").arg(now()));
}

void RunReport::out(const QString& line) {
    std::fprintf(out_, "%s\n", line.toLocal8Bit().constData());
    std::fflush(out_);
    log(line);
}

void RunReport::log(const QString& line) {
    if (!log_) return;
    // The log is UTF-8 while the streams get the local 8-bit encoding; each line is flushed so the
    // file holds every line written so far.
    log_->write((line + QLatin1Char('\n')).toUtf8());
    log_->flush();
}

void RunReport::note(const QString& text) {
    // Line ends are replaced so each note is a single line both on standard error and in the log.
    std::fprintf(err_, "exportar: %s\n", oneLine(text).toLocal8Bit().constData());
    std::fflush(err_);
    log(oneLine(text));
}

void RunReport::warning(const QString& text) { note(QStringLiteral("aviso: ") + text); }

void RunReport::failure(const QString& text, const QString& answer) { note(text + QStringLiteral(" — ") + answer); }

// The status only rises: RowsRefused (1) after TableAbandoned (4) leaves 4.
void RunReport::worsen(int status) { status_ = std::max(status_, status); }

bool RunReport::openCsv() {
    // A failed open clears the path, so later tables neither try again nor repeat the notice.
    if (csvPath_.isEmpty()) return false;
    if (csv_) return true;
    csv_ = std::make_unique<QFile>(csvPath_);
    if (!csv_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        note(QStringLiteral("no se puede escribir el CSV ") + csvPath_);
        csvPath_.clear();
        csv_.reset();
        return false;
    }
    // The header is written once, into a file truncated at its first opening.
    csv_->write("tabla,fila,clave,resultado,motivo\n");
    return true;
}

void RunReport::tableEnded(const transfer::TableAccount& a, bool finished) {
    QString line = QStringLiteral("%1: leídas %2, insertadas %3, actualizadas %4, omitidas por duplicadas %5, "
                                  "rechazadas %6, no copiadas %7, no guardadas %8")
                       .arg(a.table())
                       .arg(a.read())
                       .arg(a.inserted())
                       .arg(a.updated())
                       .arg(a.duplicates())
                       .arg(a.refused())
                       .arg(a.notCopied())
                       .arg(a.lost());
    if (a.wasDestinationLost()) line += QStringLiteral("; abandonada: se perdió la conexión con el destino");
    if (a.wasStoppedEarly()) line += QStringLiteral("; abandonada: la lectura del origen se detuvo antes del final");
    if (!finished) line += QStringLiteral("; interrumpida");
    out(line);
    std::vector<transfer::RowNote> notes = a.notes();
    // A stable sort keeps notes of the same row in the order they were recorded.
    std::stable_sort(notes.begin(), notes.end(), [](const auto& x, const auto& y) { return x.row < y.row; });
    openCsv();
    for (const transfer::RowNote& n : notes) {
        // Skipped duplicates go only to the CSV, never to standard output.
        if (n.kind != transfer::RowNote::Kind::Duplicate)
            out(QStringLiteral("  fila %1%2: %3: %4")
                    .arg(n.row)
                    .arg(n.key.isEmpty() ? QString() : QStringLiteral(" (") + oneLine(n.key) + QLatin1Char(')'),
                         kindText(n.kind), oneLine(n.reason)));
        if (csv_)
            csv_->write((csvField(a.table()) + QLatin1Char(',') + QString::number(n.row) + QLatin1Char(',') +
                         csvField(n.key) + QLatin1Char(',') + kindText(n.kind) + QLatin1Char(',') + csvField(n.reason) +
                         QLatin1Char('\n'))
                            .toUtf8());
    }
    if (csv_) csv_->flush();
    // A lost destination, an early stop or lost rows give 4, refused or uncopied rows give 1; when
    // both apply, worsen keeps 4.
    if (a.wasDestinationLost() || a.wasStoppedEarly() || a.lost() > 0) worsen(status::TableAbandoned);
    if (a.refused() > 0 || a.notCopied() > 0) worsen(status::RowsRefused);
}

int RunReport::finish() {
    log(QStringLiteral("== %1 exportar: termina con estado %2 (%3)").arg(now()).arg(status_).arg(statusText(status_)));
    return status_;
}

}  // namespace exportar
