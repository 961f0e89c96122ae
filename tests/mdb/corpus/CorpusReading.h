// What "Conectar" and "Importar" would get from one Access file — the catalogue, then every user
// table in full — and how a damaged copy's reading compares with its original's. The outcome of a
// damaged file is one of: read whole and identical to the original; refused with a provider error
// that names the file; read without an error but different (only in values, as flipped bytes inside
// a stored value can make it, or in its shape: tables, columns or rows missing or added); or a
// failure of the engine itself: its reader crashed or hung, an error that does not name the file
// or passes on the reader's internal text, or a claim that the (right) password is wrong.
#pragma once

#include "dbaccess/Error.h"
#include "dbaccess/Value.h"
#include "dbaccess/mdb/WorkerProcess.h"

#include <optional>
#include <string>
#include <vector>

namespace mdbcorpus {

struct TableContent {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<dbaccess::Value>> rows;
};

struct Snapshot {
    std::vector<std::pair<std::string, std::string>> catalogue;  // (name, type) as listed
    std::vector<TableContent> tables;                            // every "TABLE", in catalogue order
};

struct Reading {
    std::optional<Snapshot> snapshot;      // when everything read without an error
    std::optional<dbaccess::Error> error;  // the first error otherwise
    double seconds = 0;
};

Reading readEverything(const std::string& path, const std::string& password,
                       const dbaccess::mdb::WorkerOptions& options);

enum class Outcome {
    CleanIdentical,
    ProviderError,
    ValueDifference,
    ShapeDifference,
    ReaderCrash,
    Hang,
    UnclearError,
    MisleadingPassword,
};

const char* outcomeName(Outcome outcome);

// `secondsLimit` is the time after which a reading counts as a hang even if it ended.
Outcome classify(const Reading& damaged, const Snapshot& original, const std::string& path, double secondsLimit);

}  // namespace mdbcorpus
