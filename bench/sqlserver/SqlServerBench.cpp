// How fast "Importar" copies into a server that speaks SQL Server's protocol, measured through the
// code the window runs (support::FormObjects, transfer::Command1_Click with a stand-in form, the
// real progress window offscreen, message boxes answered at once), beside freebcp, FreeTDS's bulk
// loader, loading the same rows. It is a program of its own, beside bench/transfer, because it
// needs a server that only scripts/babelfish-test-server.sh starts (Babelfish: PostgreSQL with
// extensions answering TDS and T-SQL, not SQL Server; its figures say where the time goes on this
// road, not what a SQL Server would take).
//
//   check    the check below, shown to refuse copies spoiled on purpose (run first by default).
//   copy     SQLite -> the server: the first copy (empty destination), the same table again with
//            "Ignorar Datos Duplicados" (every row a duplicate), the next day (the 5 % newest rows
//            new, and 5 % scattered), and MA_CUENTAS copied again without the option (every
//            account updated in place); beside two contenders, each doing the first copy straight
//            into the table and each re-run as an operator with a bulk loader would, into a
//            staging table and moved by one INSERT ... WHERE NOT EXISTS (or UPDATE ... FROM and
//            INSERT for MA_CUENTAS):
//   freebcp    FreeTDS's bulk loader (the SQL Server road's own tool);
//   psql-copy  psql \copy into the same tables on the server's PostgreSQL port: not SQL Server's
//              road, but the floor of what this server takes to store the rows.
//   overlap  the batched copy reading the source while the destination writes a batch, against
//            reading in turn.
//
// Contenders take turns within each round (each going first every other round) and medians are
// reported, with the load average and the server's processor seconds. Every copy is checked
// against its source, whole rows: every column of every row, each row as often as the source holds
// it, read by an independent reader (psql on the server's own PostgreSQL port, the source's rows
// loaded there by psql \copy, EXCEPT ALL both ways). A copy that differs stops that pair's figures,
// and the program ends with a failure.
//
// Environment (scripts/bench.sh sets it after starting the server): EXPORTADOR_TEST_MSSQL
// ("127.0.0.1,PORT"), EXPORTADOR_TEST_MSSQL_USER and _PASSWORD, EXPORTADOR_TEST_BABELFISH_BIN,
// EXPORTADOR_TEST_BABELFISH_PG_PORT (the same server's PostgreSQL port) and
// EXPORTADOR_TEST_BABELFISH_DATA (its data folder, for its processor time). The password reaches
// freebcp on its standard input ("-P -") and psql in its environment, never on a command line.
//
// Usage: sqlserver_bench [--rows N] [--cuentas-rows N] [--rounds N] [--only check,copy,freebcp,psql-copy,overlap]
//                        [--dir FOLDER]
// (copy: the transfer beside freebcp and psql-copy; name one of those two with it to have only that one)
#include "bench/common/MovimientosTable.h"
#include "dbaccess/Engine.h"
#include "dbaccess/odbc/OdbcEngine.h"
#include "dbaccess/odbc/OdbcLink.h"
#include "support/FormObjects.h"
#include "support/QtDialogs.h"
#include "transfer/Command1.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    long rows = 50000;
    long cuentasRows = 2000;
    int rounds = 3;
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

struct CheckFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void require(const std::string& what, const std::string& difference) {
    if (!difference.empty()) throw CheckFailed(what + " differs from the source: " + difference);
}

// Runs a program with `input` on its standard input and `extra` added to its environment; returns
// its standard output, and fails with its standard error when it fails. Nothing secret goes into
// `arguments`.
std::string run(const QString& program, const QStringList& arguments, const std::string& input = "",
                const std::vector<std::pair<QString, QString>>& extra = {}) {
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : extra) environment.insert(name, value);
    p.setProcessEnvironment(environment);
    p.start(program, arguments);
    if (!p.waitForStarted(-1)) throw std::runtime_error(program.toStdString() + " did not start");
    if (!input.empty()) p.write(input.data(), static_cast<qint64>(input.size()));
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + p.readAllStandardError().toStdString() +
                                 p.readAllStandardOutput().left(2000).toStdString());
    return p.readAllStandardOutput().toStdString();
}

// ---------------------------------------------------------------------------------------------
// Processor time: this process's and its children's (freebcp, sqlite3, psql), and the server's.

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
        std::istringstream rest(line.substr(close + 2));
        std::vector<std::string> fields;
        for (std::string field; rest >> field;) fields.push_back(field);
        if (fields.size() < 13 || std::atol(fields[1].c_str()) != parent) continue;
        ticks += std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
    }
    return ticks / tick;
}

double cpuSeconds() {
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime) +
           liveChildrenCpuSeconds(static_cast<long>(getpid()));
}

// Processor seconds the server's processes have used so far: the postmaster's own and its ended
// children's, and those of its children still running (the backends of open connections, the WAL
// writer, the checkpointer). 0 when its data folder is not named.
double serverCpuSeconds() {
    const std::string data = env("EXPORTADOR_TEST_BABELFISH_DATA");
    if (data.empty()) return 0;
    std::ifstream pidFile(data + "/postmaster.pid");
    long postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0) return 0;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    auto read = [](const std::string& path, long& ppid, std::vector<double>& times) {
        std::ifstream f(path);
        std::string line;
        if (!std::getline(f, line)) return false;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) return false;
        std::istringstream rest(line.substr(close + 2));
        std::vector<std::string> fields;
        for (std::string field; rest >> field;) fields.push_back(field);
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

// ---------------------------------------------------------------------------------------------
// Series of timings, medians and the report.

struct Series {
    Series(std::string n, long r) : name(std::move(n)), rows(r) {}
    std::string name;
    long rows = 0;
    std::vector<double> wall, cpu, serverCpu;
    static double median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double medianWall() const { return median(wall); }
    double rate() const { return rows / medianWall(); }
};

// Wall, processor and server processor seconds of `f`, added to `s`.
template <class F>
void timed(Series& s, F&& f) {
    const double cpuStart = cpuSeconds(), serverStart = serverCpuSeconds();
    const auto start = Clock::now();
    f();
    s.wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    s.cpu.push_back(cpuSeconds() - cpuStart);
    s.serverCpu.push_back(serverCpuSeconds() - serverStart);
}

void printSeries(const std::vector<const Series*>& all) {
    std::printf("| %-62s | %8s | %9s | %-20s | %6s | %-24s |\n", "copy", "median s", "rows/s", "every run, s", "cpu s",
                "server cpu s (every run)");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(64, '-').c_str(), std::string(10, '-').c_str(),
                std::string(11, '-').c_str(), std::string(22, '-').c_str(), std::string(8, '-').c_str(),
                std::string(26, '-').c_str());
    auto list = [](const std::vector<double>& values) {
        std::string runs;
        for (double w : values) {
            char b[32];
            std::snprintf(b, sizeof b, "%s%.2f", runs.empty() ? "" : " ", w);
            runs += b;
        }
        return runs;
    };
    for (const Series* s : all)
        std::printf("| %-62s | %8.2f | %9.0f | %-20s | %6.2f | %5.2f (%-16s) |\n", s->name.c_str(), s->medianWall(),
                    s->rate(), list(s->wall).c_str(), Series::median(s->cpu), Series::median(s->serverCpu),
                    list(s->serverCpu).c_str());
    std::fflush(stdout);
}

void ratio(const std::string& what, const Series& a, const Series& b) {
    std::printf("    %-70s %6.2fx the time, %5.2fx the processor time, %5.2fx the server's (load %s)\n", what.c_str(),
                a.medianWall() / b.medianWall(), Series::median(a.cpu) / Series::median(b.cpu),
                Series::median(a.serverCpu) / std::max(1e-9, Series::median(b.serverCpu)), loadAverage().c_str());
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// The server: T-SQL through the ODBC layer's plain connection (outside the window's code), the
// same data read by psql on the server's PostgreSQL port, and freebcp.

const std::string kDatabase = "exportador_bench";
// Where Babelfish keeps the tables of a T-SQL database's dbo schema (migration mode multi-db).
const std::string kSchema = kDatabase + "_dbo";
// The source's rows as psql loads them, in the server's PostgreSQL database, beside the copy.
const std::string kReferenceSchema = "exportador_bench_origen";

dbaccess::ConnectSettings serverSettings(const std::string& database) {
    dbaccess::ConnectSettings settings;
    settings.provider = std::string(dbaccess::kSqlProvider);
    settings.server = env("EXPORTADOR_TEST_MSSQL");
    settings.database = database;
    settings.user = env("EXPORTADOR_TEST_MSSQL_USER");
    settings.password = env("EXPORTADOR_TEST_MSSQL_PASSWORD");
    return settings;
}

// Runs one T-SQL batch on `database`.
void tsql(const std::string& database, const std::string& sql) {
    const dbaccess::ConnectSettings settings = serverSettings(database);
    dbaccess::odbc::Link link(dbaccess::odbc::connectionAttributes(settings), settings.password);
    link.execute(sql);
}

// Runs a psql script (statements and \copy lines) on the server's PostgreSQL database as the same
// login; returns psql's unaligned output.
std::string psql(const std::string& script) {
    const std::string bin = env("EXPORTADOR_TEST_BABELFISH_BIN");
    return run(QString::fromStdString(bin + "/psql"),
               {"-h", "127.0.0.1", "-p", QString::fromStdString(env("EXPORTADOR_TEST_BABELFISH_PG_PORT")), "-U",
                QString::fromStdString(env("EXPORTADOR_TEST_MSSQL_USER")), "-d", "babelfish", "-v", "ON_ERROR_STOP=1",
                "-qAtX", "-f", "-"},
               script,
               {{"PGPASSWORD", QString::fromStdString(env("EXPORTADOR_TEST_MSSQL_PASSWORD"))},
                {"LD_LIBRARY_PATH", QString::fromStdString(bin + "/../lib")}});
}

// freebcp loading the tab-separated `file` into `table` of the benchmark's database; returns the
// rows it says it copied. TDS 7.4 and UTF-8 as the program's own FreeTDS connection asks; the
// password goes on its standard input ("-P -" reads it from there, FreeTDS 1.3's getpassarg).
long freebcp(const std::string& table, const std::string& file) {
    std::string server = env("EXPORTADOR_TEST_MSSQL");
    std::replace(server.begin(), server.end(), ',', ':');  // FreeTDS's host:port
    const std::string out = run(QStringLiteral("freebcp"),
                                {QString::fromStdString("dbo." + table), "in", QString::fromStdString(file), "-c", "-S",
                                 QString::fromStdString(server), "-D", QString::fromStdString(kDatabase), "-U",
                                 QString::fromStdString(env("EXPORTADOR_TEST_MSSQL_USER")), "-P", "-", "-C", "UTF-8"},
                                env("EXPORTADOR_TEST_MSSQL_PASSWORD") + "\n", {{"TDSVER", "7.4"}});
    const auto m = QRegularExpression(QStringLiteral("(\\d+) rows copied")).match(QString::fromStdString(out));
    if (!m.hasMatch()) throw std::runtime_error("freebcp said: " + out.substr(0, 500));
    return m.captured(1).toLong();
}

// ---------------------------------------------------------------------------------------------
// The tables, in T-SQL as an administrator would make them, and in PostgreSQL's words for the
// source's rows beside them.

const char* kMovimientosTsql =
    "CREATE TABLE MOVIMIENTOS (ID int NOT NULL PRIMARY KEY, CODIGO varchar(20) NOT NULL, NOMBRE varchar(60), "
    "DESCRIPCION varchar(200), IMPORTE numeric(15,2), SALDO numeric(15,2), FECHA datetime, CANTIDAD int, "
    "NOTA varchar(100), CIUDAD varchar(40))";
const char* kCuentasTsql = "CREATE TABLE MA_CUENTAS (CODIGO varchar(20) NOT NULL PRIMARY KEY, NOMBRE varchar(60) "
                           "NOT NULL, TIPO int, SALDO numeric(15,2), ALTA datetime)";
const char* kMovimientosPg =
    "CREATE TABLE movimientos (id integer PRIMARY KEY, codigo varchar(20) NOT NULL, nombre varchar(60), "
    "descripcion varchar(200), importe numeric(15,2), saldo numeric(15,2), fecha timestamp, cantidad integer, "
    "nota varchar(100), ciudad varchar(40))";
const char* kCuentasPg = "CREATE TABLE ma_cuentas (codigo varchar(20) PRIMARY KEY, nombre varchar(60) NOT NULL, tipo "
                         "integer, saldo numeric(15,2), alta timestamp)";

// Each table's columns read in one type on both sides, so that the copy and the source's rows
// compare value by value (Babelfish's own varchar and datetime types cast to PostgreSQL's).
const char* kMovimientosColumns =
    "id::integer, codigo::text, nombre::text, descripcion::text, importe::numeric(15,2), saldo::numeric(15,2), "
    "fecha::timestamp, cantidad::integer, nota::text, ciudad::text";
const char* kCuentasColumns = "codigo::text, nombre::text, tipo::integer, saldo::numeric(15,2), alta::timestamp";

// What differs between the copy (`table` of the benchmark's database) and the source's rows: every
// column of every row, each row as often as the source holds it; "" when nothing does.
std::string rowsDiffer(const std::string& table, const char* columns) {
    const std::string copy = std::string("SELECT ") + columns + " FROM " + kSchema + "." + table;
    const std::string source = std::string("SELECT ") + columns + " FROM " + kReferenceSchema + "." + table;
    const std::string counts = psql("SELECT (SELECT count(*) FROM (" + copy + " EXCEPT ALL " + source +
                                    ") a) || ' ' || (SELECT count(*) FROM (" + source + " EXCEPT ALL " + copy + ") b)");
    if (counts == "0 0\n") return {};
    return "rows only in the copy, only in the source: " + counts.substr(0, counts.size() - 1) + "; for example\n" +
           psql("(" + copy + " EXCEPT ALL " + source + " LIMIT 1) UNION ALL (" + source + " EXCEPT ALL " + copy +
                " LIMIT 1)");
}

// The source's tables written out: CSV for psql's \copy, tab-separated for freebcp (a null as an
// empty field, which freebcp's character mode reads as null; the source holds no empty text).
void exportTable(const std::string& source, const std::string& table, const std::string& csv, const std::string& tsv) {
    run(QStringLiteral("sqlite3"), {"-csv", QString::fromStdString(source), QString::fromStdString(".output " + csv),
                                    QString::fromStdString("SELECT * FROM " + table)});
    run(QStringLiteral("sqlite3"),
        {"-separator", "\t", QString::fromStdString(source), QString::fromStdString(".output " + tsv),
         QString::fromStdString("SELECT * FROM " + table)});
}

// A fresh database on the server with both tables empty and their staging twins for freebcp's
// re-runs, and the source's rows beside them for the check.
void makeDatabase(const std::string& movimientosCsv, const std::string& cuentasCsv) {
    tsql("master", "IF DB_ID(N'" + kDatabase + "') IS NOT NULL DROP DATABASE [" + kDatabase + "]");
    tsql("master", "CREATE DATABASE [" + kDatabase + "]");
    tsql(kDatabase, kMovimientosTsql);
    tsql(kDatabase, kCuentasTsql);
    std::string staging = kMovimientosTsql;
    staging.replace(staging.find("MOVIMIENTOS"), 11, "MOVIMIENTOS_CARGA");
    tsql(kDatabase, staging);
    staging = kCuentasTsql;
    staging.replace(staging.find("MA_CUENTAS"), 10, "MA_CUENTAS_CARGA");
    tsql(kDatabase, staging);
    psql("DROP SCHEMA IF EXISTS " + kReferenceSchema + " CASCADE;\nCREATE SCHEMA " + kReferenceSchema +
         ";\nSET search_path = " + kReferenceSchema + ";\n" + kMovimientosPg + ";\n" + kCuentasPg +
         ";\n\\copy movimientos FROM '" + movimientosCsv + "' CSV\n\\copy ma_cuentas FROM '" + cuentasCsv + "' CSV\n");
}

void dropDatabase() {
    tsql("master", "IF DB_ID(N'" + kDatabase + "') IS NOT NULL DROP DATABASE [" + kDatabase + "]");
    psql("DROP SCHEMA IF EXISTS " + kReferenceSchema + " CASCADE");
}

void addCuentasSource(const std::string& path, long rows) {
    sqlite3* db = benchdata::openFile(path, false);
    benchdata::exec(db, "DROP TABLE IF EXISTS MA_CUENTAS");
    benchdata::exec(db, "CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20), NOMBRE VARCHAR(60), TIPO INTEGER, SALDO "
                        "NUMERIC(15,2), ALTA DATETIME)");
    benchdata::exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(rows) +
                            ") INSERT INTO MA_CUENTAS SELECT printf('A%07d', i), 'Cuenta nº ' || i || ' de "
                            "Peñalolén', i % 7, printf('%d.%02d', i % 50000, i % 100), date('2001-01-01', '+' || (i "
                            "% 7000) || ' days') || ' 08:00:00' FROM n");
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
    bool Selected(std::int16_t) const override { return true; }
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
};

long accountNumber(const QString& details, const QString& label) {
    const auto m = QRegularExpression(QRegularExpression::escape(label) + QStringLiteral(": (\\d+)")).match(details);
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

struct TransferResult {
    long inserted = 0, duplicates = 0, updated = 0;
};

// One press of "Importar" from the SQLite file `source` into the benchmark's database over
// `table`, after connecting both sides as "Conectar al Servidor" does; only the press is timed, up
// to its last commit, into `series`.
TransferResult transferOnce(const std::string& source, const QString& table, bool ignoreDuplicates,
                            transfer::SourceReading reading, Series& series) {
    BenchDialogs dialogs;
    TransferResult result;
    {
        support::FormObjects objects(dialogs);
        support::DataLink& from = objects.SourceLink();
        from.Provider = from.SqlProvider();
        from.Database = QString::fromStdString(source);
        from.Connect(0, 3);
        support::DataLink& to = objects.DestLink();
        to.Provider = to.SqlProvider();
        to.Server = QString::fromStdString(env("EXPORTADOR_TEST_MSSQL"));
        to.Database = QString::fromStdString(kDatabase);
        to.User = QString::fromStdString(env("EXPORTADOR_TEST_MSSQL_USER"));
        to.Password = QString::fromStdString(env("EXPORTADOR_TEST_MSSQL_PASSWORD"));
        to.Connect(0, 3);
        if (!from.Connected() || !to.Connected()) throw std::runtime_error("could not connect");
        BenchForm form;
        form.ignoreDuplicates = ignoreDuplicates ? 1 : 0;
        form.list.AddItem(table);
        timed(series, [&] {
            transfer::Command1_Click(form, objects, transfer::CopyMode::Batched, reading);
            dbaccess::commitAllOpenSessions();
        });
        dialogs.procedureEnded();
        from.Connection().Close();
        to.Connection().Close();
    }
    if (!dialogs.problems.empty())
        throw std::runtime_error("the transfer showed: " + dialogs.problems.front().toStdString());
    if (dialogs.finished.size() != 1) throw std::runtime_error("the table did not reach \"Finalizado\"");
    const QString& d = dialogs.finished.front();
    result.inserted = accountNumber(d, QStringLiteral("Insertadas"));
    result.duplicates = accountNumber(d, QStringLiteral("Omitidas por clave duplicada"));
    result.updated = accountNumber(d, QStringLiteral("Actualizadas"));
    return result;
}

void expect(const std::string& what, const TransferResult& r, long inserted, long duplicates, long updated) {
    if (r.inserted != inserted || r.duplicates != duplicates || r.updated != updated)
        throw CheckFailed(what + ": " + std::to_string(r.inserted) + " inserted, " + std::to_string(r.duplicates) +
                          " duplicates, " + std::to_string(r.updated) + " updated");
}

// ---------------------------------------------------------------------------------------------
// The first copy and the re-runs, beside freebcp.

struct Files {
    std::string source, movimientosCsv, movimientosTsv, cuentasCsv, cuentasTsv;
};

Files makeFiles(const Options& o, const std::string& dir) {
    Files f{dir + "/origen.sqlite", dir + "/movimientos.csv", dir + "/movimientos.tsv", dir + "/cuentas.csv",
            dir + "/cuentas.tsv"};
    benchdata::makeSource(f.source, o.rows, benchdata::Texts::Spanish);
    addCuentasSource(f.source, o.cuentasRows);
    exportTable(f.source, "MOVIMIENTOS", f.movimientosCsv, f.movimientosTsv);
    exportTable(f.source, "MA_CUENTAS", f.cuentasCsv, f.cuentasTsv);
    return f;
}

const char* kChangeCuentas = "UPDATE MA_CUENTAS SET NOMBRE = 'antes', SALDO = 0";

// A contender: a bulk loader that puts a file of the source's rows into a table, and statements run
// beside it, as an operator with that loader would do the first copy and the re-runs (the file
// into a staging table, then one statement moving the rows the table lacks, or updating the
// accounts it holds).
struct Loader {
    std::string name;
    std::function<long(const std::string& table, bool cuentas)> load;  // the rows it says it loaded
    std::function<void(const std::string&)> exec;
    std::string moveMovimientos, moveCuentas;  // from the staging table, which they empty
};

Loader freebcpLoader(const Files& f) {
    return {"freebcp",
            [&f](const std::string& table, bool cuentas) {
                return freebcp(table, cuentas ? f.cuentasTsv : f.movimientosTsv);
            },
            [](const std::string& sql) { tsql(kDatabase, sql); },
            "INSERT INTO MOVIMIENTOS SELECT c.* FROM MOVIMIENTOS_CARGA c WHERE NOT EXISTS (SELECT 1 FROM MOVIMIENTOS m "
            "WHERE m.ID = c.ID); TRUNCATE TABLE MOVIMIENTOS_CARGA",
            "UPDATE d SET NOMBRE = c.NOMBRE, TIPO = c.TIPO, SALDO = c.SALDO, ALTA = c.ALTA FROM MA_CUENTAS d JOIN "
            "MA_CUENTAS_CARGA c ON d.CODIGO = c.CODIGO; INSERT INTO MA_CUENTAS SELECT c.* FROM MA_CUENTAS_CARGA c "
            "WHERE NOT EXISTS (SELECT 1 FROM MA_CUENTAS d WHERE d.CODIGO = c.CODIGO); TRUNCATE TABLE "
            "MA_CUENTAS_CARGA"};
}

// The same server's own bulk load, on its PostgreSQL port: not SQL Server's road, but the floor of
// what this server takes to store the rows, where freebcp gives no figures.
Loader psqlCopyLoader(const Files& f) {
    const std::string in = "SET search_path = " + kSchema + ", sys, public;\n";
    return {"psql \\copy on the server's PostgreSQL port",
            [&f, in](const std::string& table, bool cuentas) {
                std::string lower = table;
                std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
                psql(in + "\\copy " + lower + " FROM '" + (cuentas ? f.cuentasCsv : f.movimientosCsv) + "' CSV\n");
                return std::stol(psql(in + "SELECT count(*) FROM " + lower + ";"));
            },
            [in](const std::string& sql) { psql(in + sql + ";"); },
            "INSERT INTO movimientos SELECT c.* FROM movimientos_carga c WHERE NOT EXISTS (SELECT 1 FROM movimientos m "
            "WHERE m.id = c.id); TRUNCATE movimientos_carga",
            "UPDATE ma_cuentas d SET nombre = c.nombre, tipo = c.tipo, saldo = c.saldo, alta = c.alta FROM "
            "ma_cuentas_carga c WHERE d.codigo = c.codigo; INSERT INTO ma_cuentas SELECT c.* FROM ma_cuentas_carga c "
            "WHERE NOT EXISTS (SELECT 1 FROM ma_cuentas d WHERE d.codigo = c.codigo); TRUNCATE ma_cuentas_carga"};
}

struct ContenderSeries {
    ContenderSeries(const std::string& n, long rows, long cuentasRows)
        : first{n + ": first copy, straight into the table", rows},
          again{n + ": again, staging + INSERT WHERE NOT EXISTS", rows},
          daily{n + ": next day, 5 % newest new, staging + INSERT", rows},
          scattered{n + ": next day, 5 % scattered, staging + INSERT", rows},
          cuentasFirst{n + ": MA_CUENTAS first copy", cuentasRows},
          cuentasAgain{n + ": MA_CUENTAS again, staging + UPDATE + INSERT", cuentasRows} {}
    Series first, again, daily, scattered, cuentasFirst, cuentasAgain;
    std::vector<const Series*> all() const {
        return {&first, &again, &daily, &scattered, &cuentasFirst, &cuentasAgain};
    }
};

// The transfer's first copy, its re-runs and MA_CUENTAS, beside each contender in `contenders`
// (pair names); a contender whose copy fails the check loses its figures and is named in `failed`.
void benchCopy(const Options& o, const Files& f, const std::vector<std::string>& contenders,
               std::vector<std::string>& failed) {
    const long rows = o.rows, cuentasRows = o.cuentasRows, kept = rows - rows / 20;
    const long scatteredNew = rows < 7 ? 0 : (rows - 7) / 20 + 1;
    std::printf("\n## SQLite -> SQL Server (Babelfish): MOVIMIENTOS %ld rows, MA_CUENTAS %ld rows, %d rounds\n", rows,
                cuentasRows, o.rounds);
    ContenderSeries transferred("transfer", rows, cuentasRows);
    transferred.again.name = "transfer: again, Ignorar Datos Duplicados, every row a duplicate";
    transferred.daily.name = "transfer: next day, 5 % newest rows new, option ticked";
    transferred.scattered.name = "transfer: next day, 5 % new scattered, option ticked";
    transferred.first.name = "transfer: first copy (empty destination)";
    transferred.cuentasAgain.name = "transfer: MA_CUENTAS again, no option, every row updated";
    struct Contender {
        std::string pair;
        Loader loader;
        std::unique_ptr<ContenderSeries> series;
        bool failed = false;
    };
    std::vector<Contender> others;
    for (const std::string& pair : contenders) {
        Loader l = pair == "freebcp" ? freebcpLoader(f) : psqlCopyLoader(f);
        others.push_back({pair, l, std::make_unique<ContenderSeries>(l.name, rows, cuentasRows)});
    }
    Series exportFile{"sqlite3: MOVIMIENTOS written out as a loader's file (in no figure above)", rows};
    const QString movimientos = QStringLiteral("MOVIMIENTOS"), cuentas = QStringLiteral("MA_CUENTAS");
    const auto asMeasured = transfer::SourceReading::AsMeasured;
    auto checkMovimientos = [](const std::string& what) {
        require(what, rowsDiffer("movimientos", kMovimientosColumns));
    };
    auto checkCuentas = [](const std::string& what) { require(what, rowsDiffer("ma_cuentas", kCuentasColumns)); };

    auto transferRound = [&] {
        ContenderSeries& t = transferred;
        tsql(kDatabase, "TRUNCATE TABLE MOVIMIENTOS");
        TransferResult r = transferOnce(f.source, movimientos, false, asMeasured, t.first);
        expect(t.first.name, r, rows, 0, 0);
        checkMovimientos(t.first.name);
        r = transferOnce(f.source, movimientos, true, asMeasured, t.again);
        expect(t.again.name, r, 0, rows, 0);
        checkMovimientos(t.again.name);
        tsql(kDatabase, "DELETE FROM MOVIMIENTOS WHERE ID > " + std::to_string(kept));
        r = transferOnce(f.source, movimientos, true, asMeasured, t.daily);
        expect(t.daily.name, r, rows - kept, kept, 0);
        checkMovimientos(t.daily.name);
        tsql(kDatabase, "DELETE FROM MOVIMIENTOS WHERE ID % 20 = 7");
        r = transferOnce(f.source, movimientos, true, asMeasured, t.scattered);
        expect(t.scattered.name, r, scatteredNew, rows - scatteredNew, 0);
        checkMovimientos(t.scattered.name);

        tsql(kDatabase, "TRUNCATE TABLE MA_CUENTAS");
        r = transferOnce(f.source, cuentas, false, asMeasured, t.cuentasFirst);
        expect(t.cuentasFirst.name, r, cuentasRows, 0, 0);
        checkCuentas(t.cuentasFirst.name);
        tsql(kDatabase, kChangeCuentas);
        r = transferOnce(f.source, cuentas, false, asMeasured, t.cuentasAgain);
        expect(t.cuentasAgain.name, r, 0, 0, cuentasRows);
        checkCuentas(t.cuentasAgain.name);
    };
    auto loaderRound = [&](const Loader& l, ContenderSeries& s) {
        auto load = [&](const std::string& table, bool isCuentas, long expected) {
            if (const long n = l.load(table, isCuentas); n != expected)
                throw CheckFailed(l.name + " into " + table + " says it loaded " + std::to_string(n) + " rows, not " +
                                  std::to_string(expected));
        };
        tsql(kDatabase, "TRUNCATE TABLE MOVIMIENTOS; TRUNCATE TABLE MOVIMIENTOS_CARGA");
        timed(s.first, [&] { load("MOVIMIENTOS", false, rows); });
        checkMovimientos(s.first.name);
        auto rerun = [&] {
            load("MOVIMIENTOS_CARGA", false, rows);
            l.exec(l.moveMovimientos);
        };
        timed(s.again, rerun);
        checkMovimientos(s.again.name);
        tsql(kDatabase, "DELETE FROM MOVIMIENTOS WHERE ID > " + std::to_string(kept));
        timed(s.daily, rerun);
        checkMovimientos(s.daily.name);
        tsql(kDatabase, "DELETE FROM MOVIMIENTOS WHERE ID % 20 = 7");
        timed(s.scattered, rerun);
        checkMovimientos(s.scattered.name);

        tsql(kDatabase, "TRUNCATE TABLE MA_CUENTAS; TRUNCATE TABLE MA_CUENTAS_CARGA");
        timed(s.cuentasFirst, [&] { load("MA_CUENTAS", true, cuentasRows); });
        checkCuentas(s.cuentasFirst.name);
        tsql(kDatabase, kChangeCuentas);
        timed(s.cuentasAgain, [&] {
            load("MA_CUENTAS_CARGA", true, cuentasRows);
            l.exec(l.moveCuentas);
        });
        checkCuentas(s.cuentasAgain.name);
    };
    auto contendersRound = [&] {
        for (Contender& c : others) {
            if (c.failed) continue;
            try {
                loaderRound(c.loader, *c.series);
            } catch (const std::runtime_error& e) {
                // A loader that fails outright left the table without the source's rows too.
                std::printf("\n%s: NO FIGURES, the check failed: %s\n", c.pair.c_str(), e.what());
                std::fflush(stdout);
                c.failed = true;
                failed.push_back(c.pair);
            }
        }
    };
    const std::string scratchTsv = f.movimientosTsv + ".again";
    for (int round = 0; round < o.rounds; ++round) {
        std::printf("round %d of %d (load %s)\n", round + 1, o.rounds, loadAverage().c_str());
        std::fflush(stdout);
        if (round % 2 == 0) {
            transferRound();
            contendersRound();
        } else {
            contendersRound();
            transferRound();
        }
        timed(exportFile, [&] {
            run(QStringLiteral("sqlite3"),
                {"-separator", "\t", QString::fromStdString(f.source), QString::fromStdString(".output " + scratchTsv),
                 "SELECT * FROM MOVIMIENTOS"});
        });
    }
    std::remove(scratchTsv.c_str());
    printSeries(transferred.all());
    printSeries({&exportFile});
    const ContenderSeries& t = transferred;
    std::printf("ratios, the re-run over the first copy (transfer):\n");
    ratio("again, every row a duplicate / first copy", t.again, t.first);
    ratio("next day, 5 % new / first copy", t.daily, t.first);
    ratio("next day, 5 % scattered / first copy", t.scattered, t.first);
    ratio("MA_CUENTAS again, updated / MA_CUENTAS first copy", t.cuentasAgain, t.cuentasFirst);
    for (const Contender& c : others) {
        if (c.failed) continue;
        const ContenderSeries& s = *c.series;
        printSeries(s.all());
        std::printf("ratios, transfer over %s:\n", c.loader.name.c_str());
        ratio("first copy", t.first, s.first);
        ratio("again, every row a duplicate", t.again, s.again);
        ratio("next day, 5 % new", t.daily, s.daily);
        ratio("next day, 5 % scattered", t.scattered, s.scattered);
        ratio("MA_CUENTAS first copy", t.cuentasFirst, s.cuentasFirst);
        ratio("MA_CUENTAS again, every row updated", t.cuentasAgain, s.cuentasAgain);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading the source while the destination writes a batch, against reading in turn.

void benchOverlap(const Options& o, const Files& f) {
    std::printf("\n## Reading while writing, SQLite -> SQL Server (Babelfish), %ld rows, %d rounds\n", o.rows,
                o.rounds);
    Series overlapped{"batched, source read while the destination writes", o.rows};
    Series inTurn{"batched, source read in turn with the writes", o.rows};
    auto copyInto = [&](Series& s, transfer::SourceReading reading) {
        tsql(kDatabase, "TRUNCATE TABLE MOVIMIENTOS");
        const TransferResult r = transferOnce(f.source, QStringLiteral("MOVIMIENTOS"), false, reading, s);
        expect(s.name, r, o.rows, 0, 0);
        require(s.name, rowsDiffer("movimientos", kMovimientosColumns));
    };
    for (int round = 0; round < o.rounds; ++round) {
        std::printf("round %d of %d (load %s)\n", round + 1, o.rounds, loadAverage().c_str());
        std::fflush(stdout);
        const bool overlapFirst = round % 2 == 0;
        copyInto(overlapFirst ? overlapped : inTurn,
                 overlapFirst ? transfer::SourceReading::WhileWriting : transfer::SourceReading::InTurn);
        copyInto(overlapFirst ? inTurn : overlapped,
                 overlapFirst ? transfer::SourceReading::InTurn : transfer::SourceReading::WhileWriting);
    }
    printSeries({&overlapped, &inTurn});
    ratio("reading while writing / reading in turn", overlapped, inTurn);
}

// ---------------------------------------------------------------------------------------------
// The check refuses wrong copies: the source's rows put into the server's table by the server
// itself pass, and that copy spoiled in any one of these ways fails. Run before the figures, so
// that no figure rests on a check that cannot fail.

void checkTheCheck() {
    std::printf("\n## The check against copies spoiled on purpose\n| %-48s | %-9s | %s\n", "spoiled by", "check",
                "verdict");
    const std::string in = "SET search_path = " + kSchema + ", sys, public;\n";
    const std::string swapNombre =
        "CREATE TEMP TABLE x AS SELECT id, nombre FROM movimientos WHERE id IN (10, 11); "
        "UPDATE movimientos SET nombre = (SELECT nombre FROM x WHERE x.id = 21 - movimientos.id) WHERE id IN (10, 11)";
    const std::vector<std::pair<const char*, std::string>> spoilings = {
        {"one column's values swapped between two rows", swapNombre},
        {"two rows' values swapped under their keys",
         "UPDATE movimientos SET id = -(21 - id) WHERE id IN (10, 11); UPDATE movimientos SET id = -id WHERE id < 0"},
        {"a text changed, its length kept", "UPDATE movimientos SET codigo = 'X' || substr(codigo, 2) WHERE id = 500"},
        {"an accented letter changed for another",
         "UPDATE movimientos SET nombre = replace(nombre, 'ñ', 'ń') WHERE id = 9"},
        {"a date (not the latest) a day later",
         "UPDATE movimientos SET fecha = fecha::timestamp + interval '1 day' WHERE id = 7"},
        {"a row missing", "DELETE FROM movimientos WHERE id = 123"},
        {"a row too many", "INSERT INTO movimientos SELECT 0, codigo, nombre, descripcion, importe, saldo, fecha, "
                           "cantidad, nota, ciudad FROM movimientos WHERE id = 5"},
        {"an amount a cent off", "UPDATE movimientos SET importe = importe + 0.01 WHERE id = 42"},
        {"a null written as empty text", "UPDATE movimientos SET nota = '' WHERE id = 3"},
    };
    auto exactCopy = [&] {
        psql(in + "TRUNCATE movimientos; INSERT INTO movimientos SELECT * FROM " + kReferenceSchema + ".movimientos;");
    };
    int wrong = 0;
    auto verdict = [&](const char* what, bool spoiled) {
        const bool caught = !rowsDiffer("movimientos", kMovimientosColumns).empty();
        if (caught != spoiled) ++wrong;
        std::printf("| %-48s | %-9s | %s\n", what, caught ? "differs" : "same",
                    caught == spoiled ? "as it must" : "WRONG");
        std::fflush(stdout);
    };
    exactCopy();
    verdict("nothing (an exact copy)", false);
    for (const auto& [what, sql] : spoilings) {
        exactCopy();
        psql(in + sql + ";");
        verdict(what, true);
    }
    psql(in + "TRUNCATE movimientos;");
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
        else if (a == "--cuentas-rows")
            o.cuentasRows = std::atol(next().c_str());
        else if (a == "--rounds")
            o.rounds = std::atoi(next().c_str());
        else if (a == "--dir")
            o.dir = next();
        else if (a == "--only") {
            for (const QString& part : QString::fromStdString(next()).split(QLatin1Char(','), Qt::SkipEmptyParts))
                o.only.insert(part.trimmed().toStdString());
        } else
            throw std::runtime_error("unknown argument " + a);
    }
    if (o.rows < 1000 || o.cuentasRows < 1 || o.rounds < 1)
        throw std::runtime_error("--rows must be at least 1000, --cuentas-rows and --rounds at least 1");
    return o;
}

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        const Options o = parse(argc, argv);
        for (const char* name :
             {"EXPORTADOR_TEST_MSSQL", "EXPORTADOR_TEST_MSSQL_USER", "EXPORTADOR_TEST_MSSQL_PASSWORD",
              "EXPORTADOR_TEST_BABELFISH_BIN", "EXPORTADOR_TEST_BABELFISH_PG_PORT"})
            if (env(name).empty())
                throw std::runtime_error(std::string(name) +
                                         " is not set: run through scripts/bench.sh, which starts the server");
        QTemporaryDir tmp;
        const std::string dir = o.dir.empty() ? tmp.path().toStdString() : o.dir;
        std::printf("sqlserver_bench: %ld rows, MA_CUENTAS %ld rows, %d rounds, load average at start %s, %ld cores\n",
                    o.rows, o.cuentasRows, o.rounds, loadAverage().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
        const Files files = makeFiles(o, dir);
        makeDatabase(files.movimientosCsv, files.cuentasCsv);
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
        pair("check", [&] { checkTheCheck(); });
        // The transfer's figures (pair "copy") beside each contender asked for: freebcp, and the
        // server's own bulk load on its PostgreSQL port (psql-copy).
        const bool named = o.only.count("freebcp") || o.only.count("psql-copy");
        if (o.wants("copy") || named) {
            std::vector<std::string> contenders;
            for (const char* c : {"freebcp", "psql-copy"})
                if (!named || o.only.count(c)) contenders.push_back(c);
            try {
                benchCopy(o, files, contenders, failed);
            } catch (const CheckFailed& e) {
                std::printf("\ncopy: NO FIGURES, the check failed: %s\n", e.what());
                std::fflush(stdout);
                failed.push_back("copy");
            }
        }
        pair("overlap", [&] { benchOverlap(o, files); });
        dropDatabase();
        std::printf("\nload average at end %s\n", loadAverage().c_str());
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
