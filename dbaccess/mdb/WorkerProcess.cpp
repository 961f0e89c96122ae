#include "dbaccess/mdb/WorkerProcess.h"

#include "dbaccess/mdb/AccessErrors.h"
#include "dbaccess/mdb/WholeTransfer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace dbaccess::mdb {

namespace {

constexpr const char* kWorkerName = "exportador-mdb-worker";
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kErrorTailLimit = 4096;
constexpr int kAnswerPipeSize = 1 << 20;

bool isExecutable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool knownKind(std::uint8_t k) {
    using wire::FrameKind;
    return k == static_cast<std::uint8_t>(FrameKind::Columns) || k == static_cast<std::uint8_t>(FrameKind::Row) ||
           k == static_cast<std::uint8_t>(FrameKind::End) || k == static_cast<std::uint8_t>(FrameKind::Failure);
}

// ", SIGSEGV" for a signal number; empty when the system has no name for it.
std::string signalName(int signal) {
    const char* name = ::sigabbrev_np(signal);
    return name ? std::string(", SIG") + name : std::string();
}

}  // namespace

namespace {

// The reader a test or a benchmark named for the whole process; guarded by its mutex, since a
// session may start a reader from a worker thread.
std::mutex chosenWorkerMutex;
std::string& chosenWorker() {
    static std::string path;
    return path;
}

}  // namespace

void useWorker(std::string path) {
    const std::lock_guard<std::mutex> lock(chosenWorkerMutex);
    chosenWorker() = std::move(path);
}

std::string locateWorkerFrom(const std::string& programDir) {
    const std::string dir = programDir.empty() || programDir.back() == '/' ? programDir : programDir + "/";
    for (const std::string& candidate : {dir + kWorkerName, dir + "../libexec/exportador/" + kWorkerName})
        if (isExecutable(candidate)) return candidate;
    return {};
}

std::string locateWorker() {
    {
        const std::lock_guard<std::mutex> lock(chosenWorkerMutex);
        if (!chosenWorker().empty()) return chosenWorker();
    }
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string dir(self, static_cast<std::size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    return locateWorkerFrom(dir);
}

WorkerProcess::WorkerProcess(const WorkerOptions& options, std::string file, std::string source, int readable)
    : options_(options), file_(std::move(file)), activity_("abrirlo"), source_(std::move(source)) {
    const std::string executable = options_.executable.empty() ? locateWorker() : options_.executable;
    if (executable.empty())
        throw accessError(jet::ReaderFailed, "HY000",
                          std::string("No se encontró el lector de Access (") + kWorkerName +
                              ") junto al programa, así que no se puede leer " + quotedFile(file_) + ".",
                          source_);

    // Requests go through a socket so that a write to a reader that has died fails with EPIPE
    // instead of raising SIGPIPE in the program. The child's ends are closed here once it has them.
    UniqueFd childIn, childOut, childErr;
    {
        int inPair[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
        const bool made = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inPair) == 0 &&
                          ::pipe2(outPipe, O_CLOEXEC) == 0 && ::pipe2(errPipe, O_CLOEXEC) == 0;
        const int e = errno;
        in_.reset(inPair[0]);
        childIn.reset(inPair[1]);
        out_.reset(outPipe[0]);
        childOut.reset(outPipe[1]);
        err_.reset(errPipe[0]);
        childErr.reset(errPipe[1]);
        if (!made)
            throw accessError(jet::ReaderFailed, "HY000",
                              "No hay canal hacia el lector de Access (" + systemReason(e) +
                                  "), así que no se puede leer " + quotedFile(file_) + ".",
                              source_);
    }

    constexpr int kReadableChild = 3;
    const std::string readPath = readable >= 0 ? "/dev/fd/" + std::to_string(kReadableChild) : file_;
    std::vector<std::string> argvText{executable, "--memory-mb", std::to_string(options_.memoryLimitMb), readPath};
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childIn.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childOut.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childErr.get(), STDERR_FILENO);
    if (readable >= 0) posix_spawn_file_actions_adddup2(&actions, readable, kReadableChild);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int rc = posix_spawn(&pid_, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        pid_ = -1;
        reaped_ = true;
        throw accessError(jet::ReaderFailed, "HY000",
                          "No se pudo iniciar el lector de Access " + quotedFile(executable) + " (" + systemReason(rc) +
                              "), así que no se puede leer " + quotedFile(file_) + ".",
                          source_);
    }
    ::fcntl(out_.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(err_.get(), F_SETFL, O_NONBLOCK);
    // Room for a small table's whole answer (or a large one's first rows) while the program does
    // something else: a read asked ahead is answered into the pipe during the last table's commit.
    // Where the system allows less, the default pipe only holds less.
    ::fcntl(out_.get(), F_SETPIPE_SZ, kAnswerPipeSize);
}

WorkerProcess::~WorkerProcess() { stop(); }

void WorkerProcess::stop() {
    if (reaped_ || pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    reap(true);
}

int WorkerProcess::reap(bool wait) {
    if (reaped_) return pid_;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status_, wait ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_ || r < 0) reaped_ = true;
    return r;
}

void WorkerProcess::drainErrors() {
    if (!err_) return;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(err_.get(), chunk, sizeof chunk);
        if (n > 0) {
            errorTail_.append(chunk, static_cast<std::size_t>(n));
            if (errorTail_.size() > kErrorTailLimit) errorTail_.erase(0, errorTail_.size() - kErrorTailLimit);
            continue;
        }
        if (n == 0) err_.reset();
        return;  // EAGAIN, EINTR or error: nothing more for now
    }
}

bool WorkerProcess::fill(std::size_t wanted) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + options_.silenceTimeout;
    while (buffer_.size() - begin_ < wanted) {
        if (!out_) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) failSilent();
        pollfd fds[2] = {{out_.get(), POLLIN, 0}, {err_.get(), POLLIN, 0}};
        const int ready = ::poll(fds, err_ ? 2 : 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            failStream("la espera de datos falló: " + systemReason(errno));
        }
        if (ready == 0) failSilent();
        if (err_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) drainErrors();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (begin_ > 0 && begin_ >= buffer_.size() / 2) {
                buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(begin_));
                begin_ = 0;
            }
            const std::size_t old = buffer_.size();
            buffer_.resize(old + kReadChunk);
            const ssize_t n = ::read(out_.get(), buffer_.data() + old, kReadChunk);
            buffer_.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
            if (n > 0) {
                deadline = clock::now() + options_.silenceTimeout;
            } else if (n == 0) {
                out_.reset();
                return buffer_.size() - begin_ >= wanted;
            } else if (errno != EAGAIN && errno != EINTR) {
                failStream("la lectura falló: " + systemReason(errno));
            }
        }
    }
    return true;
}

void WorkerProcess::request(wire::RequestKind kind, const std::string& table, std::string activity) {
    activity_ = std::move(activity);
    std::string message(5, '\0');
    message[0] = static_cast<char>(kind);
    const auto length = static_cast<std::uint32_t>(table.size());
    for (int i = 0; i < 4; ++i) message[1 + i] = static_cast<char>(length >> (8 * i));
    message += table;
    const bool sent = transferWhole(message.size(), [&](std::size_t done, std::size_t left) {
        return ::send(in_.get(), message.data() + done, left, MSG_NOSIGNAL);
    });
    if (!sent) failDead();  // the reader is gone
}

wire::FrameKind WorkerProcess::readFrame(std::vector<std::uint8_t>& payload) {
    if (!fill(wire::kFrameHeaderSize)) failDead();
    const std::uint8_t kind = buffer_[begin_];
    const std::uint32_t length = le32(buffer_.data() + begin_ + 1);
    if (!knownKind(kind) || length > wire::kMaxFrameSize) failStream("llegó un bloque desconocido");
    if (!fill(wire::kFrameHeaderSize + length)) failDead();
    const auto* start = buffer_.data() + begin_ + wire::kFrameHeaderSize;
    payload.assign(start, start + length);
    begin_ += wire::kFrameHeaderSize + length;
    return static_cast<wire::FrameKind>(kind);
}

void WorkerProcess::failDead() {
    // The reader closed its output: give it a moment to exit, then make sure it is gone.
    for (int i = 0; i < 200 && !reaped_; ++i) {
        if (reap(false) == pid_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
    drainErrors();
    std::string why;
    const bool memory = errorTail_.find("failed to allocate") != std::string::npos ||
                        errorTail_.find("Out of memory") != std::string::npos ||
                        errorTail_.find("bad_alloc") != std::string::npos;
    if (memory)
        why = "su lector superó su límite de memoria de " + std::to_string(options_.memoryLimitMb) + " MB";
    else if (WIFSIGNALED(status_))
        why = "su lector se detuvo de forma inesperada (señal " + std::to_string(WTERMSIG(status_)) +
              signalName(WTERMSIG(status_)) + ")";
    else
        why = "su lector terminó antes de acabar (código de salida " + std::to_string(WEXITSTATUS(status_)) + ")";
    // What the reader printed last (libmdb's own English diagnostics) is left out: the sentence
    // says what happened and where, which is what the operator can act on.
    throw accessError(jet::ReaderFailed, "HY000",
                      "No se pudo leer el archivo de Access " + quotedFile(file_) + " al " + activity_ + ": " + why +
                          ". Puede que el archivo esté dañado.",
                      source_);
}

void WorkerProcess::failSilent() {
    stop();
    const auto seconds = std::chrono::duration<double>(options_.silenceTimeout).count();
    char amount[32];
    std::snprintf(amount, sizeof amount, "%g", seconds);
    std::string spanish(amount);
    std::replace(spanish.begin(), spanish.end(), '.', ',');  // decimal comma
    throw accessError(jet::ReaderFailed, "HY000",
                      "No se pudo leer el archivo de Access " + quotedFile(file_) + " al " + activity_ +
                          ": su lector no envió nada durante " + spanish +
                          " segundos y se detuvo. Puede que el archivo esté dañado.",
                      source_);
}

void WorkerProcess::failStream(const std::string& what) {
    stop();
    throw accessError(jet::ReaderFailed, "HY000",
                      "No se pudo leer el archivo de Access " + quotedFile(file_) + " al " + activity_ +
                          ": la salida de su lector está rota (" + what + ").",
                      source_);
}

}  // namespace dbaccess::mdb
