/*
 * Builds the damaged copies. Each original is read whole and its pages sorted by what they hold.
 * Each copy then gets one kind of damage, chosen by cycling through the seven kinds. A single
 * Damager, seeded once, makes every random choice across all originals and copies, so the same
 * seed, originals and order give the same files and descriptions. Damage lands only on the first
 * page or on pages that a table definition owns, never on free space. Each copy is written to the
 * caller's folder under the original's base name, the copy's index and the original's extension,
 * and returned with what was done and which offsets were flipped.
 */
#include "tests/mdb/corpus/DamageCorpus.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace mdbcorpus {

namespace {

// Values of a page's first byte that mark the page's sort.
constexpr std::uint8_t kDataPage = 0x01, kDefinitionPage = 0x02;
constexpr std::uint32_t kCatalogueDefinitionPage = 2;  // MSysObjects' definition, in every file
// HeaderFlip only hits bytes below this offset in page 0.
constexpr std::size_t kHeaderSpan = 0x100;             // where the first page keeps its fields

// Little-endian 32-bit read; the caller must keep at + 3 inside the file.
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The page numbers of one original, by what each page holds.
struct PageMap {
    std::size_t pageSize = 4096;
    std::size_t pages = 0;
    std::vector<std::size_t> definitions, catalogue, data;
};

PageMap mapPages(const std::vector<std::uint8_t>& file) {
    PageMap m;
    // A zero byte at offset 0x14 selects 2048-byte pages; any other value, or a file too short to
    // have that byte, selects 4096.
    m.pageSize = file.size() > 0x14 && file[0x14] == 0 ? 2048 : 4096;
    // Integer division drops a trailing partial page; page 0 is skipped by both scans below.
    m.pages = file.size() / m.pageSize;
    for (std::size_t p = 1; p < m.pages; ++p) {
        const std::size_t at = p * m.pageSize;
        if (file[at] == kDefinitionPage) m.definitions.push_back(p);
    }
    // Data pages whose owner is no table definition are free space: damage there changes nothing.
    for (std::size_t p = 1; p < m.pages; ++p) {
        const std::size_t at = p * m.pageSize;
        // The owning definition's page number is read from bytes 4 to 7 of the page.
        const std::uint32_t owner = le32(file, at + 4);
        // The owner is checked against the page count before it is used as an index, so a stray
        // value cannot read past the file.
        if (file[at] != kDataPage || owner >= m.pages || file[owner * m.pageSize] != kDefinitionPage) continue;
        (owner == kCatalogueDefinitionPage ? m.catalogue : m.data).push_back(p);
    }
    return m;
}

class Damager {
public:
    explicit Damager(std::uint32_t seed) : random_(seed) {}

    // Gives 0 for n == 0; pick is only called on non-empty lists.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random_() % n); }
    std::size_t pick(const std::vector<std::size_t>& from) { return from[below(from.size())]; }

    // Flips 1 to 4 bytes in [start, start + span); says which.
    std::string flip(std::vector<std::uint8_t>& file, std::size_t start, std::size_t span) {
        // count is 1 to 4, and offsets are drawn independently, so two may fall on the same byte.
        const std::size_t count = 1 + below(4);
        std::string where;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = start + below(span);
            // Recorded from the file's start, while the description lists offsets from start; for
            // a page they differ by the page's own offset.
            flipped.push_back(at);
            // XOR with a value from 1 to 255 always changes the byte it hits.
            file[at] ^= static_cast<std::uint8_t>(1 + below(255));
            where += (i ? ", " : "") + std::to_string(at - start);
        }
        return std::to_string(count) + " byte(s) flipped at " + where;
    }

    // Public so that makeDamagedCorpus can move it into each DamagedFile and then empty it.
    std::vector<std::size_t> flipped;  // since the last take

private:
    std::mt19937 random_;
};

std::vector<std::uint8_t> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Copies every byte; binary mode keeps line-end bytes as they are.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Drops the folder and the last extension, e.g. "a/b/x.mdb" gives "x"; a name with no dot
    // stays whole.
    return name.substr(0, name.find_last_of('.'));
}

std::string extension(const std::string& path) {
    const auto dot = path.find_last_of('.');
    // Keeps the dot, e.g. ".mdb"; empty when the path has none.
    return dot == std::string::npos ? "" : path.substr(dot);
}

// Damages `file` in place with `kind`; false when the original has no page of the kind's sort.
bool damage(std::vector<std::uint8_t>& file, const PageMap& pages, DamageKind kind, Damager& d, std::string& what) {
    const std::size_t size = pages.pageSize;
    // Picks one page from the list and flips bytes anywhere in its full size; an empty list gives
    // false and leaves the file untouched.
    auto pageFlip = [&](const std::vector<std::size_t>& from, const char* sort) {
        if (from.empty()) return false;
        const std::size_t p = d.pick(from);
        what = "page " + std::to_string(p) + " (" + sort + "): " + d.flip(file, p * size, size);
        return true;
    };
    // Definition, catalogue and owned data pages together; no page is in two lists, because
    // definition and data pages differ in their first byte.
    std::vector<std::size_t> structured = pages.definitions;
    structured.insert(structured.end(), pages.catalogue.begin(), pages.catalogue.end());
    structured.insert(structured.end(), pages.data.begin(), pages.data.end());
    switch (kind) {
        case DamageKind::DataFlip: return pageFlip(pages.data, "data");
        case DamageKind::DefinitionFlip: return pageFlip(pages.definitions, "table definition");
        case DamageKind::CatalogueFlip: return pageFlip(pages.catalogue, "catalogue");
        // Needs no page list and never fails, which is why it serves as the fallback.
        case DamageKind::HeaderFlip: what = "page 0 (header): " + d.flip(file, 0, kHeaderSpan); return true;
        case DamageKind::ZeroedPage: {
            if (structured.empty()) return false;
            const std::size_t p = d.pick(structured);
            // Zeroing also clears the page's sort byte.
            std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(p * size), size, 0);
            what = "page " + std::to_string(p) + " zeroed";
            return true;
        }
        case DamageKind::DuplicatedPage: {
            if (structured.size() < 2) return false;
            const std::size_t fromIndex = d.below(structured.size());
            std::size_t toIndex = d.below(structured.size());
            // With at least two entries, moving to the next index keeps source and target apart;
            // example: 3 entries and both draws 2 give target index 0.
            if (toIndex == fromIndex) toIndex = (toIndex + 1) % structured.size();  // never onto itself
            const std::size_t from = structured[fromIndex], to = structured[toIndex];
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(from * size), size,
                        file.begin() + static_cast<std::ptrdiff_t>(to * size));
            what = "page " + std::to_string(from) + " copied over page " + std::to_string(to);
            return true;
        }
        case DamageKind::Truncated: {
            if (pages.pages < 3) return false;
            // keep ranges over 2 to pages − 1, so at least one page is always lost: a 10-page file
            // keeps 2 to 9 pages.
            const std::size_t keep = 2 + d.below(pages.pages - 2);  // at least the header and one more page
            // Cutting to whole pages also drops any trailing partial page.
            file.resize(keep * size);
            what = "cut after page " + std::to_string(keep - 1) + " of " + std::to_string(pages.pages);
            return true;
        }
    }
    // Reached only for a value outside the enumerators.
    return false;
}

}  // namespace

const char* kindName(DamageKind kind) {
    switch (kind) {
        case DamageKind::DataFlip: return "bytes flipped in a data page";
        case DamageKind::DefinitionFlip: return "bytes flipped in a table definition";
        case DamageKind::CatalogueFlip: return "bytes flipped in the catalogue";
        case DamageKind::ZeroedPage: return "page zeroed";
        case DamageKind::DuplicatedPage: return "page duplicated";
        case DamageKind::Truncated: return "cut at a page boundary";
        case DamageKind::HeaderFlip: return "header damaged";
    }
    return "?";
}

bool touchesPasswordField(const DamagedFile& file) {
    // flipped holds file offsets, and only HeaderFlip touches page 0, so these offsets compare
    // directly with the bounds.
    constexpr std::size_t kPassword = 0x42, kPasswordEnd = 0x42 + 40, kCreated = 0x72, kCreatedEnd = 0x7a;
    if (file.kind != DamageKind::HeaderFlip) return false;
    for (std::size_t at : file.flipped)
        if ((at >= kPassword && at < kPasswordEnd) || (at >= kCreated && at < kCreatedEnd)) return true;
    return false;
}

bool mayOnlyChangeValues(DamageKind kind) {
    // True for the four kinds that flip bytes; zeroing, duplicating and cutting count as always
    // breaking the structure.
    return kind == DamageKind::DataFlip || kind == DamageKind::DefinitionFlip || kind == DamageKind::CatalogueFlip ||
           kind == DamageKind::HeaderFlip;
}

std::vector<DamagedFile> makeDamagedCorpus(const std::vector<Original>& originals, const std::string& folder,
                                           std::uint32_t seed, int perOriginal) {
    // Cycled by copy index: with perOriginal 9, copies 0–6 get each kind once, and copies 7 and 8
    // get DataFlip and DefinitionFlip again.
    static constexpr DamageKind kinds[] = {DamageKind::DataFlip,       DamageKind::DefinitionFlip,
                                           DamageKind::CatalogueFlip,  DamageKind::ZeroedPage,
                                           DamageKind::DuplicatedPage, DamageKind::Truncated,
                                           DamageKind::HeaderFlip};
    Damager d(seed);
    std::vector<DamagedFile> out;
    for (const Original& original : originals) {
        // An unreadable original stops the whole run with std::runtime_error.
        const std::vector<std::uint8_t> bytes = readWhole(original.path);
        const PageMap pages = mapPages(bytes);
        for (int i = 0; i < perOriginal; ++i) {
            // Each copy starts from the undamaged bytes, so damage never piles up from one copy to
            // the next.
            std::vector<std::uint8_t> copy = bytes;
            std::string what;
            DamageKind kind = kinds[static_cast<std::size_t>(i) % std::size(kinds)];
            // A kind the original has no page for falls back to damaging the header.
            if (!damage(copy, pages, kind, d, what)) {
                kind = DamageKind::HeaderFlip;
                damage(copy, pages, kind, d, what);
            }
            // Example: "/in/x.mdb", copy 3 gives folder + "/x-3.mdb".
            const std::string path = folder + "/" + baseName(original.path) + "-" + std::to_string(i) +
                                     extension(original.path);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(copy.data()), static_cast<std::streamsize>(copy.size()));
            // original points into originals, which must outlive the returned list and not be
            // reallocated.
            out.push_back({path, &original, kind, std::move(what), std::move(d.flipped)});
            // A moved-from vector is valid but not guaranteed empty, so it is cleared before the
            // next copy records its flips.
            d.flipped.clear();
        }
    }
    return out;
}

}  // namespace mdbcorpus
