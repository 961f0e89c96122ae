// Damaged copies of real Access files, made the same way on every run: a fixed seed drives which
// pages are hit and how, so a count that changes between two runs means the engine changed, not
// the corpus. The pages of each original are sorted by what they hold (table definitions, the
// catalogue's data pages, other tables' data pages) so that every kind of damage reaches the
// structures it is meant to test: flipped bytes in data, definition and catalogue pages, zeroed
// pages, a page overwritten with a copy of another, a file cut at a page boundary, and damage to
// the first page. The files go to a folder the caller owns (a temporary one in the tests); they
// are never kept in the project.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mdbcorpus {

enum class DamageKind { DataFlip, DefinitionFlip, CatalogueFlip, ZeroedPage, DuplicatedPage, Truncated, HeaderFlip };

// The kind's name as the test prints it.
const char* kindName(DamageKind kind);

// Flipped bytes can land inside a stored value (a letter of a name, a digit of a number), which no
// format check can tell from a real value; the other kinds always break the file's structure.
bool mayOnlyChangeValues(DamageKind kind);

struct Original {
    std::string path;
    std::string password;  // the right one; empty for a file without a password
};

struct DamagedFile {
    std::string path;          // the damaged copy
    const Original* original;  // what it was made from
    DamageKind kind;
    std::string what;                  // "page 12 (catalogue): 3 bytes flipped at 140, 141, 907"
    std::vector<std::size_t> flipped;  // the file offsets of the flipped bytes
};

// Whether the damage changed the bytes the first page keeps the database password in, or the
// creation date that masks them from Jet 4 on: the file then holds another password, and nobody
// can tell it from one the operator forgot.
bool touchesPasswordField(const DamagedFile& file);

// Makes `perOriginal` damaged copies of each original in `folder`, cycling through the kinds.
// Throws std::runtime_error when an original cannot be read.
std::vector<DamagedFile> makeDamagedCorpus(const std::vector<Original>& originals, const std::string& folder,
                                           std::uint32_t seed, int perOriginal);

}  // namespace mdbcorpus
