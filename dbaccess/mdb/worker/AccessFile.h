// The reader process's view of one Access file through libmdb: opening it read-only, finding and
// opening a table's definition with the cheap checks that keep libmdb away from its known crashes
// (a missing or damaged page usage map, a definition that cannot be read) and from reading a
// damaged file as a smaller whole one (FileStructure.h), and walking a table's rows as libmdb's
// cracked fields. A table's rows are those on the pages its usage map names, as Access reads
// them: pages outside the map that still carry the table's id are left over from deletes and
// compactions. The row count a definition records is not kept exact by Access (files it wrote
// record fewer rows than their pages hold), so it is never compared with the rows read; instead
// the walk must reach every page of the map that holds live rows, which is what tells a complete
// read from one libmdb cut short. A definition that is a copy of another table's is told by the
// usage map it names, which no two tables share. The object list is read straight from
// MSysObjects, without the property lists libmdb's own catalogue parser would read.
#pragma once

#include "dbaccess/mdb/worker/FileStructure.h"
#include "dbaccess/mdb/worker/LibMdb.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dbaccess::mdb::worker {

// One opened table definition; keeps the catalogue entry libmdb's definition points to.
struct TableHandle {
    TableHandle() = default;
    TableHandle(const TableHandle&) = delete;
    TableHandle& operator=(const TableHandle&) = delete;
    ~TableHandle();
    MdbCatalogEntry entry{};
    MdbTableDef* def = nullptr;
    std::set<std::uint32_t> pagesWithRows;  // the pages of its map that hold live rows
    // Per column: the type of a calculated column's result (Access's type numbers), 0 for a
    // column that is not calculated.
    std::vector<int> resultTypes;
    const MdbColumn* column(unsigned i) const {
        return static_cast<const MdbColumn*>(g_ptr_array_index(def->columns, i));
    }
};

class AccessFile {
public:
    explicit AccessFile(const std::string& path);  // throws WorkerFailure
    ~AccessFile();
    AccessFile(const AccessFile&) = delete;
    AccessFile& operator=(const AccessFile&) = delete;

    MdbHandle* handle() const { return mdb_; }
    const std::string& path() const { return path_; }

    // Every object of MSysObjects (tables, queries, links, forms, …), read once per file.
    const std::vector<ObjectEntry>& objects();

    // The user or system table of that name (letter case ignored; a form, report, macro or module
    // of the same name is passed over); throws WorkerFailure naming it when it is missing, is a
    // query or a link, or its definition is damaged.
    std::unique_ptr<TableHandle> openTable(const std::string& name);

    // Opens the definition at `page`; checks the usage map and reads the columns. `properties` are
    // the table's LvProp bytes, for its calculated columns.
    std::unique_ptr<TableHandle> openDefinition(const std::string& name, unsigned long page,
                                                const ObjectEntry* entry = nullptr);
    // Access 2010 and later: the versions whose tables may have calculated columns.
    bool mayHaveCalculatedColumns() const;

private:
    // Both throw WorkerFailure; the first gives back where the map is (its page << 8 | its row).
    std::uint32_t checkUsageMapPlace(const std::string& name, unsigned long page) const;
    void checkUnsharedUsageMap(const ObjectEntry& table, std::uint32_t pageRow);
    std::string path_;
    MdbHandle* mdb_ = nullptr;
    std::unique_ptr<PageInspector> pages_;
    std::vector<ObjectEntry> objects_;
    bool objectsRead_ = false;
    // Every local table of the catalogue by the row its definition names for its usage map.
    std::optional<std::multimap<std::uint32_t, const ObjectEntry*>> usageMapRows_;
};

// Walks the live rows of a table page by page. Deleted rows are passed over; a row whose bytes do
// not decode is a WorkerFailure (libmdb would skip it silently), and so is a walk that visits a
// page twice or ends before it has visited every page of the map that holds live rows.
class RowWalker {
public:
    explicit RowWalker(TableHandle& table);
    // The fields of the next row, in column order, with their bytes in the handle's page buffer.
    bool next();
    const std::vector<MdbField>& fields() const { return fields_; }
    unsigned long rowsRead() const { return rowsRead_; }

private:
    bool advancePage();
    void finish();
    TableHandle& table_;
    MdbHandle* mdb_;
    std::vector<MdbField> fields_;
    bool started_ = false;
    bool finished_ = false;
    unsigned row_ = 0;
    unsigned long rowsRead_ = 0;
    std::set<std::uint32_t> visited_;
};

}  // namespace dbaccess::mdb::worker
