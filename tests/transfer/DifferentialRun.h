// Running one transfer scenario twice — row by row, and batched — and reading back everything that
// must come out the same: the destination's rows (every table, every column, in row order, with
// the numbers the destination gave), every dialog shown with its texts, details and answers, the
// account under "Finalizado", and each table's last progress line. Progress lines in between are
// not compared: the batched copy shows one line per batch, which is the point of it.
//
// A scenario is plain data (statements for the two databases, the list, the options, the source
// failure to inject and the operator's answers), so the same scenario runs on fresh files for each
// mode. The destination may also be a live PostgreSQL database, emptied before each run.
#pragma once

#include "TransferFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace transfer_tests {

// A temporary folder in memory where the machine has one: a run commits often, and every commit
// of a file on disk waits for the disk.
class TestFolder : public QTemporaryDir {
public:
    TestFolder();
};

struct Scenario {
    std::string name;
    std::vector<std::string> sourceSql;
    std::vector<std::string> destSql;
    QStringList tables;
    std::vector<int> selected;
    int ignoreDuplicates = 0;
    QString date;
    // A source fetch that fails (1-based over the run's fetches), how often, and how.
    int failFetchNumber = 0;
    InjectedFailure fetchFailure;
    std::vector<std::int16_t> answers;
    // The source file cut short to `cutSourceToBytes` just before this fetch (1-based), as a disk
    // that lost the file's end while the rows are read; 0 never.
    int cutSourceAtFetch = 0;
    long cutSourceToBytes = 0;
    // The progress window reports a cancel from this update on (1-based); 0 never.
    int cancelFromUpdate = 0;
    // An Access file as the source instead of sourceSql, every table of it copied (only the tests
    // that run the connect procedure too read it).
    QString accessFile;
    QString accessPassword;
    // Every batch waits, before the destination takes it, until the reading lent for it is over
    // (its rows read, the rows over, a fetch failed), as behind a slow server: what the reading
    // thread reads meanwhile then does not depend on the machine's pace.
    bool batchesWaitForTheReading = false;
};

// What a run left behind, in a form two runs can be compared by.
struct RunOutcome {
    QStringList destination;  // "table: rowid|col|col…" per row
    // On SQLite, the same rows with every value's storage class told apart (12, 12.0, '12', X'3132').
    QStringList storedValues;
    QStringList dialogs;  // every dialog but the progress lines, and each table's last line
    int unanswered = 0;
    QStringList progressLines;           // every progress line, in order
    int fetchesOnAnotherThread = 0;      // source rows fetched off the thread that ran the copy
    bool failedOnAnotherThread = false;  // the source failure asked for came on that thread
    int batchesTried = 0;
    std::size_t batchRowsWritten = 0;
    std::size_t batchRowsSkipped = 0;  // duplicates skipped inside batches
    std::size_t batchRowsUpdated = 0;  // rows found by their key and updated inside batches
};

// How the destination is reached: a fresh SQLite file by default; a live server through `open`.
struct DestinationBackend {
    std::string name = "SQLite";
    // Empties the destination and runs the scenario's statements on it.
    std::function<void(const std::vector<std::string>& sql)> prepare;
    std::function<std::unique_ptr<dbaccess::Session>()> open;
    // Every row of every table, as "table: col|col…" in a stable order.
    std::function<QStringList()> dump;
};

RunOutcome runScenario(const Scenario& scenario, transfer::CopyMode mode, const DestinationBackend* backend = nullptr,
                       transfer::SourceReading reading = transfer::SourceReading::AsMeasured);

// What the batched runs of a set of scenarios did, summed, so a test can check that the batches
// were really tried.
struct BatchedTotals {
    int batchesTried = 0;
    std::size_t batchRowsWritten = 0;
    std::size_t batchRowsSkipped = 0;
    std::size_t batchRowsUpdated = 0;
};

// Runs each scenario row by row and batched, each into a fresh destination of `backend`, and
// expects the same destination rows, dialogs and unanswered questions, and no batch from the row
// copy. Stops after the first scenario that differs: its differences are enough to read.
// `eachBatched` sees every batched outcome, for checks of the test's own.
BatchedTotals expectSameBothWays(const std::vector<Scenario>& scenarios, const DestinationBackend* backend = nullptr,
                                 const std::function<void(const Scenario&, const RunOutcome&)>& eachBatched = {});

// Runs each scenario batched twice, reading the source while the destination writes and reading in
// turn, each into a fresh destination of `backend`, and expects everything the same: the
// destination's rows, every dialog and every progress line in order, the questions left
// unanswered, and the batches tried, written and skipped. Stops after the first scenario that
// differs. Every batch waits first until the reading lent for it is over, so that the reading
// thread reads whole batches.
// Answers how many source rows the runs that read while writing fetched on another thread, and in
// how many of them the source failure came there (the runs reading in turn fetch nothing there).
struct ReadElsewhere {
    int fetches = 0;
    int failures = 0;
};
ReadElsewhere expectSameReadingEitherWay(const std::vector<Scenario>& scenarios,
                                         const DestinationBackend* backend = nullptr);

// The next day's import, named: the destination holds many of the source's rows already and
// "Ignorar Datos Duplicados" is mostly ticked: every row a duplicate, new rows after or among the
// copied ones, duplicates at every place of a batch and of each other inside one, a duplicate only
// on a unique code, NOT NULL refusals among duplicates, a repeated key whose second row lacks a
// required value, a key of two columns whose text part differs in case and trailing blanks,
// duplicates whose account a foreign key would refuse too,
// MA_CUENTAS with the option on and off, a source failure. Plain SQL that SQLite, PostgreSQL and
// SQL Server take.
std::vector<Scenario> rerunScenarios();

// `count` scenarios of generated tables from `seed`: duplicates inside a batch and of the previous
// batch's last row, consecutive rows with one key, MA_CUENTAS rows meeting existing rows, NOT NULL
// refusals, auto-increment keys, missing fields, null CABIMPORTE, and a source failing mid-table
// answered Retry, Ignore or Abort. `longText` adds values longer than a varchar(12) column takes
// (for destinations that check lengths). `rerun` makes them the next day's import: the destination
// holds a large share of the source's rows already (some meeting only the key, some only a unique
// code), and "Ignorar Datos Duplicados" is ticked more often.
std::vector<Scenario> generatedScenarios(unsigned seed, int count, bool longText, bool rerun = false);

// The accounts' daily update: MA_CUENTAS and MA_CUENTASADIC imported again without "Ignorar Datos
// Duplicados", so that every row the destination holds by its first field is updated in place.
// With the key on exactly that field (where the batches update the rows they find) and without it
// (a key of two columns, another unique field: the row copy's way): the present rows all, none,
// alternate, at random and at each batch's first and last places; present rows whose new values
// the destination refuses (a missing name, a name too long) and new ones refused the same way;
// duplicates of each other inside the source, present or not, within one batch and across two.
// Plain SQL that SQLite and PostgreSQL take.
std::vector<Scenario> foundRowsScenarios();

// The shapes the transfer tests walk one by one (BatchedCopyDifferentialTest.cpp), in SQLite's SQL.
std::vector<Scenario> namedScenarios();

}  // namespace transfer_tests
