// A damaged file must never take the program down or freeze it. The three damaged files (each
// crashes, over-reads or endlessly grows libmdb when read naively) must give clear provider
// errors naming the file; stand-in readers that hang, crash or talk nonsense must be stopped by the
// watchdog with an error; and no reader process may outlive its cursor.
#include "dbaccess/mdb/AccessErrors.h"
#include "dbaccess/mdb/MdbEngine.h"
#include "tests/common/ChildProcesses.h"
#include "tests/mdb/AccessFixtures.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace dbaccess;
using namespace mdbtest;
using Clock = std::chrono::steady_clock;

namespace {

// A stand-in reader: a shell script in a temporary folder.
class FakeReader {
public:
    explicit FakeReader(const std::string& body) {
        char dir[] = "/tmp/mdb-fake-reader-XXXXXX";
        dir_ = ::mkdtemp(dir);
        path_ = dir_ + "/exportador-mdb-worker";
        std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path_.c_str(), 0755);
    }
    ~FakeReader() {
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_, path_;
};

struct DamagedRead {
    std::vector<Error> errors;
    long tablesRead = 0;
    double seconds = 0;
};

// Everything "Conectar" and "Importar" would read: the catalogue, then every table in full.
DamagedRead readEverything(const std::string& file) {
    DamagedRead out;
    const auto start = Clock::now();
    try {
        auto s = openAccess(file);
        for (const auto& [name, type] : catalogue(*s)) {
            if (type != "TABLE") continue;
            try {
                readAll(*s, name);
                ++out.tablesRead;
            } catch (const Error& e) {
                out.errors.push_back(e);
            }
        }
    } catch (const Error& e) {
        out.errors.push_back(e);
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return out;
}

}  // namespace

TEST(DamagedFiles, EachGivesClearProviderErrorsNamingTheFile) {
    REQUIRE_ACCESS_FIXTURES();
    const struct {
        const char* file;
        const char* expectedText;  // what the first cheap check says
    } cases[] = {
        {"malformed/jet3_null_usage_map.mdb", "no tiene un mapa de páginas válido"},
        {"malformed/jet3_property_list_overread.mdb", "la definición de la tabla 'Table13' no se puede leer"},
        {"malformed/jet4_property_record_zero_length.mdb", "que no es una definición de tabla"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const DamagedRead r = readEverything(fixture(c.file));
        ASSERT_FALSE(r.errors.empty()) << "a damaged file read as if it were whole";
        bool expectedSeen = false;
        for (const Error& e : r.errors) {
            EXPECT_EQ(e.number(), errc::ProviderFailure);
            ASSERT_FALSE(e.providerErrors().empty());
            EXPECT_NE(e.description().find(fixture(c.file)), std::string::npos) << e.description();
            expectedSeen |= e.description().find(c.expectedText) != std::string::npos;
        }
        EXPECT_TRUE(expectedSeen) << r.errors.front().description();
        // A liveness bound, not a speed goal: a hang would stop at the watchdog, never here.
        EXPECT_LT(r.seconds, 60.0);
    }
    EXPECT_EQ(testprocs::childProcesses(), 0);
}

TEST(DamagedFiles, TheUsageMapCheckNamesTheTable) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("malformed/jet3_null_usage_map.mdb"));
    const Error e = failureOf([&] { readAll(*s, "Table11"); });
    EXPECT_NE(e.description().find("la tabla 'Table11' no tiene un mapa de páginas válido"), std::string::npos)
        << e.description();
    EXPECT_EQ(e.providerErrors().front().nativeError, mdb::jet::UnrecognizedFormat);
    // The rest of the file still reads.
    EXPECT_EQ(readAll(*s, "Table6").rows.size(), 23u);
}

TEST(ReaderWatchdog, StopsAReaderThatHangsCrashesOrTalksNonsense) {
    REQUIRE_ACCESS_FIXTURES();
    // A reader that never speaks again is given up after half a second whatever the machine's load;
    // the others keep the default watch, so a slow start on a busy machine cannot pass for silence.
    using std::chrono::milliseconds;
    const mdb::WorkerOptions defaults;
    const struct {
        const char* script;
        milliseconds silence;
        const char* expected;
    } cases[] = {
        {"exec sleep 30", milliseconds(500), "no envió nada durante 0,5 segundos"},
        {"printf 'C\\002\\000'; exec sleep 30", milliseconds(500),
         "no envió nada durante 0,5 segundos"},  // stalls mid-frame
        {"kill -SEGV $$", defaults.silenceTimeout, "se detuvo de forma inesperada (señal 11, SIGSEGV)"},
        {"echo 'libmdb: something broke' >&2; exit 4", defaults.silenceTimeout,
         "terminó antes de acabar (código de salida 4)"},
        {"head -c 5 >/dev/null; echo garbage", defaults.silenceTimeout,
         "la salida de su lector está rota"},  // after reading the request
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        FakeReader reader(c.script);
        mdb::WorkerOptions options;
        options.executable = reader.path();
        options.silenceTimeout = c.silence;
        auto s = mdb::openSession(accessSpec(fixture("testV1997.mdb")), options);
        const auto start = Clock::now();
        const Error e = failureOf([&] { readAll(*s, "Table1"); });
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 60.0) << "it did not hang";
        EXPECT_NE(e.description().find(c.expected), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("testV1997.mdb"), std::string::npos);
        EXPECT_NE(e.description().find("al leer la tabla 'Table1'"), std::string::npos);
        EXPECT_EQ(e.providerErrors().front().nativeError, mdb::jet::ReaderFailed);
    }
    EXPECT_EQ(testprocs::childProcesses(), 0);
}

TEST(ReaderWatchdog, AReaderOverItsMemoryCapIsAProviderError) {
    REQUIRE_ACCESS_FIXTURES();
    mdb::WorkerOptions options;
    options.memoryLimitMb = 2;  // far below what the reader needs for its first page
    auto s = mdb::openSession(accessSpec(fixture("test2V2003.mdb")), options);
    const Error e = failureOf([&] { readAll(*s, "MSP_PROJECTS"); });
    EXPECT_EQ(e.number(), errc::ProviderFailure);
    EXPECT_NE(e.description().find("test2V2003.mdb"), std::string::npos) << e.description();
    EXPECT_TRUE(e.description().find("señal") != std::string::npos ||
                e.description().find("memoria") != std::string::npos)
        << e.description();
    EXPECT_EQ(testprocs::childProcesses(), 0);
}

TEST(ReaderWatchdog, AMissingReaderOrAReaderThatFailsIsNamedInTheError) {
    REQUIRE_ACCESS_FIXTURES();
    mdb::WorkerOptions options;
    options.executable = "/nonexistent/exportador-mdb-worker";
    auto s = mdb::openSession(accessSpec(fixture("testV1997.mdb")), options);
    const Error e = failureOf([&] { s->tables(); });
    EXPECT_NE(e.description().find("No se pudo iniciar el lector"), std::string::npos) << e.description();

    FakeReader reader("exit 7");
    options.executable = reader.path();
    auto failing = mdb::openSession(accessSpec(fixture("testV1997.mdb")), options);
    EXPECT_NE(failureOf([&] { failing->tables(); }).description().find("código de salida 7"), std::string::npos);
}

// The program finds its reader beside itself or where an install puts it, and nowhere else: a
// program folder with neither gets no reader, though the build tree holds one.
TEST(ReaderLocation, BesideTheProgramThenWhereAnInstallPutsItAndNowhereElse) {
    char made[] = "/tmp/mdb-reader-place-XXXXXX";
    const std::string root = ::mkdtemp(made);
    const std::string bin = root + "/bin", libexec = root + "/libexec", installed = libexec + "/exportador";
    for (const std::string& d : {bin, libexec, installed}) ::mkdir(d.c_str(), 0755);
    auto place = [](const std::string& path, mode_t mode) {
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), mode);
    };
    EXPECT_EQ(mdb::locateWorkerFrom(bin), "") << "no reader at either place";
    place(installed + "/exportador-mdb-worker", 0755);
    EXPECT_EQ(mdb::locateWorkerFrom(bin), bin + "/../libexec/exportador/exportador-mdb-worker");
    place(bin + "/exportador-mdb-worker", 0644);
    EXPECT_EQ(mdb::locateWorkerFrom(bin), bin + "/../libexec/exportador/exportador-mdb-worker")
        << "a file beside the program that cannot run is passed over";
    ::chmod((bin + "/exportador-mdb-worker").c_str(), 0755);
    EXPECT_EQ(mdb::locateWorkerFrom(bin + "/"), bin + "/exportador-mdb-worker") << "beside the program comes first";
    for (const std::string& f : {bin + "/exportador-mdb-worker", installed + "/exportador-mdb-worker"})
        ::unlink(f.c_str());
    for (const std::string& d : {installed, libexec, bin, root}) ::rmdir(d.c_str());
}

TEST(ReaderWatchdog, ReadersAreReusedWhenFinishedAndEndedWhenLeftMidTable) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("testIndexCodesV1997.mdb"));
    EXPECT_EQ(readAll(*s, "Table6").rows.size(), 23u);
    EXPECT_EQ(testprocs::childProcesses(), 1) << "a reader that finished its answer waits for the next read";
    EXPECT_EQ(readAll(*s, "Table11").rows.size(), 52u);
    EXPECT_FALSE(catalogue(*s).empty());
    EXPECT_EQ(testprocs::childProcesses(), 1) << "and serves it";
    {
        auto cursor = s->query(s->translateSql("Table11"), {});
        std::vector<Value> row;
        ASSERT_TRUE(cursor->next(row));
        EXPECT_EQ(testprocs::childProcesses(), 1);
    }
    EXPECT_EQ(testprocs::childProcesses(), 0);
    auto top = s->query("SELECT TOP 1 * FROM Table11", {});
    std::vector<Value> row;
    EXPECT_TRUE(top->next(row));
    EXPECT_FALSE(top->next(row));
    EXPECT_EQ(testprocs::childProcesses(), 0);
    // A failed read ends its reader too; the next read starts a fresh one.
    EXPECT_THROW(readAll(*s, "NoSuchTable"), Error);
    EXPECT_EQ(testprocs::childProcesses(), 0);
    EXPECT_EQ(readAll(*s, "Table6").rows.size(), 23u);
    s.reset();
    EXPECT_EQ(testprocs::childProcesses(), 0) << "closing the session ends its idle reader";
}
