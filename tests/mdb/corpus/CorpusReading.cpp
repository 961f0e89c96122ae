/*
 * Reads one Access file through the engine, the same way for originals and damaged copies, then
 * sorts a damaged copy's reading into one Outcome. readEverything opens a session, lists the
 * catalogue, and reads every row of each "TABLE" entry in catalogue order. It records either the
 * whole Snapshot or the first dbaccess::Error, and the elapsed seconds in both cases. classify
 * looks at the time first, then at the error's native code and text. Only an error-free reading is
 * compared with the original's Snapshot, first in full and then by shape alone.
 */
#include "tests/mdb/corpus/CorpusReading.h"

#include "dbaccess/mdb/AccessErrors.h"
#include "dbaccess/mdb/MdbEngine.h"

#include <algorithm>
#include <chrono>
#include <tuple>

namespace mdbcorpus {

namespace {

using dbaccess::Value;

// Builds settings for the Jet 4.0 provider with the file as the database and the given password,
// which may be empty.
dbaccess::ConnectSettings settingsFor(const std::string& path, const std::string& password) {
    dbaccess::ConnectSettings s;
    s.provider = std::string(dbaccess::kJet40Provider);
    s.database = path;
    s.password = password;
    s.accessMode = true;
    return s;
}

// True when any one of the words occurs anywhere in text; an empty word list gives false.
bool mentions(const std::string& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.find(w) != std::string::npos; });
}

// What the catalogue and the tables look like without their values: how many objects are listed,
// and each table's column and row counts.
std::vector<std::tuple<std::string, std::size_t, std::size_t>> shapeOf(const Snapshot& s) {
    // Catalogue entries keep only their type and tables only their counts, so a changed name or
    // value leaves the shape equal, and sorting makes order irrelevant. Example: catalogue (A,
    // TABLE) with table A of 3 columns and 5 rows gives {("", 3, 5), ("TABLE", 0, 0)}.
    std::vector<std::tuple<std::string, std::size_t, std::size_t>> out;
    for (const auto& [name, type] : s.catalogue) out.emplace_back(type, 0, 0);
    for (const auto& t : s.tables) out.emplace_back("", t.columns.size(), t.rows.size());
    std::sort(out.begin(), out.end());
    return out;
}

bool sameContent(const Snapshot& a, const Snapshot& b) {
    // Tables are compared by position, so the same tables read in another order count as different
    // content.
    if (a.catalogue != b.catalogue || a.tables.size() != b.tables.size()) return false;
    for (std::size_t i = 0; i < a.tables.size(); ++i)
        if (a.tables[i].name != b.tables[i].name || a.tables[i].columns != b.tables[i].columns ||
            a.tables[i].rows != b.tables[i].rows)
            return false;
    return true;
}

}  // namespace

Reading readEverything(const std::string& path, const std::string& password,
                       const dbaccess::mdb::WorkerOptions& options) {
    Reading r;
    const auto start = std::chrono::steady_clock::now();
    try {
        auto session = dbaccess::mdb::openSession(settingsFor(path, password), options);
        Snapshot s;
        std::vector<Value> row;
        // row is reused for every fetch; each listing row gives its columns 2 and 3 as the entry's
        // name and type.
        for (auto listing = session->tables(); listing->next(row);)
            s.catalogue.emplace_back(row[2].asText(), row[3].asText());
        for (const auto& [name, type] : s.catalogue) {
            // Only "TABLE" entries are read; other catalogue entries appear in the snapshot only
            // as their name and type.
            if (type != "TABLE") continue;
            auto cursor = session->query(session->translateSql(name), {});
            TableContent t;
            t.name = name;
            for (const auto& c : cursor->columns()) t.columns.push_back(c.name);
            while (cursor->next(row)) t.rows.push_back(row);
            s.tables.push_back(std::move(t));
        }
        // Set only after every table has been read, so a failure partway leaves snapshot empty and
        // error set.
        r.snapshot = std::move(s);
    } catch (const dbaccess::Error& e) {
        // Only dbaccess::Error is caught; any other exception leaves this function without a
        // Reading.
        r.error = e;
    }
    // Measured outside the try, so a reading that failed also reports how long it took.
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::CleanIdentical: return "read whole, identical";
        case Outcome::ProviderError: return "provider error naming the file";
        case Outcome::ValueDifference: return "read without error, values differ";
        case Outcome::ShapeDifference: return "read without error, tables/columns/rows differ";
        case Outcome::ReaderCrash: return "reader crashed";
        case Outcome::Hang: return "reader hung";
        case Outcome::UnclearError: return "error not naming the file, or in the reader's internal words";
        case Outcome::MisleadingPassword: return "right password called wrong";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

Outcome classify(const Reading& damaged, const Snapshot& original, const std::string& path, double secondsLimit) {
    // Time comes first: a reading slower than the limit is a hang even if it then ended with a
    // result or an error.
    if (damaged.seconds > secondsLimit) return Outcome::Hang;
    if (damaged.error) {
        const dbaccess::Error& e = *damaged.error;
        const std::string& text = e.description();
        // 0 when the error carries no provider errors, so neither of the ReaderFailed tests below
        // can match it.
        const long native = e.providerErrors().empty() ? 0 : e.providerErrors().front().nativeError;
        // The reader's failure text is matched in its English and its Spanish wording.
        if (native == dbaccess::mdb::jet::ReaderFailed && mentions(text, {"signal", "señal"}))
            return Outcome::ReaderCrash;
        if (native == dbaccess::mdb::jet::ReaderFailed && mentions(text, {"sent nothing", "no envió nada"}))
            return Outcome::Hang;
        // Any not-valid-password answer counts as misleading, whatever the description says.
        if (native == dbaccess::mdb::jet::NotValidPassword) return Outcome::MisleadingPassword;
        // An error that is not a provider failure, whose text lacks the file's path, or that shows
        // library internals is unclear; only what passes all three is a plain provider error.
        if (e.number() != dbaccess::errc::ProviderFailure || text.find(path) == std::string::npos ||
            mentions(text, {"what()", "basic_string", "std::", "terminate"}))
            return Outcome::UnclearError;
        return Outcome::ProviderError;
    }
    // No error means readEverything set the snapshot; identical content is tried first, then equal
    // shapes mean that only values changed.
    if (sameContent(*damaged.snapshot, original)) return Outcome::CleanIdentical;
    return shapeOf(*damaged.snapshot) == shapeOf(original) ? Outcome::ValueDifference : Outcome::ShapeDifference;
}

}  // namespace mdbcorpus
