/*
 * Helpers for tests that need a live database. They read environment variables to tell whether a
 * PostgreSQL server or a server speaking SQL Server's protocol is there, build ConnectSettings for
 * psqlODBC, libpq, SQL Server and SQLite ODBC, and run statements through psql or through the
 * program's own ODBC link. Each database creator makes a fresh database named after the process,
 * dropping any leftover of that name first. SQL Server's CREATE and DROP DATABASE pass through a
 * file lock that every test process shares. OwnServer and OwnSqlServer run a private PostgreSQL or
 * Babelfish cluster in a temporary folder on fresh ports, try three times before giving up, and
 * stop it when destroyed.
 */
#include "tests/odbc/LiveServers.h"

#include "dbaccess/odbc/OdbcEngine.h"
#include "dbaccess/odbc/OdbcLink.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>

#include <QFile>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace odbctest {

namespace {
// An unset variable reads as empty, so callers only test for emptiness; a variable set to an empty
// value counts as unset.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}
}  // namespace

// Empty when the PostgreSQL tests can run, otherwise a text naming what is missing. The port
// variable is checked before the driver file.
std::string postgresUnavailable() {
    if (env("EXPORTADOR_TEST_PG_PORT").empty())
        return "EXPORTADOR_TEST_PG_PORT is not set: start the PostgreSQL test server (scripts/test.sh does)";
    if (access(kPsqlOdbcDriver, R_OK) != 0) return std::string("psqlODBC is not installed at ") + kPsqlOdbcDriver;
    return {};
}

std::string postgresPort() { return env("EXPORTADOR_TEST_PG_PORT"); }

// Falls back to a fixed install folder when EXPORTADOR_TEST_PG_BIN is unset.
std::string postgresBin() {
    const std::string bin = env("EXPORTADOR_TEST_PG_BIN");
    return bin.empty() ? "/usr/lib/postgresql/15/bin" : bin;
}

// Runs one statement as user postgres over TCP; an empty port means the shared test server's.
// -qAtX prints unaligned rows without headers and skips psqlrc, and ON_ERROR_STOP turns a failing
// statement into a nonzero exit. The output is trimmed, so a query of one value gives just that
// value.
std::string runPsql(const std::string& database, const std::string& sql, const std::string& port) {
    QProcess psql;
    psql.start(QString::fromStdString(postgresBin() + "/psql"),
               {"-h", "127.0.0.1", "-p", QString::fromStdString(port.empty() ? postgresPort() : port), "-U", "postgres",
                "-d", QString::fromStdString(database), "-v", "ON_ERROR_STOP=1", "-qAtX", "-c",
                QString::fromStdString(sql)});
    // A run longer than 60 seconds, a crash or a nonzero exit all throw, carrying psql's stderr
    // and the SQL.
    if (!psql.waitForFinished(60000) || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0)
        throw std::runtime_error("psql failed: " + psql.readAllStandardError().toStdString() + " in: " + sql);
    return psql.readAllStandardOutput().trimmed().toStdString();
}

// Names look like t4242_2 for process 4242's second call. The counter is atomic, so threads of one
// process never share a name.
std::string createPostgresDatabase() {
    static std::atomic<int> counter{0};
    std::string name = "t";
    name += std::to_string(getpid());
    name += '_';
    name += std::to_string(++counter);
    // A process id comes round again on a server that lives longer than one run: a database left
    // by an earlier process of the same id is not this test's.
    runPsql("postgres", "DROP DATABASE IF EXISTS " + name);
    // Copied from template0, which nobody may connect to: copying template1 fails while any other
    // test happens to be creating a database from it at the same moment.
    runPsql("postgres", "CREATE DATABASE " + name + " TEMPLATE template0");
    return name;
}

// The server field carries a whole Driver= string with host and port; an empty port picks the
// shared server's.
dbaccess::ConnectSettings postgresSpec(const std::string& database, const std::string& user,
                                       const std::string& password, const std::string& port) {
    dbaccess::ConnectSettings settings;
    settings.provider = std::string(dbaccess::kSqlProvider);
    settings.server = std::string("Driver=") + kPsqlOdbcDriver +
                      ";Server=127.0.0.1;Port=" + (port.empty() ? postgresPort() : port);
    settings.database = database;
    settings.user = user;
    settings.password = password;
    return settings;
}

std::string sqlServerUnavailable() {
    if (env("EXPORTADOR_TEST_MSSQL").empty())
        return "no server that speaks SQL Server's protocol is named: scripts/test.sh starts one (built from "
               "../shared/vendor/babelfish) and sets EXPORTADOR_TEST_MSSQL; to use a real SQL Server instead, set "
               "EXPORTADOR_TEST_MSSQL to its name (as typed in \"Servidor\") or a Driver= string, with "
               "EXPORTADOR_TEST_MSSQL_USER and EXPORTADOR_TEST_MSSQL_PASSWORD for a login that may create databases "
               "(and EXPORTADOR_TEST_MSSQL_DATABASE, default master)";
    return {};
}

// Worked out once per process in a static local, by asking the first database for @@VERSION. Any
// dbaccess::Error, no server included, counts as not Babelfish.
bool sqlServerIsBabelfish() {
    static const bool babelfish = [] {
        try {
            return querySqlServer(firstDatabaseName(), "SELECT @@VERSION").find("Babelfish") != std::string::npos;
        } catch (const dbaccess::Error&) {
            return false;
        }
    }();
    return babelfish;
}

// The server comes from EXPORTADOR_TEST_MSSQL; sqlServerSpecAt fills in user and password.
dbaccess::ConnectSettings sqlServerSpec(const std::string& database) {
    return sqlServerSpecAt(env("EXPORTADOR_TEST_MSSQL"), database);
}

// User and password always come from their variables and are empty when those are unset.
dbaccess::ConnectSettings sqlServerSpecAt(const std::string& server, const std::string& database) {
    dbaccess::ConnectSettings settings;
    settings.provider = std::string(dbaccess::kSqlProvider);
    settings.server = server;
    settings.database = database;
    settings.user = env("EXPORTADOR_TEST_MSSQL_USER");
    settings.password = env("EXPORTADOR_TEST_MSSQL_PASSWORD");
    return settings;
}

// The database for server-wide statements: the one given, or master.
std::string firstDatabaseName() {
    const std::string given = env("EXPORTADOR_TEST_MSSQL_DATABASE");
    return given.empty() ? "master" : given;
}

void runSqlServer(const std::string& database, const std::string& sql) {
    runSqlServerAt(env("EXPORTADOR_TEST_MSSQL"), database, sql);
}

// Goes through Link directly, not a session, handing the password over apart from the connection
// attributes.
void runSqlServerAt(const std::string& server, const std::string& database, const std::string& sql) {
    const dbaccess::ConnectSettings settings = sqlServerSpecAt(server, database);
    dbaccess::odbc::Link link(dbaccess::odbc::connectionAttributes(settings), settings.password);
    link.execute(sql);
}

// Gives the first row's first column as text, or empty when there is no row or the row has no
// columns. The rest of the result is read through and thrown away before the cursor goes.
std::string querySqlServer(const std::string& database, const std::string& sql) {
    std::unique_ptr<dbaccess::Session> session = dbaccess::openSession(sqlServerSpec(database));
    std::unique_ptr<dbaccess::Cursor> rows = session->query(sql, {});
    std::vector<dbaccess::Value> row;
    std::string first;
    if (rows->next(row) && !row.empty()) first = row.front().toText();
    while (rows->next(row)) {
    }
    return first;
}

namespace {
// Test processes run side by side (ctest -j2), and Babelfish refuses a CREATE or DROP DATABASE that
// meets another one under way ("tuple concurrently updated"): every test process takes this lock
// around them, so they come one at a time whatever the server.
class DatabaseDdlLock {
public:
    // The lock file is shared by every process on the machine and made if missing. flock waits
    // until the lock is exclusive. If the file cannot be opened, fd_ stays negative and no lock is
    // held.
    DatabaseDdlLock() : fd_(open("/tmp/exportador-sqlserver-ddl.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~DatabaseDdlLock() {
        if (fd_ >= 0) close(fd_);  // closing releases the lock
    }
    DatabaseDdlLock(const DatabaseDdlLock&) = delete;
    DatabaseDdlLock& operator=(const DatabaseDdlLock&) = delete;

private:
    int fd_;
};
}  // namespace

// The drop comes before this function takes the lock because dropSqlServerDatabase takes it too.
// flock locks belong to each open of the file, so a second lock taken here would wait on the
// first. Names look like exportador_prueba_4242_1.
std::string createSqlServerDatabase() {
    static std::atomic<int> counter{0};
    const std::string name = "exportador_prueba_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    dropSqlServerDatabase(name);
    const DatabaseDdlLock lock;
    runSqlServer(firstDatabaseName(), "CREATE DATABASE [" + name + "]");
    return name;
}

void dropSqlServerDatabase(const std::string& name) {
    // No ALTER DATABASE … SET SINGLE_USER first: not every server that speaks the protocol takes it,
    // and every session of a case is closed before its database is dropped.
    const DatabaseDdlLock lock;
    // The DB_ID test makes dropping a database that does not exist do nothing.
    runSqlServer(firstDatabaseName(), "IF DB_ID(N'" + name + "') IS NOT NULL DROP DATABASE [" + name + "]");
}

dbaccess::ConnectSettings libpqSpec(const std::string& database, const std::string& user, const std::string& password,
                                    const std::string& port) {
    dbaccess::ConnectSettings settings;
    settings.provider = std::string(dbaccess::kSqlProvider);
    settings.server = "postgresql://127.0.0.1:" + (port.empty() ? postgresPort() : port);
    settings.database = database;
    settings.user = user;
    settings.password = password;
    return settings;
}

// The database is the file's path, with no user or password.
dbaccess::ConnectSettings sqliteOdbcSpec(const std::string& path) {
    dbaccess::ConnectSettings settings;
    settings.provider = std::string(dbaccess::kSqlProvider);
    settings.server = std::string("Driver=") + kSqliteOdbcDriver;
    settings.database = path;
    return settings;
}

namespace {

// When run as root, the command runs as postgres through runuser, since PostgreSQL's tools refuse
// to run as root.
std::vector<std::string> asOwner(std::vector<std::string> command) {
    if (getuid() == 0) command.insert(command.begin(), {"runuser", "-u", "postgres", "--"});
    return command;
}

// command[0] is the program and the rest are its arguments. The wait is bounded at 60 seconds.
void runCommand(const std::vector<std::string>& command) {
    QProcess p;
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
    p.start(QString::fromStdString(command[0]), arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error(command[0] + " failed: " + p.readAllStandardError().toStdString());
}

// Binding to port 0 lets the kernel pick a free loopback port. The socket is closed at once, so
// the port is only likely still free when the server binds it.
std::string freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return std::to_string(ntohs(address.sin_port));
}

}  // namespace

// initdb runs once, with trust authentication and no syncing, into a data folder inside the
// temporary folder that is removed with the object. As root, that folder goes to postgres first so
// initdb can write there.
OwnServer::OwnServer(const std::string& options) : options_(options) {
    dir_.setAutoRemove(true);
    const std::string data = dir_.path().toStdString() + "/data";
    if (getuid() == 0) runCommand({"chown", "postgres:", dir_.path().toStdString()});
    runCommand(asOwner({postgresBin() + "/initdb", "-D", data, "-U", "postgres", "--auth=trust", "--no-sync"}));
    // The port was free a moment ago; another process may take it before the server binds it, so
    // a start that fails is tried again on another port, as scripts/pg-test-server.sh does.
    for (int attempt = 1;; ++attempt) {
        port_ = freePort();
        try {
            start();
            return;
        } catch (const std::runtime_error&) {
            // Only runtime_error, which runCommand throws, is tried again, each time on a new
            // port; the third failure is passed on.
            if (attempt == 3) throw;
        }
    }
}

// A destructor must not throw, so a failure to stop is swallowed.
OwnServer::~OwnServer() {
    try {
        stop();
    } catch (const std::exception&) {
        // The folder goes anyway; a server that would not stop dies with its files.
    }
}

// running_ makes a second start do nothing. -w waits until the server takes connections, and -k
// keeps the Unix socket in the temporary folder. options_ is appended to the server's options.
void OwnServer::start() {
    if (running_) return;
    const std::string data = dir_.path().toStdString() + "/data";
    runCommand(asOwner({postgresBin() + "/pg_ctl", "-D", data, "-w", "-l", data + "/../log", "-o",
                        "-h 127.0.0.1 -c fsync=off -p " + port_ + " -k " + dir_.path().toStdString() + " " + options_,
                        "start"}));
    running_ = true;
}

// running_ is cleared before pg_ctl runs, so a stop that fails is not tried again by the
// destructor. Immediate mode stops without a clean shutdown.
void OwnServer::stop() {
    if (!running_) return;
    running_ = false;
    runCommand(asOwner(
        {postgresBin() + "/pg_ctl", "-D", dir_.path().toStdString() + "/data", "-m", "immediate", "-w", "stop"}));
}

// Empty when the log cannot be opened. start writes it at data/../log, that is, this folder's log.
std::string OwnServer::log() const {
    QFile file(dir_.path() + "/log");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// Both the template and the binaries must be named.
std::string OwnSqlServer::unavailable() {
    if (env("EXPORTADOR_TEST_BABELFISH_TEMPLATE").empty() || env("EXPORTADOR_TEST_BABELFISH_BIN").empty())
        return "no Babelfish cluster to copy (EXPORTADOR_TEST_BABELFISH_TEMPLATE, set by scripts/test.sh): a server of "
               "a test's own cannot be made, and a named SQL Server is not one to stop";
    return {};
}

// cp -a copies the template cluster and keeps its modes. As root, the whole copy then goes to
// postgres.
OwnSqlServer::OwnSqlServer() {
    dir_.setAutoRemove(true);
    const std::string data = dir_.path().toStdString() + "/data";
    runCommand({"cp", "-a", env("EXPORTADOR_TEST_BABELFISH_TEMPLATE"), data});
    if (getuid() == 0) runCommand({"chown", "-R", "postgres:", dir_.path().toStdString()});
    // The copy's socket folder is the template's owner's: this server keeps its socket with it.
    QFile conf(QString::fromStdString(data + "/postgresql.conf"));
    if (!conf.open(QIODevice::Append)) throw std::runtime_error("cannot write " + data + "/postgresql.conf");
    // This is appended at the end, so it overrides any earlier unix_socket_directories line in the
    // file.
    conf.write(("unix_socket_directories = '" + dir_.path().toStdString() + "'\n").c_str());
    conf.close();
    // Each attempt picks two ports, one for PostgreSQL's own protocol and one for TDS.
    for (int attempt = 1;; ++attempt) {
        pgPort_ = freePort();
        tdsPort_ = freePort();
        try {
            start();
            return;
        } catch (const std::runtime_error&) {
            if (attempt == 3) throw;
        }
    }
}

OwnSqlServer::~OwnSqlServer() {
    try {
        stop();
    } catch (const std::exception&) {
        // The folder goes anyway; a server that would not stop dies with its files.
    }
}

// env sets LD_LIBRARY_PATH so pg_ctl and the server find the libraries beside bin. -t 60 bounds
// the wait for startup, and babelfishpg_tds.port sets where TDS listens.
void OwnSqlServer::start() {
    if (running_) return;
    const std::string bin = env("EXPORTADOR_TEST_BABELFISH_BIN");
    const std::string data = dir_.path().toStdString() + "/data";
    runCommand(asOwner({"env", "LD_LIBRARY_PATH=" + bin + "/../lib", bin + "/pg_ctl", "-D", data, "-w", "-t", "60",
                        "-l", dir_.path().toStdString() + "/log", "-o",
                        "-p " + pgPort_ + " -c babelfishpg_tds.port=" + tdsPort_, "start"}));
    running_ = true;
}

// As in OwnServer::stop: the flag is cleared first and the stop is immediate, with the same
// library path as start.
void OwnSqlServer::stop() {
    if (!running_) return;
    running_ = false;
    const std::string bin = env("EXPORTADOR_TEST_BABELFISH_BIN");
    runCommand(asOwner({"env", "LD_LIBRARY_PATH=" + bin + "/../lib", bin + "/pg_ctl", "-D",
                        dir_.path().toStdString() + "/data", "-m", "immediate", "-w", "stop"}));
}

}  // namespace odbctest
