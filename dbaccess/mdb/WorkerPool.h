// The reader processes of one session. A read borrows a reader, and gives it back only when it
// read its answer to the end; a reader left mid-answer (a cursor dropped early, a failure, a
// reader that died) is ended instead, so the next read always starts on a reader in a known state.
// One idle reader is kept for the next read, which saves starting a process per table.
#pragma once

#include "dbaccess/mdb/WorkerProcess.h"

#include <memory>
#include <mutex>
#include <string>

namespace dbaccess::mdb {

class WorkerPool {
public:
    // `readable`, when valid, is what the readers read instead of `file` (a decrypted copy); errors
    // still name `file`.
    WorkerPool(WorkerOptions options, std::string file, std::string source, UniqueFd readable = {})
        : options_(std::move(options)),
          file_(std::move(file)),
          source_(std::move(source)),
          readable_(std::move(readable)) {}

    // An idle reader, or a new one. Throws the provider error of a reader that cannot start.
    std::unique_ptr<WorkerProcess> acquire();
    // The idle reader, or nothing: never starts one (a read asked ahead only uses a reader that
    // would otherwise wait).
    std::unique_ptr<WorkerProcess> takeIdle();
    // A reader that has finished its answer and can take the next request.
    void release(std::unique_ptr<WorkerProcess> worker);
    // The session is closing: the idle reader ends now, and readers given back later end too.
    void close();

    const std::string& file() const { return file_; }
    const std::string& source() const { return source_; }

private:
    WorkerOptions options_;
    std::string file_, source_;
    UniqueFd readable_;
    std::mutex mutex_;
    std::unique_ptr<WorkerProcess> idle_;
    bool closed_ = false;
};

}  // namespace dbaccess::mdb
