// A failure the reader process can describe: it ends the stream with a Failure frame carrying
// these texts instead of dying. The numbers follow Jet's own where Jet has one for the case.
#pragma once

#include <stdexcept>
#include <string>

namespace dbaccess::mdb::worker {

struct WorkerFailure : std::runtime_error {
    WorkerFailure(int native, std::string state, const std::string& text)
        : std::runtime_error(text), nativeError(native), sqlState(std::move(state)) {}
    int nativeError;
    std::string sqlState;
};

// Jet's numbers for the failures the reader reports.
inline constexpr int kJetCannotFindTable = 3078;  // the input table or query cannot be found
inline constexpr int kJetDatabaseDamaged = 3343;  // unrecognized database format / damaged file
inline constexpr int kJetNotSupported = 3251;     // operation not supported for this type of object
inline constexpr int kJetReaderFailed = 3049;     // the file cannot be read (the reader itself failed)

}  // namespace dbaccess::mdb::worker
