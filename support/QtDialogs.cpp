#include "support/QtDialogs.h"

#include "support/QtProgressDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>

#include <exception>

namespace support {

namespace {

// Swallows operator input to every window while a blocking call runs. Painting, timers and the
// worker's completion still go through. A programmatic close still works; the window system's
// close button does not, since the work may use objects the window owns.
class InputBlocker : public QObject {
public:
    InputBlocker() { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::ContextMenu: return true;
            case QEvent::Close: return event->spontaneous();
            default: return false;
        }
    }
};

QMessageBox::Icon iconFor(int style) {
    switch (style & 0x70) {
        case mb::Critical: return QMessageBox::Critical;
        case 32: return QMessageBox::Question;
        case 48: return QMessageBox::Warning;
        case 64: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

std::int16_t resultOf(int button) {
    switch (button) {
        case QMessageBox::Retry: return mb::Retry;
        case QMessageBox::Ignore: return mb::Ignore;
        case QMessageBox::Ok: return mb::Ok;
        default: return mb::Abort;  // Abort, Escape, the close button
    }
}

// Shows a modal box with Abort, Retry and Ignore (or only OK) and returns what was chosen.
std::int16_t runBox(QMessageBox& box, bool abortRetryIgnore) {
    if (abortRetryIgnore) {
        box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        box.setDefaultButton(QMessageBox::Retry);
        box.setEscapeButton(QMessageBox::Abort);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    return resultOf(box.exec());
}

}  // namespace

QtDialogs::QtDialogs(QWidget* mainWindow) : mainWindow_(mainWindow) {}

QtDialogs::~QtDialogs() = default;

QWidget* QtDialogs::ownerForModal() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return mainWindow_.data();
}

std::int16_t QtDialogs::doMessageBox(const QString& text, int style, const QString& title, const QString& details) {
    QMessageBox box(iconFor(style), title, text, QMessageBox::NoButton, ownerForModal());
    if (!details.isEmpty()) box.setDetailedText(details);
    const bool question = (style & 0x0F) == mb::AbortRetryIgnore;
    const std::int16_t answer = runBox(box, question);
    return question ? answer : mb::Ok;
}

QString QtDialogs::errorDialogTitle() { return QObject::tr("Error"); }

QString QtDialogs::errorDialogText(const ErrorReport& report) {
    return QObject::tr("Número: %1\nDescripción: %2\nOrigen: %3\nProcedimiento: %4")
        .arg(report.number)
        .arg(report.description, report.source, report.procedure);
}

std::int16_t QtDialogs::doErrorDialog(const ErrorReport& report) {
    QMessageBox box(QMessageBox::Critical, errorDialogTitle(), errorDialogText(report), QMessageBox::NoButton,
                    ownerForModal());
    return runBox(box, true);
}

void QtDialogs::setProgressClock(std::function<qint64()> clock) {
    progressClock_ = std::move(clock);
    progress_.reset();  // made again, with this clock, at the next start
}

void QtDialogs::doProgressStart(const QString& caption) {
    if (!progress_) {
        progress_ = progressClock_ ? std::make_unique<QtProgressDialog>(mainWindow_.data(), progressClock_)
                                   : std::make_unique<QtProgressDialog>(mainWindow_.data());
        progress_->setFont(QApplication::font());
    }
    progress_->start(caption);
}

bool QtDialogs::doProgressUpdate(const QString& line1, const QString& line2, const QString& line3) {
    return progress_ ? progress_->update(line1, line2, line3) : false;
}

void QtDialogs::doProgressTotal(long long rows) {
    if (progress_) progress_->setTotal(rows);
}

void QtDialogs::doProgressFinish() {
    if (progress_) progress_->finish();
}

void QtDialogs::doProgressDone(long long rows) {
    if (progress_) progress_->setDone(rows);
}

void QtDialogs::doCloseLeftOpen() {
    if (progress_ && progress_->isVisible()) progress_->finish();
}

void QtDialogs::runBlocking(const std::function<void()>& work) {
    std::exception_ptr failure;
    QEventLoop loop;
    InputBlocker blocker;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QThread* worker = QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    bool done = false;
    QObject::connect(worker, &QThread::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    worker->start();
    // The loop can also end early when the application is asked to quit; the work must still
    // finish before the objects it uses go away.
    while (!done) loop.exec();
    worker->wait();
    delete worker;
    QGuiApplication::restoreOverrideCursor();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace support
