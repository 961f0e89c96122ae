// The progress window that QtDialogs shows during a transfer: a caption, three lines of text, a
// bar, the rate and a Cancel button. Until a total is known the bar only moves to show that work
// goes on, beside the rows per second; with a total it fills up and the rate line adds how many of
// how many and the time still needed. It is modal to the main window, so nothing there can be
// clicked while it shows.
//
// update() is meant to be called once per row. It remembers the lines on every call but repaints
// and lets the window system deliver events (a click on Cancel among them) at most every 50 ms,
// so a long table is not slowed down by its progress display.
//
// The cancel request lives from start() to the next start(): once the operator has asked to stop
// (Cancel, Escape or the window's close button), every update() answers true until a new start().
#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace support {

class QtProgressDialog : public QDialog {
    Q_OBJECT
public:
    // Milliseconds from any fixed point: when to repaint, and how fast the rows go. The steady
    // clock unless a test gives its own, so that "too soon" and "settled" are what the test says
    // whatever the machine's load.
    using Clock = std::function<qint64()>;
    static qint64 steadyMilliseconds();

    explicit QtProgressDialog(QWidget* mainWindow, Clock clock = steadyMilliseconds);

    void start(const QString& caption);
    bool update(const QString& line1, const QString& line2, const QString& line3);
    void setTotal(long long rows);
    // How many rows are done, for the bar and the rate; from then on update() no longer counts
    // itself as a row (a caller that writes rows in batches updates once per batch).
    void setDone(long long rows);
    void finish();

    bool cancelRequested() const { return cancel_; }
    // The texts as shown now (tests read them; they lag update() by up to one repaint interval).
    QString shownLine(int line) const;
    QString shownRate() const;
    bool barVisible() const;
    // True while the bar only moves (no total known).
    bool barBusy() const;

    static constexpr int kRepaintIntervalMs = 50;
    // The rate line waits this long after start: a rate taken over the first few calls (the
    // opening line, the first row) says nothing yet.
    static constexpr int kRateSettleMs = 500;

public slots:
    void requestCancel();
    void reject() override;  // Escape and the close button ask to stop; the window stays

private:
    void repaintNow();
    QLabel* lines_[3];
    QProgressBar* bar_;
    QLabel* rate_;
    QPushButton* cancelButton_;
    QString cancelText_;
    QString pending_[3];
    Clock clock_;
    std::optional<qint64> repaintedAt_;
    qint64 startedAt_ = 0;
    long long done_ = 0;
    bool countsCalls_ = true;  // each update() is one row, until setDone() says how many
    long long total_ = 0;
    bool cancel_ = false;
};

}  // namespace support
