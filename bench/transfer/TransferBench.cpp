// How fast "Importar" copies, measured through the code the window runs: the window's objects
// (support::FormObjects), transfer::Command1_Click with a stand-in form whose list selects the
// table, the real Qt progress window (offscreen), and message boxes answered at once. Each copy is
// set beside what an operator could use instead, so the figures say whether the program is worth
// waiting for:
//
//   sqlite    SQLite -> SQLite: the transfer batched (window painting and not painting), the
//             transfer row by row, the sqlite3 shell's ATTACH + INSERT ... SELECT, a bare
//             libsqlite3 single-row prepared-insert loop, and a second run over the copied table
//             with "Ignorar Datos Duplicados" ticked (every row a duplicate).
//   postgres  SQLite -> PostgreSQL: the transfer through the libpq engine (batches as COPY) and
//             through psqlODBC (multi-row INSERTs) against pgloader and psql \copy of the same
//             rows; then the copied table read back into SQLite through each road (needs the
//             throwaway server of scripts/pg-test-server.sh).
//   access    Access -> SQLite: the transfer against mdb-export | sqlite3 .import, the largest
//             table of the test files read again and again until the row count is reached.
//   access-large  Access -> SQLite on one table of --access-large-rows rows (200,000 unless
//             given): a test file's table grown by appended data pages, verified by mdb-export
//             and mdb-reader before it is timed; the transfer against the same pipeline.
//   memory    the transfer of 10,000 rows and of the full count, each in a child process, and
//             the child's peak resident memory.
//   catalogue connecting::ExisteTabla against a destination holding 10,000 tables, per call.
//   overlap   the batched copy reading the source while the destination writes a batch, against
//             reading in turn, into SQLite and into PostgreSQL on libpq and on psqlODBC.
//
//   check     the check below, shown to refuse copies spoiled on purpose, through every pair's own
//             comparison (run first by default); a part it cannot run (no server, no mdb-reader, no
//             Access test files) fails it.
//
// Contenders take turns within each round and every round runs each once, so slow spells of a
// shared machine fall on all of them alike; medians are reported. Every copy is checked against
// the source, whole rows: every column of every row, each row as often as the source holds it
// (SQLite, and PostgreSQL read back into SQLite: the copy and the SQLite source side by side with
// ATTACH, EXCEPT both ways; Access: the copy against mdb-reader's reading of the file, a reader
// apart from libmdb, each value compared in the type mdb-reader gives its column; PostgreSQL: the
// copy against the source's rows loaded by psql \copy into the same database, EXCEPT ALL both
// ways). A copy that differs, or a pair that cannot run for want of what it needs, stops that
// pair's figures: they are not reported, and the benchmark ends with a failure.
//
// Usage: transfer_bench [--rows N] [--pg-rows N] [--access-rows N] [--access-large-rows N] [--cuentas-rows N]
//                       [--rounds N]
//                       [--only check,sqlite,postgres,access,access-large,memory,catalogue,nextday,
//                               nextday-libpq,overlap]
//                       [--dir FOLDER]
//        (nextday-libpq: the next day's import on the libpq engine alone, without SQLite and psqlODBC)
//        transfer_bench --only transfer-once|rerun-once --dir FOLDER [--rows N]   (for a profiler)
//        transfer_bench --only access-once [--access-rows N] [--dir FOLDER]   (for a profiler: the
//               access pair's transfer alone, once, without the pipeline or the check of the copy)
// scripts/bench.sh runs it with the PostgreSQL server started.
#include "bench/common/LargeAccessTable.h"
#include "bench/common/MovimientosTable.h"
#include "connect/CatalogLookups.h"
#include "dbaccess/Engine.h"
#include "dbaccess/odbc/OdbcSession.h"
#include "support/FormObjects.h"
#include "support/QtDialogs.h"
#include "transfer/Command1.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------
// Options and small helpers.

struct Options {
    long rows = 1000000;
    long pgRows = -1;      // -1: the same as rows
    long accessRows = -1;  // -1: the same as rows
    long accessLargeRows = 200000;
    int rounds = 3;
    long cuentasRows = 5000;  // MA_CUENTAS rows of the next-day pairs
    std::set<std::string> only;
    std::string dir;
    bool wants(const std::string& part) const { return only.empty() || only.count(part) > 0; }
};

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Runs a program and returns its standard output; fails when it fails.
std::string run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + p.readAllStandardError().toStdString());
    return p.readAllStandardOutput().toStdString();
}

std::string shell(const std::string& command) {
    return run(QStringLiteral("bash"), {"-c", QString::fromStdString(command)});
}

std::string quotedForShell(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

using benchdata::exec;
using benchdata::makeEmpty;
using benchdata::openFile;

// ---------------------------------------------------------------------------------------------
// The table: ten columns as a wholesaler's movements have them.

const char* kPgSchema =
    "CREATE TABLE movimientos (id integer PRIMARY KEY, codigo varchar(20) NOT NULL, nombre varchar(60), "
    "descripcion varchar(200), importe numeric(15,2), saldo numeric(15,2), fecha timestamp, cantidad integer, "
    "nota varchar(100), ciudad varchar(40))";

void makeSource(const std::string& path, long rows) { benchdata::makeSource(path, rows, benchdata::Texts::Spanish); }

long long sqliteCount(const std::string& path, const std::string& table) {
    sqlite3* db = openFile(path, false);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, ("SELECT count(*) FROM \"" + table + "\"").c_str(), -1, &stmt, nullptr);
    const long long n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return n;
}

// ---------------------------------------------------------------------------------------------
// The check: a copy holds exactly the source's rows. Every column of every row is compared, and
// each row must be there as often as in the source (times `repeats` when the source was copied
// that many times), so a copy that moves values between rows, changes a text for one of the same
// length, shifts a date or loses, adds or repeats a row differs.

struct CheckFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void require(const std::string& what, const std::string& difference) {
    if (!difference.empty()) throw CheckFailed(what + " differs from the source: " + difference);
}

const std::vector<std::string> kColumns = {"ID",    "CODIGO", "NOMBRE",   "DESCRIPCION", "IMPORTE",
                                           "SALDO", "FECHA",  "CANTIDAD", "NOTA",        "CIUDAD"};

std::string sqlLiteral(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The first row `sql` gives, its columns joined by '|' (null as "null"); "" when it gives none.
std::string firstRow(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql.substr(0, 120));
    std::string out;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* t = sqlite3_column_text(stmt, i);
            out += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "null");
        }
    } else if (rc != SQLITE_DONE) {
        const std::string why = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        throw std::runtime_error(why + " in: " + sql.substr(0, 120));
    }
    sqlite3_finalize(stmt);
    return out;
}

// What differs between table `copyTable` of the SQLite file `copy` and `sourceTable` of the SQLite
// file `source`, compared through `list`, the same expressions of each table's columns on both
// sides; "" when nothing does. Each row must be there as often as in the source, times `repeats`.
std::string sqliteValuesDiffer(const std::string& copy, const std::string& copyTable, const std::string& source,
                               const std::string& sourceTable, const std::string& list, long repeats) {
    const std::string inCopy = "SELECT " + list + ", count(*) FROM main.\"" + copyTable + "\" GROUP BY " + list;
    const std::string inSource = "SELECT " + list + ", count(*) * " + std::to_string(repeats) + " FROM fuente.\"" +
                                 sourceTable + "\" GROUP BY " + list;
    sqlite3* db = openFile(copy, false);
    std::string why;
    try {
        exec(db, "ATTACH " + sqlLiteral(source) + " AS fuente");
        if (const std::string row = firstRow(db, inCopy + " EXCEPT " + inSource); !row.empty())
            why = "the copy holds " + row + " (values|times), the source does not";
        else if (const std::string missing = firstRow(db, inSource + " EXCEPT " + inCopy); !missing.empty())
            why = "the source holds " + missing + " (values|times), the copy does not";
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return why;
}

// The same over the columns themselves. Values compare as SQLite compares them (1.5 and '1.5'
// differ). `nullAsEmpty` reads a null as empty text on both sides, for a contender whose CSV
// cannot tell them apart.
std::string sqliteRowsDiffer(const std::string& copy, const std::string& copyTable, const std::string& source,
                             const std::string& sourceTable, const std::vector<std::string>& columns, long repeats = 1,
                             bool nullAsEmpty = false) {
    std::string list;
    for (const std::string& c : columns)
        list += (list.empty() ? "" : ", ") + (nullAsEmpty ? "coalesce(\"" + c + "\", '')" : "\"" + c + "\"");
    return sqliteValuesDiffer(copy, copyTable, source, sourceTable, list, repeats);
}

// Copies SOURCE's MOVIMIENTOS into the empty COPY with SQLite itself: the exact copy the check's
// own test starts from.
void copyWithSqlite(const std::string& source, const std::string& copy) {
    makeEmpty(copy);
    sqlite3* db = openFile(copy, false);
    exec(db, "ATTACH " + sqlLiteral(source) + " AS s; INSERT INTO MOVIMIENTOS SELECT * FROM s.MOVIMIENTOS; DETACH s");
    sqlite3_close(db);
}

// ---------------------------------------------------------------------------------------------
// The window's side: a form whose list selects the given entries, and dialogs that use the real
// progress window but answer every message box at once, keeping what "Finalizado" said.

class BenchList : public support::ListBoxControl {
public:
    void Clear() override { items_.clear(); }
    void AddItem(const QString& text) override { items_.push_back(text); }
    void Refresh() override {}
    std::int16_t ListCount() const override { return static_cast<std::int16_t>(items_.size()); }
    QString List(std::int16_t index) const override { return items_.at(static_cast<std::size_t>(index)); }
    bool Selected(std::int16_t) const override { return true; }  // every entry is selected
    std::int16_t SelCount() const override { return static_cast<std::int16_t>(items_.size()); }
    std::optional<QString> nextSelectedAfter(std::int16_t index) const noexcept override {
        const std::size_t next = static_cast<std::size_t>(index) + 1;
        return index >= 0 && next < items_.size() ? std::optional<QString>(items_[next]) : std::nullopt;
    }

private:
    std::vector<QString> items_;
};

class BenchTextBoxes : public support::TextBoxArray {
public:
    std::int16_t Count() const override { return static_cast<std::int16_t>(tags_.size()); }
    QString Tag(std::int16_t index) const override { return tags_.at(index); }
    QString Text(std::int16_t) const override { return {}; }  // no "Fecha Desde:"

private:
    QStringList tags_{"Serverori",  "Server",      "database",           "usuario",    "password",  "databaseori",
                      "usuarioori", "passwordori", "baseaccesspassword", "baseaccess", "FechaDesde"};
};

class BenchForm : public transfer::TransferForm {
public:
    support::ListBoxControl& List1() override { return list; }
    support::TextBoxArray& txtfields() override { return fields; }
    int ChkIgnora() const override { return ignoreDuplicates; }
    BenchList list;
    BenchTextBoxes fields;
    int ignoreDuplicates = 0;
};

class BenchDialogs : public support::QtDialogs {
public:
    explicit BenchDialogs(bool paint) : paint_(paint) {}
    void runBlocking(const std::function<void()>& work) override { work(); }

    std::vector<QString> finished;  // the details of every "Finalizado"
    std::vector<QString> problems;  // anything else shown: the run went wrong

protected:
    std::int16_t doMessageBox(const QString& text, int, const QString&, const QString& details) override {
        if (text == QStringLiteral("Finalizado"))
            finished.push_back(details);
        else
            problems.push_back(text);
        return support::mb::Ok;
    }
    std::int16_t doErrorDialog(const support::ErrorReport& report) override {
        problems.push_back(report.description);
        return support::mb::Abort;
    }
    void doProgressStart(const QString& caption) override {
        if (paint_) QtDialogs::doProgressStart(caption);
    }
    bool doProgressUpdate(const QString& a, const QString& b, const QString& c) override {
        return paint_ ? QtDialogs::doProgressUpdate(a, b, c) : false;
    }
    void doProgressTotal(long long rows) override {
        if (paint_) QtDialogs::doProgressTotal(rows);
    }
    void doProgressFinish() override {
        if (paint_) QtDialogs::doProgressFinish();
    }
    void doCloseLeftOpen() override {
        if (paint_) QtDialogs::doCloseLeftOpen();
    }

private:
    bool paint_;
};

long accountNumber(const QString& details, const QString& label) {
    const auto m = QRegularExpression(QRegularExpression::escape(label) + QStringLiteral(": (\\d+)")).match(details);
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

struct Endpoint {
    QString server, database, user;
    bool access = false;
    // A psqlODBC destination whose batches find their duplicates by the primary key, as SQL
    // Server's do, instead of ON CONFLICT DO NOTHING.
    bool lookUpDuplicateKeys = false;
};

Endpoint sqliteFile(const std::string& path) { return {QString(), QString::fromStdString(path), QString(), false}; }

struct TransferResult {
    long inserted = 0, duplicates = 0, updated = 0;
    double seconds = 0, cpu = 0;
};

// Processor seconds of the live children of process `parent` (from /proc: user and system time of
// each process whose parent it is).
double liveChildrenCpuSeconds(long parent) {
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double ticks = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream f(entry.path().string() + "/stat");
        std::string line;
        if (!std::getline(f, line)) continue;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        // After the command's closing parenthesis: state, ppid, ... utime (the 12th), stime.
        std::istringstream rest(line.substr(close + 2));
        std::vector<std::string> fields;
        for (std::string field; rest >> field;) fields.push_back(field);
        if (fields.size() < 13 || std::atol(fields[1].c_str()) != parent) continue;
        ticks += std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
    }
    return ticks / tick;
}

// Processor time of this process and of its children: those that have ended (the shells, pgloader,
// psql, mdb-export) and those still running (the Access engine's readers, which a session keeps
// until it closes): what a copy cost whatever else the machine was doing. A server's own work
// (PostgreSQL's) is not in it.
double cpuSeconds() {
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime) +
           liveChildrenCpuSeconds(static_cast<long>(getpid()));
}

// Processor seconds the test server's processes have used so far: the postmaster's own and those of
// its children that ended (which it waited for), and those of its children still running (the
// backends of open connections, the WAL writer, the checkpointer). 0 without a server here.
double serverCpuSeconds() {
    const char* data = std::getenv("EXPORTADOR_TEST_PG_DATA");
    if (!data || !*data) return 0;
    std::ifstream pidFile(std::string(data) + "/postmaster.pid");
    long postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0) return 0;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    // Fields after the command's closing parenthesis: state, ppid, … utime (14), stime, cutime, cstime.
    auto read = [](const std::string& path, long& ppid, std::vector<double>& times) {
        std::ifstream f(path);
        std::string line;
        if (!std::getline(f, line)) return false;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) return false;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        std::vector<std::string> fields;
        while (rest >> field) fields.push_back(field);
        if (fields.size() < 15) return false;
        ppid = std::atol(fields[1].c_str());
        times.clear();
        for (int i = 11; i <= 14; ++i) times.push_back(std::atof(fields[static_cast<std::size_t>(i)].c_str()));
        return true;
    };
    long ppid = 0;
    std::vector<double> times;
    if (!read("/proc/" + std::to_string(postmaster) + "/stat", ppid, times)) return 0;
    double ticks = times[0] + times[1] + times[2] + times[3];
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (read(entry.path().string() + "/stat", ppid, times) && ppid == postmaster) ticks += times[0] + times[1];
    }
    return ticks / tick;
}

// One press of "Importar" over `entries` (table names, repeats allowed), after connecting both
// sides as "Conectar al Servidor" does. Only the press is timed, up to its last commit.
TransferResult transferOnce(const Endpoint& from, const Endpoint& to, const QStringList& entries,
                            transfer::CopyMode mode, bool paint, bool ignoreDuplicates,
                            transfer::SourceReading reading = transfer::SourceReading::AsMeasured) {
    BenchDialogs dialogs(paint);
    TransferResult result;
    {
        support::FormObjects objects(dialogs);
        support::DataLink& source = objects.SourceLink();
        if (from.access) {
            source.Provider = source.Jet40Provider();
            source.Database = from.database;
            source.setAccessMode(true);
            source.ConnectFile();
        } else {
            source.Provider = source.SqlProvider();
            source.Server = from.server;
            source.Database = from.database;
            source.User = from.user;
            source.Connect(0, 3);
        }
        support::DataLink& dest = objects.DestLink();
        dest.Provider = dest.SqlProvider();
        dest.Server = to.server;
        dest.Database = to.database;
        dest.User = to.user;
        dest.Connect(0, 3);
        if (!source.Connected() || !dest.Connected()) throw std::runtime_error("could not connect");
        if (to.lookUpDuplicateKeys) {
            auto* odbc = dynamic_cast<dbaccess::odbc::OdbcSession*>(&dest.Connection().session());
            if (!odbc) throw std::runtime_error("the key lookup is the ODBC engine's");
            odbc->lookUpDuplicateKeys(true);
        }
        BenchForm form;
        form.ignoreDuplicates = ignoreDuplicates ? 1 : 0;
        for (const QString& e : entries) form.list.AddItem(e);

        const double cpuStart = cpuSeconds();
        const auto start = Clock::now();
        transfer::Command1_Click(form, objects, mode, reading);
        dbaccess::commitAllOpenSessions();
        result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        result.cpu = cpuSeconds() - cpuStart;
        dialogs.procedureEnded();
        source.Connection().Close();
        dest.Connection().Close();
    }
    if (!dialogs.problems.empty())
        throw std::runtime_error("the transfer showed: " + dialogs.problems.front().toStdString());
    if (dialogs.finished.size() != static_cast<std::size_t>(entries.size()))
        throw std::runtime_error("not every table reached \"Finalizado\"");
    for (const QString& d : dialogs.finished) {
        result.inserted += accountNumber(d, QStringLiteral("Insertadas"));
        result.duplicates += accountNumber(d, QStringLiteral("Omitidas por clave duplicada"));
        result.updated += accountNumber(d, QStringLiteral("Actualizadas"));
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Series of timings, medians and the report.

struct Series {
    Series(std::string n, long r) : name(std::move(n)), rows(r) {}
    std::string name;
    long rows = 0;
    std::vector<double> wall, cpu;
    std::vector<double> serverCpu;  // the destination server's processor seconds, where measured
    void add(double w, double c) {
        wall.push_back(w);
        cpu.push_back(c);
    }
    void add(const std::pair<double, double>& wallAndCpu) { add(wallAndCpu.first, wallAndCpu.second); }
    static double median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double medianWall() const { return median(wall); }
    double rate() const { return rows / medianWall(); }
};

// Wall and processor seconds of `f`.
template <class F>
std::pair<double, double> timed(F&& f) {
    const double cpuStart = cpuSeconds();
    const auto start = Clock::now();
    f();
    return {std::chrono::duration<double>(Clock::now() - start).count(), cpuSeconds() - cpuStart};
}

template <class F>
double secondsOf(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void printSeries(const std::vector<const Series*>& all) {
    const bool server = std::any_of(all.begin(), all.end(), [](const Series* s) { return !s->serverCpu.empty(); });
    std::printf("| %-58s | %9s | %12s | %-20s | %9s |%s\n", "copy", "median s", "rows/s", "every run, s", "cpu s",
                server ? " server cpu s (every run)  |" : "");
    std::printf("|%s|%s|%s|%s|%s|%s\n", std::string(60, '-').c_str(), std::string(11, '-').c_str(),
                std::string(14, '-').c_str(), std::string(22, '-').c_str(), std::string(11, '-').c_str(),
                server ? (std::string(27, '-') + "|").c_str() : "");
    auto list = [](const std::vector<double>& values) {
        std::string runs;
        for (double w : values) {
            char b[32];
            std::snprintf(b, sizeof b, "%s%.2f", runs.empty() ? "" : " ", w);
            runs += b;
        }
        return runs;
    };
    for (const Series* s : all) {
        std::printf("| %-58s | %9.2f | %12.0f | %-20s | %9.2f |", s->name.c_str(), s->medianWall(), s->rate(),
                    list(s->wall).c_str(), Series::median(s->cpu));
        if (server) std::printf(" %5.2f (%-17s) |", Series::median(s->serverCpu), list(s->serverCpu).c_str());
        std::printf("\n");
    }
    std::fflush(stdout);
}

std::vector<std::string> goals;

// A ratio of rates (a over b) against a floor, remembered for the summary.
void goal(const std::string& what, double value, double floor, const char* unit = "x") {
    char line[256];
    std::snprintf(line, sizeof line, "%-62s %7.2f%s (goal >= %.2f%s): %s", what.c_str(), value, unit, floor, unit,
                  value >= floor ? "met" : "NOT met");
    std::printf("%s\n", line);
    goals.push_back(line);
}
void goalAtMost(const std::string& what, double value, double ceiling, const char* unit) {
    char line[256];
    std::snprintf(line, sizeof line, "%-62s %7.2f%s (goal <= %.2f%s): %s", what.c_str(), value, unit, ceiling, unit,
                  value <= ceiling ? "met" : "NOT met");
    std::printf("%s\n", line);
    goals.push_back(line);
}

// ---------------------------------------------------------------------------------------------
// SQLite -> SQLite.

long copyBare(const std::string& from, const std::string& to) {
    sqlite3* src = openFile(from, false);
    sqlite3* dst = openFile(to, false);
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(src, "SELECT * FROM MOVIMIENTOS", -1, &select, nullptr);
    sqlite3_prepare_v2(dst, "INSERT INTO MOVIMIENTOS VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    exec(dst, "BEGIN");
    long copied = 0;
    const int columns = sqlite3_column_count(select);
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) sqlite3_bind_value(insert, i + 1, sqlite3_column_value(select, i));
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(dst));
        sqlite3_reset(insert);
        ++copied;
    }
    exec(dst, "COMMIT");
    sqlite3_finalize(select);
    sqlite3_finalize(insert);
    sqlite3_close(src);
    sqlite3_close(dst);
    return copied;
}

void checkSame(const std::string& copy, const std::string& source, const std::string& what) {
    require(what, sqliteRowsDiffer(copy, "MOVIMIENTOS", source, "MOVIMIENTOS", kColumns));
}

// The table read back from PostgreSQL into SQLite against the SQLite source it was first copied
// from, whole rows, every value as SQLite stores it.
std::string readBackDiffers(const std::string& copy, const std::string& source) {
    return sqliteRowsDiffer(copy, "MOVIMIENTOS", source, "MOVIMIENTOS", kColumns);
}

void benchSqlite(const Options& o, const std::string& dir) {
    const long rows = o.rows;
    const std::string source = dir + "/origen.sqlite", dest = dir + "/destino.sqlite";
    std::printf("\n## SQLite -> SQLite, %ld rows, %d rounds\n", rows, o.rounds);
    makeSource(source, rows);
    const QStringList table{QStringLiteral("MOVIMIENTOS")};

    Series batched{"transfer, batched, progress window painting", rows};
    Series quiet{"transfer, batched, no progress window", rows};
    Series rowByRow{"transfer, row by row, progress window painting", rows};
    Series rerun{"transfer again, Ignorar Datos Duplicados, all duplicates", rows};
    Series sqliteShell{"sqlite3 shell: ATTACH + INSERT ... SELECT", rows};
    Series bare{"bare libsqlite3 single-row prepared insert loop", rows};

    auto transferInto = [&](Series& s, transfer::CopyMode mode, bool paint) {
        makeEmpty(dest);
        const TransferResult r = transferOnce(sqliteFile(source), sqliteFile(dest), table, mode, paint, false);
        if (r.inserted != rows) throw CheckFailed(s.name + ": " + std::to_string(r.inserted) + " inserted");
        checkSame(dest, source, s.name);
        s.add(r.seconds, r.cpu);
    };
    for (int round = 0; round < o.rounds; ++round) {
        std::printf("round %d of %d (load %s)\n", round + 1, o.rounds, loadAverage().c_str());
        std::fflush(stdout);
        makeEmpty(dest);
        bare.add(timed([&] {
            if (copyBare(source, dest) != rows) throw CheckFailed("bare loop lost rows");
        }));
        checkSame(dest, source, "bare loop");
        makeEmpty(dest);
        sqliteShell.add(timed([&] {
            shell("sqlite3 " + quotedForShell(dest) + " \"ATTACH '" + source +
                  "' AS s; INSERT INTO MOVIMIENTOS SELECT * FROM s.MOVIMIENTOS;\"");
        }));
        checkSame(dest, source, "sqlite3 shell");
        // The copy with its window and the one without swap places every round, so neither always
        // runs on a warmer cache or a fresher heap.
        if (round % 2 == 0) transferInto(quiet, transfer::CopyMode::Batched, false);
        transferInto(rowByRow, transfer::CopyMode::RowByRow, true);
        // The re-run follows the batched copy with its window, over the rows that copy wrote.
        transferInto(batched, transfer::CopyMode::Batched, true);
        const TransferResult again = transferOnce(sqliteFile(source), sqliteFile(dest), table,
                                                  transfer::CopyMode::Batched, true, true);
        if (again.duplicates != rows || again.inserted != 0)
            throw CheckFailed("re-run: " + std::to_string(again.duplicates) + " duplicates");
        checkSame(dest, source, "re-run");
        rerun.add(again.seconds, again.cpu);
        if (round % 2 == 1) transferInto(quiet, transfer::CopyMode::Batched, false);
    }
    printSeries({&batched, &quiet, &rowByRow, &rerun, &sqliteShell, &bare});
    goal("(1) transfer batched / sqlite3 shell", batched.rate() / sqliteShell.rate(), 0.5);
    goal("(1) transfer batched / bare single-row loop", batched.rate() / bare.rate(), 1.2);
    std::printf("    transfer batched / row by row: %.2fx\n", batched.rate() / rowByRow.rate());
    const double windowCost = (batched.medianWall() - quiet.medianWall()) / quiet.medianWall() * 100;
    goalAtMost("(4) progress window's cost (painting vs not)", windowCost, 10, "%");
    goalAtMost("(5) re-run with all duplicates / first run (time)", rerun.medianWall() / batched.medianWall(), 1.0,
               "x");
}

// ---------------------------------------------------------------------------------------------
// SQLite -> PostgreSQL.

std::string psql(const std::string& database, const std::string& sql) {
    return run(QString::fromStdString(env("EXPORTADOR_TEST_PG_BIN") + "/psql"),
               {"-h", "127.0.0.1", "-p", QString::fromStdString(env("EXPORTADOR_TEST_PG_PORT")), "-U", "postgres", "-d",
                QString::fromStdString(database), "-v", "ON_ERROR_STOP=1", "-qAtX", "-c", QString::fromStdString(sql)});
}

void freshDatabase(const std::string& name) {
    psql("postgres", "DROP DATABASE IF EXISTS " + name);
    psql("postgres", "CREATE DATABASE " + name);
}

// The check on PostgreSQL: the source's rows (the CSV the sqlite3 shell wrote of them) loaded by
// psql \copy into the table "origen" of the copy's own database, and the copy's movimientos
// compared with it, each column read in the type the source's rows were loaded as (pgloader
// chooses its own types) and each row as often as it is there.
const char* kPgColumns = "id, codigo, nombre, descripcion, importe, saldo, fecha, cantidad, nota, ciudad";
const char* kPgColumnsAsLoaded =
    "id::integer, codigo::varchar, nombre::varchar, descripcion::varchar, importe::numeric(15,2), "
    "saldo::numeric(15,2), fecha::timestamp, cantidad::integer, nota::varchar, ciudad::varchar";

void loadPgReference(const std::string& database, const std::string& csv) {
    std::string schema = kPgSchema;
    schema.replace(schema.find("movimientos"), std::string("movimientos").size(), "origen");
    psql(database, "DROP TABLE IF EXISTS origen");
    psql(database, schema);
    psql(database, "\\copy origen FROM '" + csv + "' CSV");
}

std::string pgRowsDiffer(const std::string& database) {
    const std::string copy = std::string("SELECT ") + kPgColumnsAsLoaded + " FROM movimientos";
    const std::string source = std::string("SELECT ") + kPgColumns + " FROM origen";
    const std::string extra = psql(database, "SELECT count(*) FROM (" + copy + " EXCEPT ALL " + source + ") d");
    const std::string missing = psql(database, "SELECT count(*) FROM (" + source + " EXCEPT ALL " + copy + ") d");
    if (extra == "0\n" && missing == "0\n") return {};
    return "rows only in the copy: " + extra.substr(0, extra.size() - 1) +
           ", only in the source: " + missing.substr(0, missing.size() - 1) + "; for example\n" +
           psql(database, "(" + copy + " EXCEPT ALL " + source + " LIMIT 1) UNION ALL (" + source + " EXCEPT ALL " +
                              copy + " LIMIT 1)");
}

Endpoint postgresDatabase(const std::string& name) {
    return {QString::fromStdString("Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so;Server=127.0.0.1;Port=" +
                                   env("EXPORTADOR_TEST_PG_PORT")),
            QString::fromStdString(name), QStringLiteral("postgres"), false};
}

// The same database through the program's own PostgreSQL engine on libpq.
Endpoint postgresDatabaseOnLibpq(const std::string& name) {
    return {QString::fromStdString("postgresql://127.0.0.1:" + env("EXPORTADOR_TEST_PG_PORT")),
            QString::fromStdString(name), QStringLiteral("postgres"), false};
}

void benchPostgres(const Options& o, const std::string& dir) {
    if (env("EXPORTADOR_TEST_PG_PORT").empty())
        throw CheckFailed("cannot run: no PostgreSQL server (run through scripts/bench.sh)");
    const long rows = o.pgRows;
    std::printf("\n## SQLite -> PostgreSQL, %ld rows, %d rounds\n", rows, o.rounds);
    const std::string source = dir + "/origen-pg.sqlite", csv = dir + "/origen-pg.csv";
    makeSource(source, rows);
    // The CSV for \copy is written once, outside the timing: \copy is timed only for loading.
    run(QStringLiteral("sqlite3"), {"-csv", QString::fromStdString(source), QString::fromStdString(".output " + csv),
                                    "SELECT * FROM MOVIMIENTOS"});
    Series viaLibpq{"transfer on libpq (COPY), batched, window painting", rows};
    Series viaOdbc{"transfer on psqlODBC, batched, window painting", rows};
    Series loader{"pgloader sqlite:// -> pgsql://", rows};
    Series copy{"psql \\copy (CSV)", rows};
    const char* const databases[] = {"bench_libpq", "bench_odbc", "bench_pgloader", "bench_copy"};
    for (int round = 0; round < o.rounds; ++round) {
        std::printf("round %d of %d (load %s)\n", round + 1, o.rounds, loadAverage().c_str());
        std::fflush(stdout);
        for (const auto& [series, database, endpoint] : {std::tuple{&viaLibpq, "bench_libpq", &postgresDatabaseOnLibpq},
                                                         std::tuple{&viaOdbc, "bench_odbc", &postgresDatabase}}) {
            freshDatabase(database);
            psql(database, kPgSchema);
            const TransferResult r = transferOnce(sqliteFile(source), endpoint(database),
                                                  {QStringLiteral("MOVIMIENTOS")}, transfer::CopyMode::Batched, true,
                                                  false);
            if (r.inserted != rows)
                throw CheckFailed(series->name + " inserted " + std::to_string(r.inserted) + " rows");
            series->add(r.seconds, r.cpu);
        }

        freshDatabase("bench_pgloader");
        loader.add(timed([&] {
            run(QStringLiteral("pgloader"),
                {"--quiet", QString::fromStdString("sqlite://" + source),
                 QString::fromStdString("pgsql://postgres@127.0.0.1:" + env("EXPORTADOR_TEST_PG_PORT") +
                                        "/bench_pgloader")});
        }));
        freshDatabase("bench_copy");
        psql("bench_copy", kPgSchema);
        copy.add(timed([&] { psql("bench_copy", "\\copy movimientos FROM '" + csv + "' CSV"); }));
        for (const char* db : databases) {
            loadPgReference(db, csv);
            require(db, pgRowsDiffer(db));
        }
    }
    // PostgreSQL as a source: the copied table (checked above against the source) read back into
    // SQLite through each road, turn about; each copy must hold the source's rows, whole.
    Series readLibpq{"PostgreSQL -> SQLite, source on libpq", rows};
    Series readOdbc{"PostgreSQL -> SQLite, source on psqlODBC", rows};
    const std::string backLibpq = dir + "/desde-libpq.sqlite", backOdbc = dir + "/desde-odbc.sqlite";
    for (int round = 0; round < o.rounds; ++round) {
        for (const auto& [series, file, endpoint] : {std::tuple{&readLibpq, backLibpq, &postgresDatabaseOnLibpq},
                                                     std::tuple{&readOdbc, backOdbc, &postgresDatabase}}) {
            makeEmpty(file);
            const TransferResult r = transferOnce(endpoint("bench_libpq"), sqliteFile(file),
                                                  {QStringLiteral("movimientos")}, transfer::CopyMode::Batched, true,
                                                  false);
            if (r.inserted != rows)
                throw CheckFailed(series->name + " inserted " + std::to_string(r.inserted) + " rows");
            require(series->name, readBackDiffers(file, source));
            series->add(r.seconds, r.cpu);
        }
    }
    for (const char* db : databases) psql("postgres", std::string("DROP DATABASE ") + db);
    printSeries({&viaLibpq, &viaOdbc, &loader, &copy});
    printSeries({&readLibpq, &readOdbc});
    goal("(2) PostgreSQL source on libpq / on psqlODBC", readLibpq.rate() / readOdbc.rate(), 1.0);
    goal("(2) transfer on libpq / pgloader", viaLibpq.rate() / loader.rate(), 1.5);
    goal("(2) transfer on libpq / psql \\copy", viaLibpq.rate() / copy.rate(), 0.5);
    goal("(2) transfer on psqlODBC / pgloader", viaOdbc.rate() / loader.rate(), 1.5);
}

// ---------------------------------------------------------------------------------------------
// Reading the source while the destination writes a batch, against reading in turn: the batched
// copy with its window painting, each way in turn within every round, into SQLite and into
// PostgreSQL on each road. Every copy is checked whole against its source.

void benchOverlap(const Options& o, const std::string& dir) {
    const std::string source = dir + "/origen-solape.sqlite", dest = dir + "/destino-solape.sqlite";
    const QStringList table{QStringLiteral("MOVIMIENTOS")};
    struct Pair {
        std::string name;
        long rows;
        std::function<Endpoint()> makeEmpty;  // the destination, emptied
        std::function<std::string()> differ;
    };
    std::vector<Pair> pairs;
    pairs.push_back({"SQLite -> SQLite", o.rows,
                     [&] {
                         makeEmpty(dest);
                         return sqliteFile(dest);
                     },
                     [&] { return sqliteRowsDiffer(dest, "MOVIMIENTOS", source, "MOVIMIENTOS", kColumns); }});
    const std::string csv = dir + "/origen-solape.csv";
    const bool withServer = !env("EXPORTADOR_TEST_PG_PORT").empty();
    if (withServer) {
        for (const bool libpq : {true, false}) {
            const std::string db = libpq ? "bench_overlap_libpq" : "bench_overlap_odbc";
            pairs.push_back({libpq ? "SQLite -> PostgreSQL on libpq" : "SQLite -> PostgreSQL on psqlODBC", o.pgRows,
                             [db, libpq] {
                                 freshDatabase(db);
                                 psql(db, kPgSchema);
                                 return libpq ? postgresDatabaseOnLibpq(db) : postgresDatabase(db);
                             },
                             [db, csv] {
                                 loadPgReference(db, csv);
                                 return pgRowsDiffer(db);
                             }});
        }
    } else {
        std::printf("\n## Reading while writing into PostgreSQL: skipped, no server (run through scripts/bench.sh)\n");
    }
    for (const Pair& p : pairs) {
        std::printf("\n## Reading while writing, %s, %ld rows, %d rounds\n", p.name.c_str(), p.rows, o.rounds);
        makeSource(source, p.rows);
        if (withServer)
            run(QStringLiteral("sqlite3"), {"-csv", QString::fromStdString(source),
                                            QString::fromStdString(".output " + csv), "SELECT * FROM MOVIMIENTOS"});
        Series overlapped{"batched, source read while the destination writes", p.rows};
        Series inTurn{"batched, source read in turn with the writes", p.rows};
        auto copyInto = [&](Series& s, transfer::SourceReading reading) {
            const TransferResult r = transferOnce(sqliteFile(source), p.makeEmpty(), table, transfer::CopyMode::Batched,
                                                  true, false, reading);
            if (r.inserted != p.rows) throw CheckFailed(s.name + ": " + std::to_string(r.inserted) + " inserted");
            require(p.name + ", " + s.name, p.differ());
            s.add(r.seconds, r.cpu);
        };
        for (int round = 0; round < o.rounds; ++round) {
            std::printf("round %d of %d (load %s)\n", round + 1, o.rounds, loadAverage().c_str());
            std::fflush(stdout);
            // Each way goes first every other round, so neither always meets a warmer cache.
            const bool overlapFirst = round % 2 == 0;
            copyInto(overlapFirst ? overlapped : inTurn,
                     overlapFirst ? transfer::SourceReading::WhileWriting : transfer::SourceReading::InTurn);
            copyInto(overlapFirst ? inTurn : overlapped,
                     overlapFirst ? transfer::SourceReading::InTurn : transfer::SourceReading::WhileWriting);
        }
        printSeries({&overlapped, &inTurn});
        std::printf("    %s: reading while writing takes %.2fx the time and %.2fx the processor time of reading in "
                    "turn (load %s)\n",
                    p.name.c_str(), overlapped.medianWall() / inTurn.medianWall(),
                    Series::median(overlapped.cpu) / Series::median(inTurn.cpu), loadAverage().c_str());
    }
    if (withServer)
        for (const char* db : {"bench_overlap_libpq", "bench_overlap_odbc"})
            psql("postgres", std::string("DROP DATABASE ") + db);
}

// ---------------------------------------------------------------------------------------------
// The next day's import, beside the first copy in the same round, on SQLite and on PostgreSQL:
// the same table again with "Ignorar Datos Duplicados" (every row a duplicate), the table copied
// the day before plus 5 % new rows (the newest keys, as rows added since) with the option, the
// same with the new rows scattered through the table (every twentieth key), and
// MA_CUENTAS copied again without the option, so that every account is updated in place (the
// destination's accounts are changed first, so the check sees the update).

const char* kCuentasSchema =
    "CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) PRIMARY KEY, NOMBRE VARCHAR(60) NOT NULL, TIPO INTEGER, "
    "SALDO NUMERIC(15,2), ALTA DATETIME)";
const char* kPgCuentasSchema =
    "CREATE TABLE ma_cuentas (codigo varchar(20) PRIMARY KEY, nombre varchar(60) NOT NULL, tipo integer, "
    "saldo numeric(15,2), alta timestamp)";
const std::vector<std::string> kCuentasColumns = {"CODIGO", "NOMBRE", "TIPO", "SALDO", "ALTA"};
const char* kChangeCuentas = "UPDATE MA_CUENTAS SET NOMBRE = 'antes', SALDO = 0";

void addCuentasSource(const std::string& path, long rows) {
    sqlite3* db = openFile(path, false);
    exec(db, "DROP TABLE IF EXISTS MA_CUENTAS");
    exec(db, "CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20), NOMBRE VARCHAR(60), TIPO INTEGER, SALDO NUMERIC(15,2), "
             "ALTA DATETIME)");
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
                 ") INSERT INTO MA_CUENTAS SELECT printf('A%07d', i), 'Cuenta nº ' || i || ' de Peñalolén', i % 7, "
                 "printf('%d.%02d', i % 50000, i % 100), date('2001-01-01', '+' || (i % 7000) || ' days') || "
                 "' 08:00:00' FROM n");
    sqlite3_close(db);
}

struct NextDayTarget {
    std::string name;
    Endpoint dest;
    std::function<void()> makeEmpty;               // both tables, empty
    std::function<void(const std::string&)> exec;  // a statement on the destination
    std::function<std::string()> movimientosDiffer, cuentasDiffer;
    bool onTestServer = false;  // the destination is the test server, whose processor time is measured
};

void benchNextDayOn(const Options& o, const std::string& source, long rows, const NextDayTarget& t) {
    const long kept = rows - rows / 20;
    std::printf("\n## Next day's import, SQLite -> %s: MOVIMIENTOS %ld rows, MA_CUENTAS %ld rows, %d rounds\n",
                t.name.c_str(), rows, o.cuentasRows, o.rounds);
    Series first{"MOVIMIENTOS first copy (empty destination)", rows};
    Series again{"again, Ignorar Datos Duplicados, every row a duplicate", rows};
    Series daily{"next day: 95 % copied before, 5 % new, option ticked", rows};
    Series scattered{"next day: 5 % new scattered through the table, option ticked", rows};
    Series cuentasFirst{"MA_CUENTAS first copy (empty destination)", o.cuentasRows};
    Series cuentasAgain{"MA_CUENTAS again without the option, every row updated", o.cuentasRows};
    const QStringList movimientos{QStringLiteral("MOVIMIENTOS")}, cuentas{QStringLiteral("MA_CUENTAS")};
    auto expect = [](const std::string& what, const TransferResult& r, long inserted, long duplicates, long updated) {
        if (r.inserted != inserted || r.duplicates != duplicates || r.updated != updated)
            throw CheckFailed(what + ": " + std::to_string(r.inserted) + " inserted, " + std::to_string(r.duplicates) +
                              " duplicates, " + std::to_string(r.updated) + " updated");
    };
    // One press of "Importar", the server's processor time counted to `series` where measured.
    auto copy = [&](const QStringList& tables, bool ignoreDuplicates, Series& series) {
        const double serverBefore = t.onTestServer ? serverCpuSeconds() : 0;
        TransferResult r = transferOnce(sqliteFile(source), t.dest, tables, transfer::CopyMode::Batched, true,
                                        ignoreDuplicates);
        if (t.onTestServer) series.serverCpu.push_back(serverCpuSeconds() - serverBefore);
        return r;
    };
    for (int round = 0; round < o.rounds; ++round) {
        std::printf("round %d of %d (load %s)\n", round + 1, o.rounds, loadAverage().c_str());
        std::fflush(stdout);
        t.makeEmpty();
        TransferResult r = copy(movimientos, false, first);
        expect(first.name, r, rows, 0, 0);
        require(first.name, t.movimientosDiffer());
        first.add(r.seconds, r.cpu);
        r = copy(movimientos, true, again);
        expect(again.name, r, 0, rows, 0);
        require(again.name, t.movimientosDiffer());
        again.add(r.seconds, r.cpu);
        t.exec("DELETE FROM MOVIMIENTOS WHERE ID > " + std::to_string(kept));
        r = copy(movimientos, true, daily);
        expect(daily.name, r, rows - kept, kept, 0);
        require(daily.name, t.movimientosDiffer());
        daily.add(r.seconds, r.cpu);
        // Every twentieth row new, so that nearly every batch meets both rows copied and new ones.
        t.exec("DELETE FROM MOVIMIENTOS WHERE ID % 20 = 7");
        const long scatteredNew = rows < 7 ? 0 : (rows - 7) / 20 + 1;
        r = copy(movimientos, true, scattered);
        expect(scattered.name, r, scatteredNew, rows - scatteredNew, 0);
        require(scattered.name, t.movimientosDiffer());
        scattered.add(r.seconds, r.cpu);

        r = copy(cuentas, false, cuentasFirst);
        expect(cuentasFirst.name, r, o.cuentasRows, 0, 0);
        require(cuentasFirst.name, t.cuentasDiffer());
        cuentasFirst.add(r.seconds, r.cpu);
        t.exec(kChangeCuentas);
        r = copy(cuentas, false, cuentasAgain);
        expect(cuentasAgain.name, r, 0, 0, o.cuentasRows);
        require(cuentasAgain.name, t.cuentasDiffer());
        cuentasAgain.add(r.seconds, r.cpu);
    }
    printSeries({&first, &again, &daily, &scattered, &cuentasFirst, &cuentasAgain});
    const std::string on = " (" + t.name + ", time)";
    goalAtMost("(7) every row a duplicate / first copy" + on, again.medianWall() / first.medianWall(), 1.0, "x");
    goalAtMost("(8) next day, 5 % new / first copy" + on, daily.medianWall() / first.medianWall(), 0.6, "x");
    goalAtMost("(8) next day, 5 % new scattered / first copy" + on, scattered.medianWall() / first.medianWall(), 0.6,
               "x");
    goalAtMost("(9) MA_CUENTAS all updated / first copy" + on, cuentasAgain.medianWall() / cuentasFirst.medianWall(),
               2.0, "x");
    std::printf("    processor time: duplicates %.2fx, next day %.2fx, scattered %.2fx, MA_CUENTAS updated %.2fx the "
                "first copy's\n",
                Series::median(again.cpu) / Series::median(first.cpu),
                Series::median(daily.cpu) / Series::median(first.cpu),
                Series::median(scattered.cpu) / Series::median(first.cpu),
                Series::median(cuentasAgain.cpu) / Series::median(cuentasFirst.cpu));
    if (t.onTestServer)
        std::printf("    the server's processor time: duplicates %.2fx, next day %.2fx, scattered %.2fx the first "
                    "copy's\n",
                    Series::median(again.serverCpu) / Series::median(first.serverCpu),
                    Series::median(daily.serverCpu) / Series::median(first.serverCpu),
                    Series::median(scattered.serverCpu) / Series::median(first.serverCpu));
}

void benchNextDay(const Options& o, const std::string& dir, bool libpqOnly) {
    const std::string source = dir + "/origen-dia.sqlite", dest = dir + "/destino-dia.sqlite";
    makeSource(source, o.rows);
    addCuentasSource(source, o.cuentasRows);
    NextDayTarget lite;
    lite.name = "SQLite";
    lite.dest = sqliteFile(dest);
    lite.makeEmpty = [&] {
        makeEmpty(dest);
        sqlite3* db = openFile(dest, false);
        exec(db, kCuentasSchema);
        sqlite3_close(db);
    };
    lite.exec = [&](const std::string& sql) {
        sqlite3* db = openFile(dest, false);
        exec(db, sql);
        sqlite3_close(db);
    };
    lite.movimientosDiffer = [&] { return sqliteRowsDiffer(dest, "MOVIMIENTOS", source, "MOVIMIENTOS", kColumns); };
    lite.cuentasDiffer = [&] { return sqliteRowsDiffer(dest, "MA_CUENTAS", source, "MA_CUENTAS", kCuentasColumns); };
    if (!libpqOnly) benchNextDayOn(o, source, o.rows, lite);

    if (env("EXPORTADOR_TEST_PG_PORT").empty()) {
        std::printf("\n## Next day's import on PostgreSQL: skipped, no server (run through scripts/bench.sh)\n");
        return;
    }
    const std::string pgSource = dir + "/origen-dia-pg.sqlite", csv = dir + "/origen-dia-pg.csv",
                      cuentasCsv = dir + "/cuentas-dia-pg.csv";
    makeSource(pgSource, o.pgRows);
    addCuentasSource(pgSource, o.cuentasRows);
    run(QStringLiteral("sqlite3"), {"-csv", QString::fromStdString(pgSource), QString::fromStdString(".output " + csv),
                                    "SELECT * FROM MOVIMIENTOS"});
    run(QStringLiteral("sqlite3"), {"-csv", QString::fromStdString(pgSource),
                                    QString::fromStdString(".output " + cuentasCsv), "SELECT * FROM MA_CUENTAS"});
    const std::string db = "bench_nextday";
    // Through psqlODBC, through psqlODBC finding the duplicates by key as on SQL Server, then
    // through the libpq engine (its batches skip duplicates through a temporary table).
    enum class Road { Odbc, OdbcKeyLookup, Libpq };
    for (const Road road : {Road::Odbc, Road::OdbcKeyLookup, Road::Libpq}) {
        if (libpqOnly && road != Road::Libpq) continue;
        const bool onLibpq = road == Road::Libpq;
        NextDayTarget pg;
        pg.name = onLibpq              ? "PostgreSQL on libpq"
                  : road == Road::Odbc ? "PostgreSQL on psqlODBC"
                                       : "PostgreSQL on psqlODBC, duplicates looked up by key (SQL Server's way)";
        pg.dest = onLibpq ? postgresDatabaseOnLibpq(db) : postgresDatabase(db);
        pg.dest.lookUpDuplicateKeys = road == Road::OdbcKeyLookup;
        pg.makeEmpty = [&] {
            freshDatabase(db);
            psql(db, kPgSchema);
            psql(db, kPgCuentasSchema);
            loadPgReference(db, csv);
            std::string reference = kPgCuentasSchema;
            reference.replace(reference.find("ma_cuentas"), std::string("ma_cuentas").size(), "cuentas_origen");
            psql(db, reference);
            psql(db, "\\copy cuentas_origen FROM '" + cuentasCsv + "' CSV");
        };
        pg.exec = [&](const std::string& sql) { psql(db, sql); };
        pg.onTestServer = true;
        pg.movimientosDiffer = [&] { return pgRowsDiffer(db); };
        pg.cuentasDiffer = [&] {
            const std::string copy = "SELECT codigo, nombre, tipo, saldo, alta FROM ma_cuentas";
            const std::string origin = "SELECT codigo, nombre, tipo, saldo, alta FROM cuentas_origen";
            const std::string differ = psql(db, "SELECT (SELECT count(*) FROM (" + copy + " EXCEPT ALL " + origin +
                                                    ") a) + (SELECT count(*) FROM (" + origin + " EXCEPT ALL " + copy +
                                                    ") b)");
            return differ == "0\n" ? std::string() : "MA_CUENTAS rows differing: " + differ;
        };
        benchNextDayOn(o, pgSource, o.pgRows, pg);
        psql("postgres", "DROP DATABASE " + db);
    }
}

// ---------------------------------------------------------------------------------------------
// Access -> SQLite.

// An SQLite file holding an empty table of that name and those columns, untyped unless given a type
// for all of them.
void makeAccessTable(const std::string& path, const std::string& table, const std::vector<std::string>& columns,
                     const std::string& type = "") {
    std::remove(path.c_str());
    sqlite3* db = openFile(path, true);
    std::string sql = "CREATE TABLE \"" + table + "\" (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", \"" : "\"") + columns[i] + "\"" + (type.empty() ? "" : " " + type);
    exec(db, sql + ")");
    sqlite3_close(db);
}

// The check's file of the Access table's rows, as mdbtools' exporter reads them (a reader apart
// from the program's), written as SQL with nulls kept.
void makeAccessReference(const std::string& file, const std::string& table, const std::vector<std::string>& columns,
                         const std::string& reference) {
    makeAccessTable(reference, table, columns);
    shell("LC_ALL=C mdb-export -I sqlite " + quotedForShell(file) + " " + quotedForShell(table) + " | sqlite3 " +
          quotedForShell(reference));
    if (sqliteCount(reference, table) <= 0) throw std::runtime_error("mdb-export gave no rows of " + table);
}

// The check's reference for an Access copy: the table as mdb-reader reads it (node, in
// MDB_READER_DIR), a reader written apart from libmdb and from the program, in a SQLite file, with
// mdb-reader's type of each column; the copy is compared with it value by value in that type.
struct AccessReference {
    std::vector<std::string> columns, types;
};

// Why mdb-reader cannot run here; "" when it can.
std::string mdbReaderMissing() {
    const std::string dir = env("MDB_READER_DIR");
    if (dir.empty()) return "MDB_READER_DIR is not set (scripts/bench.sh installs mdb-reader and sets it)";
    if (!QFile::exists(QString::fromStdString(dir + "/node_modules/mdb-reader/package.json")))
        return "mdb-reader is not installed in " + dir;
    if (std::system("command -v node >/dev/null 2>&1") != 0) return "node is not installed";
    return {};
}

// Writes `table` of the Access file `file`, as mdb-reader reads it, into a new SQLite file
// `reference` (columns without a type, so every value keeps the kind mdb-reader gave it).
AccessReference makeMdbReaderReference(const std::string& file, const std::string& table,
                                       const std::string& reference) {
    if (const std::string why = mdbReaderMissing(); !why.empty())
        throw CheckFailed("no reference for " + file + ": " + why);
    const std::string command = "cd " + quotedForShell(env("MDB_READER_DIR")) + " && node " +
                                quotedForShell(MDB_READER_TABLE) + " " + quotedForShell(file) + " " +
                                quotedForShell(table);
    FILE* out = popen(command.c_str(), "r");
    if (!out) throw std::runtime_error("cannot run mdb-reader");
    AccessReference ref;
    std::remove(reference.c_str());
    sqlite3* db = openFile(reference, true);
    sqlite3_stmt* insert = nullptr;
    long rows = 0;
    std::string line;
    char buffer[65536];
    auto oneLine = [&](const std::string& text) {
        const QJsonArray values = QJsonDocument::fromJson(QByteArray::fromStdString(text)).array();
        if (ref.columns.empty()) {
            std::string create = "CREATE TABLE \"" + table + "\" (", marks;
            for (const QJsonValue& c : values) {
                ref.columns.push_back(c.toArray().at(0).toString().toStdString());
                ref.types.push_back(c.toArray().at(1).toString().toStdString());
                create += (marks.empty() ? "\"" : ", \"") + ref.columns.back() + "\"";
                marks += marks.empty() ? "?" : ", ?";
            }
            exec(db, create + ")");
            exec(db, "BEGIN");
            sqlite3_prepare_v2(db, ("INSERT INTO \"" + table + "\" VALUES (" + marks + ")").c_str(), -1, &insert,
                               nullptr);
            return;
        }
        if (values.size() != static_cast<qsizetype>(ref.columns.size()))
            throw CheckFailed("mdb-reader gave a row of " + std::to_string(values.size()) + " values");
        for (int i = 0; i < values.size(); ++i) {
            const QJsonValue v = values.at(i);
            if (v.isNull()) {
                sqlite3_bind_null(insert, i + 1);
            } else if (v.isBool()) {
                sqlite3_bind_int(insert, i + 1, v.toBool() ? 1 : 0);
            } else if (v.isDouble()) {
                sqlite3_bind_double(insert, i + 1, v.toDouble());
            } else if (v.isObject()) {
                const QByteArray bytes = QByteArray::fromHex(
                    v.toObject().value(QStringLiteral("hex")).toString().toLatin1());
                sqlite3_bind_blob(insert, i + 1, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            } else {
                const std::string text = v.toString().toStdString();
                sqlite3_bind_text(insert, i + 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(insert);
        ++rows;
    };
    try {
        while (std::fgets(buffer, sizeof buffer, out)) {
            line += buffer;
            if (line.back() != '\n') continue;
            line.pop_back();
            oneLine(line);
            line.clear();
        }
    } catch (...) {
        pclose(out);
        sqlite3_finalize(insert);
        sqlite3_close(db);
        throw;
    }
    const int status = pclose(out);
    sqlite3_finalize(insert);
    if (!ref.columns.empty()) exec(db, "COMMIT");
    sqlite3_close(db);
    if (status != 0 || ref.columns.empty() || rows == 0)
        throw CheckFailed("mdb-reader cannot read " + table + " of " + file + " (its message is above)");
    return ref;
}

// One column as the check compares it, by mdb-reader's type of the column: numbers as numbers
// (a currency amount written as 3.5 or '3.5000' is the same), dates to the millisecond (a date at
// midnight written without its time is the same), yes/no as 1 or 0, binary as hex, texts as they
// are (but for the mark of an undecodable byte). A null stays null, and a value that is not of the column's type (an empty text for a number
// or a date) stays apart from every value that is. `nullAsEmpty` reads an empty text as a null on
// both sides, for a contender whose CSV cannot tell them apart.
std::string accessValueAs(const std::string& column, const std::string& type, bool nullAsEmpty) {
    const std::string c = "\"" + column + "\"";
    const bool text = type == "text" || type == "memo";
    // A byte that code page 1252 leaves undefined is decoded by no reader: mdb-reader puts U+FFFD
    // in its place, libmdb's readers '?'. Both substitute; the two marks compare as one.
    if (text) return "replace(" + (nullAsEmpty ? "coalesce(" + c + ", '')" : c) + ", char(65533), '?')";
    const std::string v = nullAsEmpty ? "nullif(" + c + ", '')" : c;
    static const std::set<std::string> numbers = {"byte",  "integer", "long",     "bigint",
                                                  "float", "double",  "currency", "numeric"};
    if (numbers.count(type))
        return "CASE WHEN " + v + " IS NULL THEN NULL WHEN typeof(" + v + ") IN ('integer', 'real') THEN CAST(" + v +
               " AS REAL) WHEN trim(" + v + ") GLOB '*[0-9]*' AND NOT trim(" + v +
               ") GLOB '*[^0-9.eE+-]*' THEN CAST(trim(" + v + ") AS REAL) ELSE 'not a number: ' || " + v + " END";
    if (type == "datetime" || type == "datetimeextended")
        return "CASE WHEN " + v + " IS NULL THEN NULL ELSE coalesce(strftime('%Y-%m-%d %H:%M:%f', " + v +
               "), 'not a date: ' || " + v + ") END";
    if (type == "boolean")
        return "CASE WHEN " + v + " IS NULL THEN NULL WHEN " + v +
               " IN (1, -1, '1', '-1', 'true', 'True') THEN 1 WHEN " + v +
               " IN (0, '0', 'false', 'False') THEN 0 ELSE 'not a yes/no: ' || " + v + " END";
    if (type == "binary" || type == "ole") return "CASE WHEN " + v + " IS NULL THEN NULL ELSE hex(" + v + ") END";
    return v;
}

// What differs between the copy's `table` and mdb-reader's reading of it, each row there as often
// as in the reference times `repeats`; "" when nothing does.
std::string accessRowsDiffer(const std::string& copy, const std::string& table, const std::string& reference,
                             const AccessReference& ref, long repeats, bool nullAsEmpty = false) {
    std::string list;
    for (std::size_t i = 0; i < ref.columns.size(); ++i)
        list += (i ? ", " : "") + accessValueAs(ref.columns[i], ref.types[i], nullAsEmpty);
    return sqliteValuesDiffer(copy, table, reference, table, list, repeats);
}

// An Access table's column names and row count, read once through the engine; with `kinds`, also
// the type of each column's value in the first row.
long accessColumnsAndRows(const std::string& file, const std::string& table, std::vector<std::string>& columns,
                          std::vector<dbaccess::ValueType>* kinds = nullptr) {
    long rows = 0;
    dbaccess::ConnectSettings settings;
    settings.provider = std::string(dbaccess::kJet40Provider);
    settings.database = file;
    settings.accessMode = true;
    dbaccess::Connection c;
    c.Open(settings);
    dbaccess::Recordset rs;
    rs.Open(table, c, dbaccess::adOpenForwardOnly, dbaccess::adLockReadOnly, -1);
    for (std::int16_t i = 0; i < rs.fields().Count(); ++i) columns.push_back(rs.fields().Item(i).Name());
    if (kinds && !rs.EOF())
        for (std::int16_t i = 0; i < rs.fields().Count(); ++i) kinds->push_back(rs.fields().Item(i).value().type());
    for (; !rs.EOF(); rs.MoveNext()) ++rows;
    rs.Close();
    c.Close();
    return rows;
}

void benchAccess(const Options& o, const std::string& dir) {
    const std::string file = std::string(ACCESS_FIXTURES_DIR) + "/testIndexCodesV1997.mdb";
    const std::string table = "Table1";
    if (!QFile::exists(QString::fromStdString(file))) throw CheckFailed("cannot run: " + file + " not found");
    const std::string dest = dir + "/access-destino.sqlite", reference = dir + "/access-origen.sqlite";
    const AccessReference ref = makeMdbReaderReference(file, table, reference);
    const std::vector<std::string>& columns = ref.columns;
    const long perPass = static_cast<long>(sqliteCount(reference, table));
    const long repeats = std::min<long>((o.accessRows + perPass - 1) / perPass, 32767);  // the list's 16-bit count
    const long rows = repeats * perPass;
    std::printf("\n## Access -> SQLite, %s %s (%ld rows) copied %ld times = %ld rows, %d rounds\n", file.c_str(),
                table.c_str(), perPass, repeats, rows, o.rounds);
    auto makeDest = [&] { makeAccessTable(dest, table, columns); };
    QStringList entries;
    for (long i = 0; i < repeats; ++i) entries << QString::fromStdString(table);
    Series viaTransfer{"transfer, batched, progress window painting", rows};
    Series pipeline{"mdb-export | sqlite3 .import --csv", rows};
    for (int round = 0; round < o.rounds; ++round) {
        std::printf("round %d of %d (load %s)\n", round + 1, o.rounds, loadAverage().c_str());
        std::fflush(stdout);
        makeDest();
        pipeline.add(timed([&] {
            shell("for i in $(seq " + std::to_string(repeats) + "); do LC_ALL=C mdb-export -H " + quotedForShell(file) +
                  " " + table + "; done | sqlite3 " + quotedForShell(dest) + " \".import --csv /dev/stdin " + table +
                  "\"");
        }));
        // mdb-export's CSV writes a null as an empty field, and .import reads it back as empty text.
        require("the mdb-export pipeline", accessRowsDiffer(dest, table, reference, ref, repeats, true));
        makeDest();
        Endpoint from{QString(), QString::fromStdString(file), QString(), true};
        const TransferResult r = transferOnce(from, sqliteFile(dest), entries, transfer::CopyMode::Batched, true,
                                              false);
        if (r.inserted != rows) throw CheckFailed("the Access transfer inserted " + std::to_string(r.inserted));
        require("the Access transfer", accessRowsDiffer(dest, table, reference, ref, repeats));
        viaTransfer.add(r.seconds, r.cpu);
    }
    printSeries({&viaTransfer, &pipeline});
    goal("(3) transfer / mdb-export pipeline", viaTransfer.rate() / pipeline.rate(), 2.0);
}

// ---------------------------------------------------------------------------------------------
// Access -> SQLite on one large table: a real Access file's table grown to --access-large-rows
// rows by appending data pages that repeat its row records (bench/common/LargeAccessTable.h), so
// that the copy reads one table of many pages, as an operator's would, instead of one small table
// many times. The made file is verified before anything is timed: mdb-export and mdb-reader must
// each read exactly the rows it was made to hold, row p being the original's row p mod R.

// That mdb-export reads `rows` rows of the made file's table into `madeReference`, row p equal to
// row p mod R of what it reads from the original (`originalReference`, R rows).
std::string exportedRowsDiffer(const std::string& madeReference, const std::string& originalReference,
                               const std::string& table, const std::vector<std::string>& columns, long rows,
                               long originalRows) {
    if (const long long n = sqliteCount(originalReference, table); n != originalRows)
        return "mdb-export reads " + std::to_string(n) + " rows of the original, not " + std::to_string(originalRows);
    if (const long long n = sqliteCount(madeReference, table); n != rows)
        return "mdb-export reads " + std::to_string(n) + " rows of the made file, not " + std::to_string(rows);
    std::string same;
    for (const std::string& c : columns)
        same += (same.empty() ? "" : " AND ") + std::string("m.\"") + c + "\" IS o.\"" + c + "\"";
    sqlite3* db = openFile(madeReference, false);
    std::string differing;
    try {
        exec(db, "ATTACH " + sqlLiteral(originalReference) + " AS original");
        differing = firstRow(db, "SELECT count(*) FROM main.\"" + table + "\" m LEFT JOIN original.\"" + table +
                                     "\" o ON o.rowid = (m.rowid - 1) % " + std::to_string(originalRows) +
                                     " + 1 WHERE NOT (" + same + ")");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return differing == "0" ? std::string() : "mdb-export reads " + differing + " rows of the made file wrong";
}

// The same through mdb-reader (node, in MDB_READER_DIR), value by value in the cross-check's plain
// forms: the made file's table holds `rows` rows, row p's cells equal to row p mod R's of the original.
std::string mdbReaderRowsDiffer(const std::string& made, const std::string& original, const std::string& table,
                                long rows, long originalRows) {
    const std::string readerDir = env("MDB_READER_DIR");
    if (readerDir.empty() || std::system("command -v node >/dev/null 2>&1") != 0)
        return "cannot verify the made file: MDB_READER_DIR (where `npm install mdb-reader` ran) or node is missing";
    // False when mdb-reader refuses the file (it says why on its standard error).
    auto dump = [&](const std::string& file, const std::function<void(long, const std::string&, std::string)>& cell) {
        const std::string command = "cd " + quotedForShell(readerDir) + " && TZ=UTC node " +
                                    quotedForShell(MDB_READER_DUMP) + " " + quotedForShell(file);
        FILE* out = popen(command.c_str(), "r");
        if (!out) throw std::runtime_error("cannot run mdb-reader");
        std::string line;
        char buffer[65536];
        while (std::fgets(buffer, sizeof buffer, out)) {
            line += buffer;
            if (line.empty() || line.back() != '\n') continue;
            line.pop_back();
            // table \t row \t column \t value
            const std::size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
            if (c != std::string::npos && line.compare(0, a, table) == 0 && a == table.size())
                cell(std::atol(line.c_str() + a + 1), line.substr(b + 1, c - b - 1), line.substr(c + 1));
            line.clear();
        }
        return pclose(out) == 0;
    };
    std::vector<std::map<std::string, std::string>> originalRowsRead;
    if (!dump(original, [&](long row, const std::string& column, std::string value) {
            if (row >= static_cast<long>(originalRowsRead.size()))
                originalRowsRead.resize(static_cast<std::size_t>(row) + 1);
            originalRowsRead[static_cast<std::size_t>(row)][column] = std::move(value);
        }))
        return "mdb-reader cannot read the original";
    if (static_cast<long>(originalRowsRead.size()) != originalRows)
        return "mdb-reader reads " + std::to_string(originalRowsRead.size()) + " rows of the original, not " +
               std::to_string(originalRows);
    const std::size_t perRow = originalRowsRead.front().size();
    long cells = 0, wrong = 0, lastRow = -1;
    std::string firstWrong;
    if (!dump(made, [&](long row, const std::string& column, std::string value) {
            ++cells;
            lastRow = std::max(lastRow, row);
            const auto& expected = originalRowsRead[static_cast<std::size_t>(row % originalRows)];
            const auto found = expected.find(column);
            if (found == expected.end() || found->second != value) {
                if (wrong++ == 0) firstWrong = "row " + std::to_string(row) + ", " + column + " = " + value;
            }
        }))
        return "mdb-reader refuses the made file";
    if (lastRow + 1 != rows || cells != rows * static_cast<long>(perRow))
        return "mdb-reader reads " + std::to_string(lastRow + 1) + " rows (" + std::to_string(cells) +
               " values) of the made file, not " + std::to_string(rows);
    return wrong == 0
               ? std::string()
               : "mdb-reader reads " + std::to_string(wrong) + " values of the made file wrong, first " + firstWrong;
}

void benchAccessLarge(const Options& o, const std::string& dir) {
    const std::string original = std::string(ACCESS_FIXTURES_DIR) + "/testV1997.mdb";
    const std::string table = "Table1";
    if (!QFile::exists(QString::fromStdString(original))) throw CheckFailed("cannot run: " + original + " not found");
    const std::string made = dir + "/access-grande.mdb";
    const auto makeStart = Clock::now();
    const benchdata::GrownAccessTable grown = benchdata::growAccessTable(original, table, o.accessLargeRows, made);
    const double makeSeconds = std::chrono::duration<double>(Clock::now() - makeStart).count();
    std::printf("\n## Access -> SQLite, one large table: %s %s (%ld rows) grown to %ld rows by %ld appended %d-byte "
                "data pages (%.1f MB, made in %.2f s), %d rounds\n",
                original.c_str(), table.c_str(), grown.originalRows, grown.rows, grown.dataPages, grown.pageSize,
                static_cast<double>(std::filesystem::file_size(made)) / 1e6, makeSeconds, o.rounds);
    std::fflush(stdout);

    // The made file, verified by both readers apart from the program's before anything is timed;
    // mdb-reader's reading of it is the copy's reference.
    std::vector<std::string> columns;
    accessColumnsAndRows(original, table, columns);
    const std::string reference = dir + "/access-grande-origen.sqlite",
                      originalReference = dir + "/access-grande-original.sqlite",
                      exported = dir + "/access-grande-exportado.sqlite";
    makeAccessReference(original, table, columns, originalReference);
    makeAccessReference(made, table, columns, exported);
    require("the made file, read by mdb-export",
            exportedRowsDiffer(exported, originalReference, table, columns, grown.rows, grown.originalRows));
    require("the made file, read by mdb-reader",
            mdbReaderRowsDiffer(made, original, table, grown.rows, grown.originalRows));
    const AccessReference ref = makeMdbReaderReference(made, table, reference);
    std::printf("made file verified: mdb-export and mdb-reader each read its %ld rows as made\n", grown.rows);

    const std::string dest = dir + "/access-grande-destino.sqlite";
    auto makeDest = [&] { makeAccessTable(dest, table, columns); };
    Series viaTransfer{"transfer, batched, progress window painting", grown.rows};
    Series pipeline{"mdb-export | sqlite3 .import --csv", grown.rows};
    for (int round = 0; round < o.rounds; ++round) {
        std::printf("round %d of %d (load %s)\n", round + 1, o.rounds, loadAverage().c_str());
        std::fflush(stdout);
        // The pipeline's dates written as the check's reference writes them, and its numbers read
        // back as numbers (text stays text): what an operator would set to get the same values.
        makeAccessTable(dest, table, columns, "NUMERIC");
        pipeline.add(timed([&] {
            shell("LC_ALL=C mdb-export -H -T '%Y-%m-%d %H:%M:%S' " + quotedForShell(made) + " " + table +
                  " | sqlite3 " + quotedForShell(dest) + " \".import --csv /dev/stdin " + table + "\"");
        }));
        require("the mdb-export pipeline", accessRowsDiffer(dest, table, reference, ref, 1, true));
        makeDest();
        Endpoint from{QString(), QString::fromStdString(made), QString(), true};
        const TransferResult r = transferOnce(from, sqliteFile(dest), {QString::fromStdString(table)},
                                              transfer::CopyMode::Batched, true, false);
        if (r.inserted != grown.rows) throw CheckFailed("the Access transfer inserted " + std::to_string(r.inserted));
        require("the Access transfer", accessRowsDiffer(dest, table, reference, ref, 1));
        viaTransfer.add(r.seconds, r.cpu);
    }
    printSeries({&viaTransfer, &pipeline});
    goal("(3) transfer / mdb-export pipeline, one large Access table", viaTransfer.rate() / pipeline.rate(), 2.0);
}

// ---------------------------------------------------------------------------------------------
// Peak memory: the transfer alone in a child process.

// The child's side: copies SOURCE's MOVIMIENTOS into DEST (made empty here), batched, with the
// progress window painting, as the program would.
int childCopy(const std::string& source, const std::string& dest) {
    makeEmpty(dest);
    const TransferResult r = transferOnce(sqliteFile(source), sqliteFile(dest), {QStringLiteral("MOVIMIENTOS")},
                                          transfer::CopyMode::Batched, true, false);
    if (r.inserted != sqliteCount(source, "MOVIMIENTOS")) throw CheckFailed("the child's copy inserted too few rows");
    checkSame(dest, source, "the child's copy");
    return 0;
}

long childPeakKilobytes(const std::string& source, const std::string& dest) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        execl("/proc/self/exe", "transfer_bench", "--child-copy", source.c_str(), dest.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw CheckFailed("the child copy failed (its own message is above)");
    return usage.ru_maxrss;
}

void benchMemory(const Options& o, const std::string& dir) {
    std::printf("\n## Peak resident memory of the transfer (child process, batched, window painting)\n");
    const long small = 10000;
    const std::string smallSource = dir + "/mem-small.sqlite", largeSource = dir + "/mem-large.sqlite";
    makeSource(smallSource, small);
    makeSource(largeSource, o.rows);
    std::vector<long> smallPeaks, largePeaks;
    for (int round = 0; round < o.rounds; ++round) {
        smallPeaks.push_back(childPeakKilobytes(smallSource, dir + "/mem-dest.sqlite"));
        largePeaks.push_back(childPeakKilobytes(largeSource, dir + "/mem-dest.sqlite"));
    }
    const long s = *std::max_element(smallPeaks.begin(), smallPeaks.end());
    const long l = *std::max_element(largePeaks.begin(), largePeaks.end());
    std::printf("| %-30s | %12s |\n|%s|%s|\n", "rows copied", "peak RSS MiB", std::string(32, '-').c_str(),
                std::string(14, '-').c_str());
    std::printf("| %-30ld | %12.1f |\n| %-30ld | %12.1f |\n", small, s / 1024.0, o.rows, l / 1024.0);
    goalAtMost("(6) peak RSS growth from 10,000 rows to " + std::to_string(o.rows), (l - s) / 1024.0, 30, " MiB");
    std::remove(largeSource.c_str());
}

// ---------------------------------------------------------------------------------------------
// ExisteTabla against a catalogue of 10,000 tables.

void timeExisteTabla(const Endpoint& where, const char* label) {
    BenchDialogs dialogs(false);
    support::FormObjects objects(dialogs);
    support::DataLink& dest = objects.DestLink();
    dest.Provider = dest.SqlProvider();
    dest.Server = where.server;
    dest.Database = where.database;
    dest.User = where.user;
    dest.Connect(0, 3);
    std::vector<double> found, missing;
    for (int i = 0; i < 21; ++i) {
        bool a = false, b = true;
        found.push_back(secondsOf([&] { a = connecting::ExisteTabla(dest, QStringLiteral("MOVIMIENTOS")); }) * 1000);
        missing.push_back(secondsOf([&] { b = connecting::ExisteTabla(dest, QStringLiteral("NO_EXISTE")); }) * 1000);
        if (!a || b) throw std::runtime_error("ExisteTabla answered wrongly");
    }
    std::printf("| %-40s | %10.2f | %10.2f |\n", label, Series::median(found), Series::median(missing));
    goalAtMost(std::string("(6) ExisteTabla per call, ") + label + ", slower of found and not found",
               std::max(Series::median(found), Series::median(missing)), 5, " ms");
    dest.Connection().Close();
}

void benchCatalogue(const std::string& dir) {
    std::printf("\n## ExisteTabla against 10,000 tables (median of 21 calls, ms)\n");
    std::printf("| %-40s | %10s | %10s |\n|%s|%s|%s|\n", "destination", "found", "not found",
                std::string(42, '-').c_str(), std::string(12, '-').c_str(), std::string(12, '-').c_str());
    const std::string path = dir + "/catalogo.sqlite";
    std::remove(path.c_str());
    sqlite3* db = openFile(path, true);
    exec(db, "BEGIN");
    for (int i = 1; i <= 10000; ++i) exec(db, "CREATE TABLE T" + std::to_string(i) + " (ID INTEGER, NOMBRE TEXT)");
    exec(db, benchdata::kMovimientosSchema);  // the table looked for comes last
    exec(db, "COMMIT");
    sqlite3_close(db);
    timeExisteTabla(sqliteFile(path), "SQLite file");
    if (!env("EXPORTADOR_TEST_PG_PORT").empty()) {
        freshDatabase("bench_catalogue");
        // A thousand tables a transaction: one transaction creating all of them runs out of locks.
        for (int from = 1; from <= 10000; from += 1000)
            psql("bench_catalogue", "DO $$ BEGIN FOR i IN " + std::to_string(from) + ".." + std::to_string(from + 999) +
                                        " LOOP EXECUTE format('CREATE TABLE t%s (id integer, nombre text)', i); "
                                        "END LOOP; END $$");
        psql("bench_catalogue", kPgSchema);
        timeExisteTabla(postgresDatabase("bench_catalogue"), "PostgreSQL through psqlODBC");
        timeExisteTabla(postgresDatabaseOnLibpq("bench_catalogue"), "PostgreSQL on libpq");
        psql("postgres", "DROP DATABASE bench_catalogue");
    }
}

// For a profiler: one batched copy (transfer-once) or one run over the copied table with
// "Ignorar Datos Duplicados" (rerun-once, after transfer-once in the same --dir). The source is made
// only when the folder has none, so a second profiled run sees only the copy.
void profileOnce(const Options& o, const std::string& dir, bool rerun) {
    const std::string source = dir + "/origen.sqlite", dest = dir + "/destino.sqlite";
    if (!QFile::exists(QString::fromStdString(source))) makeSource(source, o.rows);
    if (!rerun) makeEmpty(dest);
    const TransferResult r = transferOnce(sqliteFile(source), sqliteFile(dest), {QStringLiteral("MOVIMIENTOS")},
                                          transfer::CopyMode::Batched, true, rerun);
    std::printf("%s: %.2f s wall, %.2f s cpu, %ld inserted, %ld duplicates\n", rerun ? "rerun-once" : "transfer-once",
                r.seconds, r.cpu, r.inserted, r.duplicates);
}

// For a profiler: the access pair's transfer alone, once, into a fresh destination: the many
// small tables' per-table work with nothing else in the process's samples or system calls.
void profileAccessOnce(const Options& o, const std::string& dir) {
    const std::string file = std::string(ACCESS_FIXTURES_DIR) + "/testIndexCodesV1997.mdb";
    const std::string table = "Table1";
    std::vector<std::string> columns;
    const long perPass = accessColumnsAndRows(file, table, columns);
    const long repeats = std::min<long>((o.accessRows + perPass - 1) / perPass, 32767);  // the list's 16-bit count
    const std::string dest = dir + "/access-destino.sqlite";
    makeAccessTable(dest, table, columns);
    QStringList entries;
    for (long i = 0; i < repeats; ++i) entries << QString::fromStdString(table);
    Endpoint from{QString(), QString::fromStdString(file), QString(), true};
    const TransferResult r = transferOnce(from, sqliteFile(dest), entries, transfer::CopyMode::Batched, true, false);
    std::printf("access-once: %ld tables, %.2f s wall, %.2f s cpu, %ld inserted\n", repeats, r.seconds, r.cpu,
                r.inserted);
}

// ---------------------------------------------------------------------------------------------
// The check refuses wrong copies: an exact copy of a small source passes, and a copy spoiled in
// any one of these ways fails, on SQLite, on PostgreSQL (when the server is there) and for the
// Access table. Run before the figures, so that no figure rests on a check that cannot fail.

struct Spoiling {
    const char* what;
    std::string sqlite, postgres;  // the same spoiling in each engine's SQL
};

std::vector<Spoiling> spoilings() {
    const std::string swapNombre =
        "CREATE TEMP TABLE x AS SELECT id, nombre FROM movimientos WHERE id IN (10, 11); "
        "UPDATE movimientos SET nombre = (SELECT nombre FROM x WHERE x.id = 21 - movimientos.id) WHERE id IN (10, 11)";
    const std::string swapRows = "UPDATE movimientos SET id = -(21 - id) WHERE id IN (10, 11); "
                                 "UPDATE movimientos SET id = -id WHERE id < 0";
    const std::string sameLength = "UPDATE movimientos SET codigo = 'X' || substr(codigo, 2) WHERE id = 500";
    const std::string missing = "DELETE FROM movimientos WHERE id = 123";
    const std::string extra = "INSERT INTO movimientos SELECT 0, codigo, nombre, descripcion, importe, saldo, fecha, "
                              "cantidad, nota, ciudad FROM movimientos WHERE id = 5";
    const std::string cent = "UPDATE movimientos SET importe = importe + 0.01 WHERE id = 42";
    const std::string emptyNote = "UPDATE movimientos SET nota = '' WHERE id = 3";
    return {
        {"one column's values swapped between two rows", swapNombre, swapNombre},
        {"two rows' values swapped under their keys", swapRows, swapRows},
        {"a text changed, its length kept", sameLength, sameLength},
        {"a date (not the latest) a day later", "UPDATE movimientos SET fecha = datetime(fecha, '+1 day') WHERE id = 7",
         "UPDATE movimientos SET fecha = fecha + interval '1 day' WHERE id = 7"},
        {"a date's time dropped", "UPDATE movimientos SET fecha = date(fecha) WHERE id = 8",
         "UPDATE movimientos SET fecha = date_trunc('day', fecha) WHERE id = 8"},
        {"a row missing", missing, missing},
        {"a row too many", extra, extra},
        {"an amount a cent off", cent, cent},
        {"a null written as empty text", emptyNote, emptyNote},
    };
}

// Prints one line of the check's own test and counts what went wrong.
void expectCheck(const std::string& where, const std::string& what, const std::string& difference, bool spoiled,
                 int& wrong) {
    const bool caught = !difference.empty();
    const bool right = caught == spoiled;
    if (!right) ++wrong;
    std::printf("| %-10s | %-48s | %-9s | %s\n", where.c_str(), what.c_str(), caught ? "differs" : "same",
                right ? "as it must" : "WRONG");
    std::fflush(stdout);
}

// A part of the check that cannot run is a wrong verdict, not a part left out: a check that was
// never tried proves nothing.
void cannotCheck(const std::string& where, const std::string& why, int& wrong) {
    ++wrong;
    std::printf("| %-10s | %-48s | %-9s | %s\n", where.c_str(), ("cannot run: " + why).c_str(), "-", "WRONG");
    std::fflush(stdout);
}

void checkTheCheck(const std::string& dir) {
    std::printf("\n## The check against copies spoiled on purpose\n| %-10s | %-48s | %-9s | %s\n", "copy", "spoiled by",
                "check", "verdict");
    int wrong = 0;
    const std::string source = dir + "/check-origen.sqlite", copy = dir + "/check-copia.sqlite";
    makeSource(source, 1000);
    // The SQLite copies and the table read back from PostgreSQL, each through its own comparison.
    const std::pair<const char*, std::function<std::string()>> sqliteChecks[] = {
        {"SQLite", [&] { return sqliteRowsDiffer(copy, "MOVIMIENTOS", source, "MOVIMIENTOS", kColumns); }},
        {"PG->SQLite", [&] { return readBackDiffers(copy, source); }},
    };
    for (const auto& [where, differ] : sqliteChecks) {
        copyWithSqlite(source, copy);
        expectCheck(where, "nothing (an exact copy)", differ(), false, wrong);
        for (const Spoiling& s : spoilings()) {
            copyWithSqlite(source, copy);
            sqlite3* db = openFile(copy, false);
            exec(db, s.sqlite);
            sqlite3_close(db);
            expectCheck(where, s.what, differ(), true, wrong);
        }
    }

    if (env("EXPORTADOR_TEST_PG_PORT").empty()) {
        cannotCheck("PostgreSQL", "no server (run through scripts/bench.sh)", wrong);
    } else {
        const std::string csv = dir + "/check-origen.csv";
        run(QStringLiteral("sqlite3"), {"-csv", QString::fromStdString(source),
                                        QString::fromStdString(".output " + csv), "SELECT * FROM MOVIMIENTOS"});
        freshDatabase("bench_check");
        psql("bench_check", kPgSchema);
        loadPgReference("bench_check", csv);
        auto exactCopy = [&] {
            psql("bench_check", "TRUNCATE movimientos");
            psql("bench_check", "\\copy movimientos FROM '" + csv + "' CSV");
        };
        exactCopy();
        expectCheck("PostgreSQL", "nothing (an exact copy)", pgRowsDiffer("bench_check"), false, wrong);
        for (const Spoiling& s : spoilings()) {
            exactCopy();
            psql("bench_check", s.postgres);
            expectCheck("PostgreSQL", s.what, pgRowsDiffer("bench_check"), true, wrong);
        }
        psql("postgres", "DROP DATABASE bench_check");
    }

    // Access: copies compared with mdb-reader's reading of the file, by its types. A table of texts
    // copied twice over, as the access pair copies it many times, and a table of every common type.
    const std::string fixtures = ACCESS_FIXTURES_DIR;
    if (const std::string why = mdbReaderMissing(); !why.empty()) {
        cannotCheck("Access", why, wrong);
    } else if (!QFile::exists(QString::fromStdString(fixtures + "/testIndexCodesV1997.mdb")) ||
               !QFile::exists(QString::fromStdString(fixtures + "/testV1997.mdb"))) {
        cannotCheck("Access", "the Access test files are not in " + fixtures, wrong);
    } else {
        const std::string reference = dir + "/check-access-origen.sqlite", twice = dir + "/check-access-copia.sqlite";
        const AccessReference texts = makeMdbReaderReference(fixtures + "/testIndexCodesV1997.mdb", "Table1",
                                                             reference);
        auto copyTwice = [&](const std::string& spoiling, bool nullAsEmpty = false) {
            makeAccessTable(twice, "Table1", texts.columns);
            sqlite3* db = openFile(twice, false);
            exec(db, "ATTACH " + sqlLiteral(reference) +
                         " AS r; INSERT INTO Table1 SELECT * FROM r.Table1; "
                         "INSERT INTO Table1 SELECT * FROM r.Table1; DETACH r");
            if (!spoiling.empty()) exec(db, spoiling);
            sqlite3_close(db);
            return accessRowsDiffer(twice, "Table1", reference, texts, 2, nullAsEmpty);
        };
        const std::string one = "(SELECT min(rowid) FROM Table1 WHERE name = ";
        expectCheck("Access", "nothing (an exact copy, twice)", copyTwice(""), false, wrong);
        expectCheck("Access", "one copy of a row given another's value",
                    copyTwice("UPDATE Table1 SET data = 'AA3AA' WHERE rowid = " + one + "'row50')"), true, wrong);
        expectCheck("Access", "one copy of a row missing",
                    copyTwice("DELETE FROM Table1 WHERE rowid = " + one + "'row7')"), true, wrong);
        expectCheck("Access", "a row a third time, another once",
                    copyTwice("UPDATE Table1 SET name = 'row51', data = 'AA3AA' WHERE rowid = " + one + "'row50')"),
                    true, wrong);
        expectCheck("Access", "a null written as empty text",
                    copyTwice("UPDATE Table1 SET data = '' WHERE rowid = " + one + "'row600')"), true, wrong);
        expectCheck("Access CSV", "nothing (nulls as empty texts)",
                    copyTwice("UPDATE Table1 SET data = coalesce(data, '')", true), false, wrong);
        expectCheck("Access CSV", "a text changed, its length kept",
                    copyTwice("UPDATE Table1 SET data = 'X' || substr(data, 2) WHERE rowid = " + one + "'row9')", true),
                    true, wrong);

        // Every common type: the copy written as the transfer writes it (a date at midnight without
        // its time, a currency amount as its decimal text, yes as -1) must pass; each spoiling fail.
        const std::string typedRef = dir + "/check-access-tipos.sqlite",
                          typedCopy = dir + "/check-access-tipos-copia.sqlite";
        const AccessReference types = makeMdbReaderReference(fixtures + "/testV1997.mdb", "Table1", typedRef);
        auto copyTyped = [&](const std::string& spoiling) {
            makeAccessTable(typedCopy, "Table1", types.columns);
            sqlite3* db = openFile(typedCopy, false);
            exec(db, "ATTACH " + sqlLiteral(typedRef) + " AS r; INSERT INTO Table1 SELECT * FROM r.Table1; DETACH r");
            if (!spoiling.empty()) exec(db, spoiling);
            sqlite3_close(db);
            return accessRowsDiffer(typedCopy, "Table1", typedRef, types, 1);
        };
        const std::string second = " WHERE A = 'abcdefg'";
        expectCheck("Access", "nothing (an exact copy of every type)", copyTyped(""), false, wrong);
        expectCheck("Access", "nothing (the same values in other forms)",
                    copyTyped(
                        "UPDATE Table1 SET G = date(G), H = CAST(H AS REAL), I = CASE I WHEN 1 THEN -1 ELSE 0 END, "
                        "F = CAST(F AS TEXT)"),
                    false, wrong);
        expectCheck("Access", "a date a second later",
                    copyTyped("UPDATE Table1 SET G = datetime(G, '+1 second')" + second), true, wrong);
        expectCheck("Access", "a currency amount a cent off", copyTyped("UPDATE Table1 SET H = H + 0.01" + second),
                    true, wrong);
        expectCheck("Access", "a yes written as no", copyTyped("UPDATE Table1 SET I = 0" + second), true, wrong);
        expectCheck("Access", "a number written as empty text", copyTyped("UPDATE Table1 SET D = '' WHERE D = 0"), true,
                    wrong);
        expectCheck("Access", "a date written as empty text", copyTyped("UPDATE Table1 SET G = ''" + second), true,
                    wrong);
        expectCheck("Access", "a double's last digit changed", copyTyped("UPDATE Table1 SET F = 444.556" + second),
                    true, wrong);
    }
    if (wrong > 0) throw CheckFailed("the check gave " + std::to_string(wrong) + " wrong verdicts");
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--rows")
            o.rows = std::atol(next().c_str());
        else if (a == "--pg-rows")
            o.pgRows = std::atol(next().c_str());
        else if (a == "--access-rows")
            o.accessRows = std::atol(next().c_str());
        else if (a == "--access-large-rows")
            o.accessLargeRows = std::atol(next().c_str());
        else if (a == "--rounds")
            o.rounds = std::atoi(next().c_str());
        else if (a == "--cuentas-rows")
            o.cuentasRows = std::atol(next().c_str());
        else if (a == "--dir")
            o.dir = next();
        else if (a == "--only") {
            for (const QString& part : QString::fromStdString(next()).split(QLatin1Char(','), Qt::SkipEmptyParts))
                o.only.insert(part.trimmed().toStdString());
        } else
            throw std::runtime_error("unknown argument " + a);
    }
    if (o.rows < 2 || o.rounds < 1) throw std::runtime_error("--rows must be at least 2 and --rounds at least 1");
    if (o.pgRows < 0) o.pgRows = o.rows;
    if (o.accessRows < 0) o.accessRows = o.rows;
    return o;
}

// The offscreen platform says, at every show, what it cannot do for a window (raise it, size hints);
// true and of no interest here, and it would bury the figures.
QtMessageHandler qtDefaultHandler = nullptr;

void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("This plugin does not support")) ||
        message.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        return;
    if (qtDefaultHandler) qtDefaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    qtDefaultHandler = qInstallMessageHandler(quietOffscreenNotes);
    // The progress window is real but never on a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        if (argc == 4 && std::string(argv[1]) == "--child-copy") return childCopy(argv[2], argv[3]);
        const Options o = parse(argc, argv);
        QTemporaryDir tmp;
        const std::string dir = o.dir.empty() ? tmp.path().toStdString() : o.dir;
        std::printf("transfer_bench: %ld rows (PostgreSQL %ld, Access %ld), %d rounds, load average at start %s, %ld "
                    "cores\n",
                    o.rows, o.pgRows, o.accessRows, o.rounds, loadAverage().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
        if (o.only.count("transfer-once")) profileOnce(o, dir, false);
        if (o.only.count("rerun-once")) profileOnce(o, dir, true);
        if (o.only.count("access-once")) profileAccessOnce(o, dir);
        if (o.only.count("transfer-once") || o.only.count("rerun-once") || o.only.count("access-once")) return 0;
        // A check that fails stops its pair's figures; the other pairs still run.
        std::vector<std::string> failed;
        auto pair = [&](const char* name, const std::function<void()>& bench) {
            if (!o.wants(name)) return;
            try {
                bench();
            } catch (const CheckFailed& e) {
                std::printf("\n%s: NO FIGURES, the check failed: %s\n", name, e.what());
                std::fflush(stdout);
                failed.push_back(name);
            }
        };
        pair("check", [&] { checkTheCheck(dir); });
        pair("sqlite", [&] { benchSqlite(o, dir); });
        pair("postgres", [&] { benchPostgres(o, dir); });
        pair("access", [&] { benchAccess(o, dir); });
        pair("access-large", [&] { benchAccessLarge(o, dir); });
        pair("memory", [&] { benchMemory(o, dir); });
        pair("catalogue", [&] { benchCatalogue(dir); });
        pair("nextday", [&] { benchNextDay(o, dir, false); });
        if (o.only.count("nextday-libpq")) pair("nextday-libpq", [&] { benchNextDay(o, dir, true); });
        pair("overlap", [&] { benchOverlap(o, dir); });
        std::printf("\n## Goals (load average at end %s)\n", loadAverage().c_str());
        for (const std::string& g : goals) std::printf("%s\n", g.c_str());
        if (!failed.empty()) {
            std::fprintf(stderr, "benchmark failed: the check failed for %zu pair(s)\n", failed.size());
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
