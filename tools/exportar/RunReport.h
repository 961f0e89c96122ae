// What an unattended run tells, and the exit status it ends with. One line per table on standard
// output with the window's account (read, inserted, updated, skipped, refused, not copied, not
// saved); below it every row refused, not copied or not saved, named by its key with the reason;
// every row that did not end saved (duplicates skipped too) in a CSV file when asked; warnings and
// the policy's answers on standard error; and, when asked, the same lines appended to a log file
// with the date and time of the run.
//
// The exit status is the worst that happened: 0 every row read has its place (inserted, updated,
// or a duplicate of a row the destination holds); 1 rows refused or not copied; 4 a table
// abandoned (missing in the destination, its connection lost, its source stopped early); 5 the run
// abandoned. 2 (bad options) and 3 (could not connect) are decided before any table.
#pragma once

#include "transfer/TableWatcher.h"

#include <QFile>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace exportar {

namespace status {
constexpr int Ok = 0;
constexpr int RowsRefused = 1;
constexpr int BadOptions = 2;
constexpr int NotConnected = 3;
constexpr int TableAbandoned = 4;
constexpr int RunAbandoned = 5;
}  // namespace status

class RunReport : public transfer::TableWatcher {
public:
    // `csvPath` and `logPath` may be empty. The log is opened at once (appending); the CSV file when
    // the first table ends, so that a run that never reached a table leaves none.
    RunReport(std::FILE* out, std::FILE* err, const QString& csvPath, const QString& logPath);

    void tableEnded(const transfer::TableAccount& account, bool finished) override;
    // A warning the window would have shown in a message box.
    void warning(const QString& text);
    // A failure the window would have asked about, and the answer given in its place.
    void failure(const QString& text, const QString& answer);
    // The destination lacks a table asked for: nothing of it was copied.
    void tableAbandoned() { worsen(status::TableAbandoned); }
    void runAbandoned() { worsen(status::RunAbandoned); }
    void worsen(int status);
    // A line for standard error and the log.
    void note(const QString& text);
    // The end of the run: its status, told once in the log.
    int finish();
    int status() const { return status_; }

private:
    void out(const QString& line);
    void log(const QString& line);
    bool openCsv();

    std::FILE* out_;
    std::FILE* err_;
    QString csvPath_;
    std::unique_ptr<QFile> csv_, log_;
    int status_ = status::Ok;
};

// The text of an exit status, for the log and the README.
QString statusText(int status);

}  // namespace exportar
