// A Dialogs implementation for tests: answers come from a queue filled in advance, every text it
// is asked to show is recorded in order, the progress window can be told to report a cancel from a
// given Update call on, and blocking calls run inline. A question asked with no answer queued is
// answered Abort and counted, so a test can assert that nothing unexpected was asked.
#pragma once

#include "support/Dialogs.h"

#include <deque>
#include <vector>

namespace support {

class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        // LeftOpenClosed: a procedure returned with the progress window still open, and it was closed.
        enum class Kind { MessageBox, ErrorDialog, ProgressStart, ProgressUpdate, ProgressFinish, LeftOpenClosed };
        Kind kind;
        QString text;                 // message text, error description, progress caption
        QString title;                // message title
        QString details;              // message details
        int style = 0;                // message style
        ErrorReport error;            // ErrorDialog
        QString line1, line2, line3;  // ProgressUpdate
        std::int16_t answer = 0;      // what was answered (MessageBox, ErrorDialog)
    };

    // The answer to the next message box or error dialog that asks a question.
    void queueAnswer(std::int16_t answer) { answers_.push_back(answer); }
    // From the n-th progressUpdate call on (1-based, counted over the dialog's whole life), report
    // that the operator asked to stop. 0 turns it off.
    void cancelFromUpdate(int n) { cancelFrom_ = n; }

    const std::vector<Shown>& shown() const { return shown_; }
    std::vector<Shown> shownOf(Shown::Kind kind) const;
    int unansweredQuestions() const { return unanswered_; }
    int updateCalls() const { return updates_; }
    // Every progressTotal call's rows, in order (kept apart from shown(): a total is no text).
    const std::vector<long long>& totals() const { return totals_; }
    bool progressOpen() const { return progressOpen_; }
    void clear() { shown_.clear(); }

    void runBlocking(const std::function<void()>& work) override { work(); }

protected:
    std::int16_t doMessageBox(const QString& text, int style, const QString& title, const QString& details) override;
    std::int16_t doErrorDialog(const ErrorReport& report) override;
    void doProgressStart(const QString& caption) override;
    bool doProgressUpdate(const QString& line1, const QString& line2, const QString& line3) override;
    void doProgressTotal(long long rows) override { totals_.push_back(rows); }
    void doProgressFinish() override;
    void doCloseLeftOpen() override;

private:
    std::int16_t nextAnswer(bool isQuestion);
    std::deque<std::int16_t> answers_;
    std::vector<Shown> shown_;
    std::vector<long long> totals_;
    int cancelFrom_ = 0;
    int updates_ = 0;
    int unanswered_ = 0;
    bool progressOpen_ = false;
};

}  // namespace support
