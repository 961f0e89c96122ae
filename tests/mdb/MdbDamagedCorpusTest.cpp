// Hundreds of damaged copies of the real Access files, each opened, listed and read table by table
// through the engine as "Conectar" and "Importar" would. Every copy must either read whole and
// identical to its original or be refused with a provider error naming the file. A copy that reads
// without an error yet differs is allowed only when flipped bytes may have landed inside a stored
// value (a letter of a name, a digit of a number) and the catalogue, the columns and the row counts
// are all still those of the original; no format check can tell such a value from a real one. In
// the same way, a flip inside the stored password (or the date that masks it) gives the file
// another password, so "not a valid password" is then the right answer. A crashed or hung reader,
// an error that does not name the file and any other "wrong password" fail the test. The counts
// are printed at the end.
#include "tests/mdb/AccessFixtures.h"
#include "tests/mdb/corpus/CorpusReading.h"
#include "tests/mdb/corpus/DamageCorpus.h"

#include <ftw.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>

using namespace mdbcorpus;

namespace {

constexpr std::uint32_t kSeed = 20240611;
constexpr int kCopiesPerOriginal = 42;
// Bounds that only say a reader did not hang: generous, since the copies are read on two threads
// while other tests share the machine (a sound read takes milliseconds).
constexpr double kSecondsPerFile = 60.0;


// A temporary folder for the corpus, removed afterwards; MDB_CORPUS_KEEP=<folder> (an existing
// folder) keeps the damaged files there instead, to look at one by hand.
class TemporaryFolder {
public:
    TemporaryFolder() {
        if (const char* keep = std::getenv("MDB_CORPUS_KEEP"); keep && *keep) {
            path_ = keep;
            keep_ = true;
            return;
        }
        char pattern[] = "/tmp/mdb-damaged-corpus-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TemporaryFolder() {
        if (keep_) return;
        ::nftw(
            path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool keep_ = false;
};

bool acceptable(Outcome outcome, const DamagedFile& file) {
    switch (outcome) {
        case Outcome::CleanIdentical:
        case Outcome::ProviderError: return true;
        case Outcome::ValueDifference: return mayOnlyChangeValues(file.kind);
        case Outcome::MisleadingPassword: return touchesPasswordField(file);
        default: return false;
    }
}

}  // namespace

TEST(DamagedCorpus, EveryCopyReadsWholeOrIsRefusedNamingTheFile) {
    REQUIRE_ACCESS_FIXTURES();
    dbaccess::mdb::WorkerOptions options;
    options.silenceTimeout = std::chrono::seconds(20);
    options.memoryLimitMb = 512;

    std::vector<Original> originals;
    std::vector<Snapshot> baseline;
    for (const auto& o : mdbtest::kEveryFixtureFile) {
        if (o.pagesEncrypted) continue;
        originals.push_back({mdbtest::fixture(o.file), o.password});
        const Reading r = readEverything(originals.back().path, o.password, options);
        ASSERT_TRUE(r.snapshot) << o.file << ": " << r.error->description();
        baseline.push_back(*r.snapshot);
    }

    TemporaryFolder folder;
    const auto corpus = makeDamagedCorpus(originals, folder.path(), kSeed, kCopiesPerOriginal);
    ASSERT_GE(corpus.size(), 600u);

    const auto start = std::chrono::steady_clock::now();
    std::vector<Outcome> outcomes(corpus.size());
    std::vector<std::string> errors(corpus.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < corpus.size();) {
            const DamagedFile& f = corpus[i];
            const Reading r = readEverything(f.path, f.original->password, options);
            const auto which = static_cast<std::size_t>(f.original - originals.data());
            outcomes[i] = classify(r, baseline[which], f.path, kSecondsPerFile);
            if (r.error) errors[i] = r.error->description();
        }
    };
    std::thread helper(work);
    work();
    helper.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::map<Outcome, int> counts;
    std::map<std::pair<DamageKind, Outcome>, int> byKind;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        ++counts[outcomes[i]];
        ++byKind[{corpus[i].kind, outcomes[i]}];
        EXPECT_TRUE(acceptable(outcomes[i], corpus[i]))
            << corpus[i].path << " (" << corpus[i].what << "): " << outcomeName(outcomes[i])
            << (errors[i].empty() ? "" : " — " + errors[i]);
    }
    std::cout << "Read without error but different where flipped bytes may sit inside stored values:\n";
    for (std::size_t i = 0; i < corpus.size(); ++i)
        if (outcomes[i] == Outcome::ValueDifference || outcomes[i] == Outcome::MisleadingPassword)
            std::cout << "  " << corpus[i].path.substr(folder.path().size() + 1) << " (" << corpus[i].what
                      << "): " << outcomeName(outcomes[i]) << "\n";
    std::cout << "Damaged Access files tried: " << corpus.size() << " in " << seconds << " s\n";
    for (const auto& [outcome, n] : counts) std::cout << "  " << outcomeName(outcome) << ": " << n << "\n";
    std::cout << "By kind of damage:\n";
    for (const auto& [key, n] : byKind)
        std::cout << "  " << kindName(key.first) << " / " << outcomeName(key.second) << ": " << n << "\n";
}
