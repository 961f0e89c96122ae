// One Access reader process (exportador-mdb-worker) on one file, seen from the program: started,
// sent requests one at a time, its frames read back with a watchdog on silence, and ended for sure
// when this object goes away. Whatever happens to the reader — it crashes, hits its memory cap, stops
// sending, or sends something that is not a frame — the reading side gets a provider error that
// names the file and says what the reader was doing; the program itself never waits forever.
#pragma once

#include "dbaccess/mdb/UniqueFd.h"
#include "dbaccess/mdb/WireFormat.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace dbaccess::mdb {

struct WorkerOptions {
    std::string executable;                           // empty: locateWorker()
    std::chrono::milliseconds silenceTimeout{10000};  // no frame bytes for this long: the reader is stopped
    unsigned long memoryLimitMb = 1024;               // the reader's address-space cap
};

// Where the reader lives. The program carries no build tree's path: it looks beside itself, then
// where an install puts the reader (../libexec/exportador/ from the program's folder), nowhere else;
// empty when neither holds an executable file. A test or a benchmark run from the build tree names
// its reader for the whole process with useWorker(), or for one session in WorkerOptions::executable.
std::string locateWorker();

// The same search from a given program folder (what locateWorker() does with the running
// program's), without useWorker()'s choice.
std::string locateWorkerFrom(const std::string& programDir);

// The reader every session of this process starts unless its options name another; empty: search.
void useWorker(std::string path);

class WorkerProcess {
public:
    // Starts a reader on `file`; `source` is the provider named in errors. When `readable` is a
    // descriptor, the reader reads that (handed over as its descriptor 3) and errors name `file`.
    WorkerProcess(const WorkerOptions& options, std::string file, std::string source, int readable = -1);
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Asks for the object list, or a table's rows or key columns; `activity` ("leer la tabla 'X'")
    // words the errors until the next request.
    void request(wire::RequestKind kind, const std::string& table, std::string activity);

    // The next frame's kind, its payload in `payload`. Throws dbaccess::Error when the reader died,
    // went silent or sent a broken stream.
    wire::FrameKind readFrame(std::vector<std::uint8_t>& payload);

    // Ends the reader now (a cursor closed before its last row).
    void stop();

    const std::string& file() const { return file_; }
    const std::string& source() const { return source_; }

private:
    bool fill(std::size_t wanted);  // false at end of stream
    void drainErrors();
    [[noreturn]] void failDead();
    [[noreturn]] void failSilent();
    [[noreturn]] void failStream(const std::string& what);
    int reap(bool wait);

    WorkerOptions options_;
    std::string file_, activity_, source_;
    pid_t pid_ = -1;
    UniqueFd in_, out_, err_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::string errorTail_;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace dbaccess::mdb
