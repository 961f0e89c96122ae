// Cheap checks of an Access file's structure, made before libmdb is trusted with it. libmdb takes
// much of what a damaged file holds at face value: a catalogue page that is zeroed or cut off simply
// lists fewer objects, a page usage map that points at a foreign or missing page simply yields
// fewer rows, and a definition whose bytes were overwritten yields columns with impossible types
// or names. Each of these reads as a smaller but whole database unless someone checks, so the
// reader checks here that the pieces add up and reports the first that does not as damage:
//   - the catalogue holds the system tables every Access file has, and each table it lists points
//     at a page that is a table definition; every object it lists has a known type and a valid name;
//   - every page a table's usage map lists exists, is a data page and belongs to that table. The
//     map alone says which pages hold the table's rows, as it does for Access: a data page that
//     carries the table's id but is not in its map is no part of it (a page released by a delete
//     or a compaction keeps its old rows and its owner's id, and files Access wrote hold such
//     pages), so such pages are never read and never taken for damage. A definition page
//     overwritten with another table's is told instead by its usage map (AccessFile.h): no two
//     tables share one;
//   - every column of a type this reader knows has the size its type demands, and every column a
//     name a column can have. (A type it does not know is no damage: later versions of Access
//     add types, and such a column is left out of the rows and named, not read.)
// Pages are read straight from the file (never through libmdb's page buffers, which the walk over
// the rows is using), a page's first eight bytes at a time.
#pragma once

#include "dbaccess/mdb/UniqueFd.h"
#include "dbaccess/mdb/worker/LibMdb.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dbaccess::mdb::worker {

// One object listed in MSysObjects.
struct ObjectEntry {
    std::string name;
    long type = 0;
    long flags = 0;
    unsigned long definitionPage = 0;
    std::string properties;          // its LvProp bytes (read for tables of Access 2010 and later)
    bool propertiesReadable = true;  // false when those bytes could not be read
};

class PageInspector {
public:
    // Throws WorkerFailure when the file cannot be opened.
    PageInspector(const std::string& path, std::size_t pageSize);

    std::size_t pageCount() const { return pages_; }

    struct Head {
        std::uint8_t type = 0;
        std::uint32_t owner = 0;  // for a data page: its table's definition page
    };
    // The start of `page`; nullopt when it lies past the end of the file.
    std::optional<Head> head(std::uint32_t page) const;
    // The whole page; empty when it lies past the end of the file.
    std::vector<std::uint8_t> page(std::uint32_t page) const;
    // `size` bytes of `page` from `offset`; empty when they lie past the end of the page or file.
    std::vector<std::uint8_t> bytes(std::uint32_t page, std::size_t offset, std::size_t size) const;

private:
    UniqueFd fd_;
    std::size_t pageSize_;
    std::size_t pages_ = 0;
};

// Whether `name` can be the name of a table or a column: not empty, not starting with a blank, no
// control characters and none of . ! ` [ ].
bool isValidObjectName(std::string_view name);

// Each throws WorkerFailure (a damaged file) saying what does not add up.
void checkCatalogue(const std::vector<ObjectEntry>& objects, const PageInspector& pages);
// checkUsageMap gives back the pages of the map that hold live rows: the pages a read must reach.
std::set<std::uint32_t> checkUsageMap(const MdbTableDef& table, const std::string& name, const PageInspector& pages);
void checkColumns(const MdbTableDef& table, const std::string& name);

}  // namespace dbaccess::mdb::worker
