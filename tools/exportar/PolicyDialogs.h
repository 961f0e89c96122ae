// The dialog layer of an unattended run: where the window would show a modal dialog, a policy
// (Job.h) answers and the run's report (RunReport.h) hears what was shown. Nothing is ever asked of
// anyone. A lost connection, told by the session itself being broken when the question comes, is
// tried again a given number of times with a pause between; after that a lost destination abandons
// the table (Ignore, which ends the table's rows) and a lost source the run (Abort). Any other
// question is answered Abort, or Ignore when the policy says so. The progress window becomes a
// line on the terminal, or nothing when standard error is not one.
#pragma once

#include "support/Dialogs.h"
#include "tools/exportar/Job.h"

#include <chrono>
#include <functional>

namespace support {
class DataLink;
}

namespace exportar {

class RunReport;

class PolicyDialogs : public support::Dialogs {
public:
    PolicyDialogs(const Policy& policy, RunReport& report, bool terminal);
    // The two sessions whose state tells a lost connection from any other failure.
    void watchLinks(support::DataLink& source, support::DataLink& destination) {
        source_ = &source;
        destination_ = &destination;
    }
    // While connecting, every question is about a connection that could not be made: it is tried
    // again as a lost one would be, then given up (Abort) without abandoning a run not yet begun.
    void setConnecting(bool on) {
        connecting_ = on;
        retriesUsed_ = 0;
    }
    // How the pause before a retry is waited (tests wait for nothing).
    void setPause(std::function<void(int seconds)> pause) { pause_ = std::move(pause); }

    void runBlocking(const std::function<void()>& work) override { work(); }

protected:
    std::int16_t doMessageBox(const QString& text, int style, const QString& title, const QString& details) override;
    std::int16_t doErrorDialog(const support::ErrorReport& report) override;
    void doProgressStart(const QString& caption) override;
    bool doProgressUpdate(const QString& line1, const QString& line2, const QString& line3) override;
    void doProgressTotal(long long rows) override { total_ = rows; }
    void doProgressFinish() override;
    void doProgressDone(long long rows) override { done_ = rows; }
    void doCloseLeftOpen() override { doProgressFinish(); }

private:
    // The answer to a question about `what`, by the policy.
    std::int16_t decide(const QString& what);
    void drawProgress(bool force);

    Policy policy_;
    RunReport& report_;
    bool terminal_;
    support::DataLink* source_ = nullptr;
    support::DataLink* destination_ = nullptr;
    std::function<void(int)> pause_;
    bool connecting_ = false;
    int retriesUsed_ = 0;  // retries of lost connections since the copy last moved on
    // The progress line.
    bool progressOpen_ = false;
    QString line_;
    long long total_ = 0, done_ = 0;
    std::chrono::steady_clock::time_point started_, drawn_;
    int drawnWidth_ = 0;
};

}  // namespace exportar
