/*
 * Answers the questions of an unattended run from the policy instead of a person, and draws the
 * progress window as one redrawn line on standard error. Every Abort/Retry/Ignore message box and
 * every error dialog goes through decide, which reads the two watched sessions to tell a lost
 * connection from any other failure, writes the failure and its answer to the report, and pauses
 * before a retry. retriesUsed_ is reset by setConnecting, by the "Finalizado" message and by a
 * progress update once rows have been counted, so each stretch of copying gets the full retries.
 * The progress fields are set by start, total and done, and read by drawProgress.
 */
#include "tools/exportar/PolicyDialogs.h"

#include "support/DataLink.h"
#include "tools/exportar/RunReport.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace exportar {

namespace {
const QString kFinished = QStringLiteral("Finalizado");
// Redraws closer together than this are skipped unless forced, so a fast copy does not flood the
// terminal.
constexpr auto kRedraw = std::chrono::milliseconds(200);
constexpr int kBarWidth = 24;

// Minutes, then zero-padded seconds: 125 gives "2:05". Minutes are never folded into hours, so
// 3725 gives "62:05".
QString clock(long long seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString answerText(std::int16_t answer) {
    if (answer == support::mb::Retry) return QStringLiteral("se reintenta");
    if (answer == support::mb::Ignore) return QStringLiteral("se pasa por alto");
    return QStringLiteral("se abandona");
}
}  // namespace

PolicyDialogs::PolicyDialogs(const Policy& policy, RunReport& report, bool terminal)
    : policy_(policy),
      report_(report),
      terminal_(terminal),
      pause_([](int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }) {}

std::int16_t PolicyDialogs::decide(const QString& what) {
    // A session counts as lost only when its connection is open but the session is no longer
    // connected; with no sessions watched, neither is lost.
    const bool sourceLost = source_ && source_->Connection().IsOpen() && !source_->Connected();
    const bool destinationLost = destination_ && destination_->Connection().IsOpen() && !destination_->Connected();
    std::int16_t answer = support::mb::Abort;
    QString how;
    // While connecting, every failure is retried; once retries run out the answer stays Abort and
    // the report's status is left as it was.
    if (connecting_) {
        if (retriesUsed_ < policy_.retries) {
            ++retriesUsed_;
            how = QStringLiteral("no se pudo conectar, reintento %1 de %2 en %3 s")
                      .arg(retriesUsed_)
                      .arg(policy_.retries)
                      .arg(policy_.pauseSeconds);
            answer = support::mb::Retry;
        } else {
            how = QStringLiteral("no se pudo conectar");
        }
    } else if (sourceLost || destinationLost) {
        if (retriesUsed_ < policy_.retries) {
            ++retriesUsed_;
            how = QStringLiteral("conexión perdida, reintento %1 de %2 en %3 s")
                      .arg(retriesUsed_)
                      .arg(policy_.retries)
                      .arg(policy_.pauseSeconds);
            answer = support::mb::Retry;
        } else if (destinationLost && !sourceLost) {
            how = QStringLiteral("conexión con el destino perdida, sin más reintentos: se abandona la tabla");
            answer = support::mb::Ignore;
            report_.tableAbandoned();
        } else {
            how = QStringLiteral("conexión con el origen perdida, sin más reintentos: se abandona la ejecución");
            report_.runAbandoned();
        }
    } else if (policy_.ignoreOtherErrors) {
        answer = support::mb::Ignore;
        how = answerText(answer);
        // A step passed over may leave a row uncopied: the table's account counts it.
    } else {
        how = answerText(answer);
        report_.runAbandoned();
    }
    // Ends a progress line already on the terminal so the report's line does not overwrite it; a
    // width of 0 means the next redraw pads nothing.
    if (progressOpen_ && terminal_) std::fputc('\n', stderr);
    drawnWidth_ = 0;
    report_.failure(what, how);
    // The pause comes after the report line, so the message is visible during the wait; a pause of
    // 0 or less retries at once.
    if (answer == support::mb::Retry && policy_.pauseSeconds > 0) pause_(policy_.pauseSeconds);
    return answer;
}

std::int16_t PolicyDialogs::doMessageBox(const QString& text, int style, const QString& title, const QString&) {
    // The low four bits of the style choose the buttons; only Abort/Retry/Ignore goes to the
    // policy, described as "title: text".
    if ((style & 0x0F) == support::mb::AbortRetryIgnore) return decide(title + QStringLiteral(": ") + text);
    // The closing message of a copy is not reported; it only gives the next stretch its retries
    // afresh.
    if (text == kFinished) {
        retriesUsed_ = 0;
        return support::mb::Ok;
    }
    report_.warning(text);
    // The only warning the copy gives: a table the destination lacks, passed over.
    if (style & support::mb::Critical) report_.tableAbandoned();
    return support::mb::Ok;
}

std::int16_t PolicyDialogs::doErrorDialog(const support::ErrorReport& report) {
    return decide(QStringLiteral("Error %1: %2 (%3)").arg(report.number).arg(report.description, report.source));
}

void PolicyDialogs::doProgressStart(const QString&) {
    progressOpen_ = true;
    total_ = done_ = 0;
    started_ = std::chrono::steady_clock::now();
    drawn_ = {};
}

bool PolicyDialogs::doProgressUpdate(const QString& line1, const QString&, const QString&) {
    // The copy moved on: a later loss gets its retries afresh.
    if (done_ > 0) retriesUsed_ = 0;
    // Only the text before the first " - " is shown: "CLIENTES - fila 10" gives "CLIENTES".
    line_ = line1.section(QStringLiteral(" - "), 0, 0);
    drawProgress(false);
    return false;
}

void PolicyDialogs::doProgressFinish() {
    // Makes finishing idempotent, since doCloseLeftOpen calls it as well.
    if (!progressOpen_) return;
    drawProgress(true);
    if (terminal_ && drawnWidth_ > 0) std::fputc('\n', stderr);
    drawnWidth_ = 0;
    progressOpen_ = false;
}

void PolicyDialogs::drawProgress(bool force) {
    if (!terminal_ || !progressOpen_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - drawn_ < kRedraw) return;
    drawn_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double rate = seconds > 0.0 ? static_cast<double>(done_) / seconds : 0.0;
    QString text = line_ + QLatin1Char(' ');
    if (total_ > 0) {
        // Clamped so a count past the total draws a full bar; done 50 of 200 gives 0.25, so 6 of
        // 24 cells filled.
        const double part = std::min(1.0, static_cast<double>(done_) / static_cast<double>(total_));
        const int filled = static_cast<int>(part * kBarWidth);
        text += QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('-')) +
                QStringLiteral("] %1/%2 filas").arg(done_).arg(total_);
    } else {
        text += QStringLiteral("%1 filas").arg(done_);
    }
    text += QStringLiteral(", %1 filas/s").arg(static_cast<long long>(std::lround(rate)));
    // Time left is rows remaining over the mean rate since start: 1000 rows left at 50 rows/s
    // gives clock(20), "0:20".
    if (total_ > 0 && rate > 0 && done_ < total_)
        text += QStringLiteral(", faltan %1").arg(clock(std::llround(static_cast<double>(total_ - done_) / rate)));
    const QByteArray bytes = text.toLocal8Bit();
    const int width = static_cast<int>(text.size());
    // "\r" returns to the line start and trailing spaces cover what a longer previous line left:
    // 60 characters before, 52 now, gives 8 spaces.
    std::fprintf(stderr, "\r%s%*s", bytes.constData(), std::max(0, drawnWidth_ - width), "");
    std::fflush(stderr);
    drawnWidth_ = width;
}

}  // namespace exportar
