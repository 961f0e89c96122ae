// The dialog layer with real Qt windows: modal message boxes, the Abort/Retry/Ignore error dialog,
// the progress window (QtProgressDialog), and runBlocking, which runs slow work on a worker thread
// while the windows keep painting and no operator input reaches them.
//
// Every window it shows is modal and placed over the main window given at construction (or over
// the modal window showing at that moment, so an error dialog sits on top of the progress window).
#pragma once

#include "support/Dialogs.h"

#include <QPointer>
#include <QtGlobal>
#include <QWidget>

#include <functional>
#include <memory>

class QMessageBox;

namespace support {

class QtProgressDialog;

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* mainWindow = nullptr);
    ~QtDialogs() override;

    void runBlocking(const std::function<void()>& work) override;

    // The progress window, created at the first progressStart (null before). For tests.
    QtProgressDialog* progressWindow() const { return progress_.get(); }
    // The clock the progress window reads (the steady clock unless a test gives its own); takes
    // effect at the window's next start.
    void setProgressClock(std::function<qint64()> clock);

    // What the error dialog says, and its title.
    static QString errorDialogText(const ErrorReport& report);
    static QString errorDialogTitle();

protected:
    std::int16_t doMessageBox(const QString& text, int style, const QString& title, const QString& details) override;
    std::int16_t doErrorDialog(const ErrorReport& report) override;
    void doProgressStart(const QString& caption) override;
    bool doProgressUpdate(const QString& line1, const QString& line2, const QString& line3) override;
    void doProgressTotal(long long rows) override;
    void doProgressFinish() override;
    void doProgressDone(long long rows) override;
    void doCloseLeftOpen() override;

private:
    QWidget* ownerForModal() const;
    QPointer<QWidget> mainWindow_;
    std::unique_ptr<QtProgressDialog> progress_;
    std::function<qint64()> progressClock_;
};

}  // namespace support
