// The non-virtual half of the dialog layer: every modal window first asks the open database
// sessions to commit, so that what the operator is told has been saved is really on disk.
#include "support/Dialogs.h"

#include "dbaccess/Engine.h"

namespace support {

std::int16_t Dialogs::messageBox(const QString& text, int style, const QString& title, const QString& details) {
    dbaccess::commitAllOpenSessions();
    return doMessageBox(text, style, title, details);
}

std::int16_t Dialogs::errorDialog(const ErrorReport& report) {
    dbaccess::commitAllOpenSessions();
    return doErrorDialog(report);
}

void Dialogs::progressStart(const QString& caption) {
    dbaccess::commitAllOpenSessions();
    doProgressStart(caption);
}

bool Dialogs::progressUpdate(const QString& line1, const QString& line2, const QString& line3) {
    return doProgressUpdate(line1, line2, line3);
}

void Dialogs::progressTotal(long long rows) { doProgressTotal(rows); }

void Dialogs::progressFinish() { doProgressFinish(); }

void Dialogs::progressDone(long long rows) { doProgressDone(rows); }

void Dialogs::procedureEnded() { doCloseLeftOpen(); }

}  // namespace support
