// Every message box, the error dialog and the progress window go through this one interface.
// QtDialogs shows real modal windows; ScriptedDialogs (tests) answers from a queue prepared in
// advance and records every text it was asked to show, so no test ever blocks on a modal dialog.
//
// The public functions are not virtual: before anything modal is shown they ask every open
// database session to commit its write group (dbaccess::commitAllOpenSessions), so nothing
// reported as saved waits uncommitted behind a dialog. Implementations override the do* hooks.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace support {

// Message box styles and results, with the classic numbers.
namespace mb {
constexpr int OkOnly = 0;
constexpr int AbortRetryIgnore = 2;
constexpr int Critical = 16;
constexpr std::int16_t Ok = 1;
constexpr std::int16_t Abort = 3;
constexpr std::int16_t Retry = 4;
constexpr std::int16_t Ignore = 5;
}  // namespace mb

// What the error dialog shows of a failure.
struct ErrorReport {
    long number = 0;
    QString description;
    QString source;
    QString procedure;  // the procedure that was running, e.g. "Command1.click"
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal message box; `details` (may be empty) is extra text the operator can unfold.
    // Returns the button pressed (mb::Ok, mb::Abort, mb::Retry, mb::Ignore).
    std::int16_t messageBox(const QString& text, int style, const QString& title, const QString& details = {});
    // The modal error dialog with Abort, Retry and Ignore; closing it any other way is Abort.
    std::int16_t errorDialog(const ErrorReport& report);

    // The progress window. While it shows, the main window takes no input.
    void progressStart(const QString& caption);
    // Shows three lines (an implementation may repaint less often than it is called) and returns
    // true once the operator has asked to stop. Cheap enough to call once per row.
    bool progressUpdate(const QString& line1, const QString& line2, const QString& line3);
    // Optional: how many rows the table will give. The bar then fills up and the rate line adds the
    // time still needed; without a total (or with 0) the bar only moves beside the rows per second.
    // A new progressStart forgets it.
    void progressTotal(long long rows);
    void progressFinish();
    // Optional: how many rows are done so far. Without it each progressUpdate counts as one row;
    // a caller that updates once per batch of rows says how many there were.
    void progressDone(long long rows);

    // An event procedure has returned, however it ended. A run that the operator aborted, or that a
    // failure left, may not have finished its progress window; that window is modal to the main
    // window and would keep it from taking any input, so it is closed here. Nothing else that a
    // procedure opens outlives it.
    void procedureEnded();

    // Runs a blocking call (a connect, starting a worker) so that windows keep painting while it
    // runs and no user input reaches the main window meanwhile. Exceptions thrown by `work`
    // propagate to the caller.
    virtual void runBlocking(const std::function<void()>& work) = 0;

protected:
    virtual std::int16_t doMessageBox(const QString& text, int style, const QString& title, const QString& details) = 0;
    virtual std::int16_t doErrorDialog(const ErrorReport& report) = 0;
    virtual void doProgressStart(const QString& caption) = 0;
    virtual bool doProgressUpdate(const QString& line1, const QString& line2, const QString& line3) = 0;
    virtual void doProgressTotal(long long rows) = 0;
    virtual void doProgressFinish() = 0;
    virtual void doProgressDone(long long) {}
    // Closes a progress window left open by the procedure that just returned, if one is open.
    virtual void doCloseLeftOpen() = 0;
};

}  // namespace support
