#include "dbaccess/mdb/worker/FileStructure.h"

#include "dbaccess/mdb/worker/WorkerFailure.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <set>

namespace dbaccess::mdb::worker {

namespace {

constexpr long kObjectTypeTable = 1;
constexpr unsigned long kCatalogueDefinitionPage = 2;
// The system tables that every Access file from Jet 3 on lists in its catalogue.
constexpr const char* kSystemTables[] = {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"};

[[noreturn]] void damaged(const std::string& what) { throw WorkerFailure(kJetDatabaseDamaged, "HY000", what); }

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// The size a fixed column of `type` takes in a row; 0 when the type has none to check.
int fixedSize(int type) {
    switch (type) {
        case MDB_BYTE: return 1;
        case MDB_INT: return 2;
        case MDB_LONGINT:
        case MDB_FLOAT:
        case MDB_COMPLEX: return 4;
        case MDB_MONEY:
        case MDB_DOUBLE:
        case MDB_DATETIME:
        case kMdbBigInt: return 8;
        case MDB_REPID: return 16;
        case MDB_NUMERIC: return 17;
        case kMdbExtendedDate: return kExtendedDateSize;
        default: return 0;
    }
}

std::string folded(const char* text) {
    gchar* f = g_utf8_casefold(text, -1);
    std::string out(f ? f : "");
    g_free(f);
    return out;
}

// The object types MSysObjects uses: tables, databases, containers, links, queries,
// relationships and constraints from 1 up; forms, reports, macros, modules and other documents
// of Access itself from -32768 up.
bool isKnownObjectType(long type) { return (type >= 1 && type <= 10) || (type >= -32768 && type <= -32756); }

// The rows of a data page not flagged as deleted; each has a 16-bit entry after the row count.
std::size_t liveRows(const std::vector<std::uint8_t>& page, std::size_t rowCountOffset) {
    constexpr unsigned kDeleted = 0x4000;
    if (page.size() < rowCountOffset + 2) return 0;
    const std::size_t rows = page[rowCountOffset] | page[rowCountOffset + 1] << 8;
    std::size_t live = 0;
    for (std::size_t r = 0; r < rows && rowCountOffset + 4 + 2 * r <= page.size(); ++r) {
        const std::size_t at = rowCountOffset + 2 + 2 * r;
        if (!((page[at] | page[at + 1] << 8) & kDeleted)) ++live;
    }
    return live;
}

}  // namespace

PageInspector::PageInspector(const std::string& path, std::size_t pageSize)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), pageSize_(pageSize) {
    struct stat info {};
    if (!fd_ || ::fstat(fd_.get(), &info) != 0)
        throw WorkerFailure(kJetDatabaseDamaged, "HY000", "el archivo no se puede abrir para leerlo");
    pages_ = static_cast<std::size_t>(info.st_size) / pageSize_;
}

std::optional<PageInspector::Head> PageInspector::head(std::uint32_t page) const {
    std::uint8_t bytes[8];
    if (page >= pages_ ||
        ::pread(fd_.get(), bytes, sizeof bytes, static_cast<off_t>(page) * static_cast<off_t>(pageSize_)) !=
            static_cast<ssize_t>(sizeof bytes))
        return std::nullopt;
    return Head{bytes[0], le32(bytes + 4)};
}

std::vector<std::uint8_t> PageInspector::page(std::uint32_t page) const {
    std::vector<std::uint8_t> bytes(pageSize_);
    if (page >= pages_ ||
        ::pread(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(page) * static_cast<off_t>(pageSize_)) !=
            static_cast<ssize_t>(bytes.size()))
        return {};
    return bytes;
}

std::vector<std::uint8_t> PageInspector::bytes(std::uint32_t page, std::size_t offset, std::size_t size) const {
    std::vector<std::uint8_t> out(size);
    if (page >= pages_ || offset + size > pageSize_ ||
        ::pread(fd_.get(), out.data(), size,
                static_cast<off_t>(page) * static_cast<off_t>(pageSize_) + static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(size))
        return {};
    return out;
}

bool isValidObjectName(std::string_view name) {
    if (name.empty() || name.front() == ' ') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '.' || c == '!' || c == '`' || c == '[' || c == ']') return false;
    return true;
}

void checkCatalogue(const std::vector<ObjectEntry>& objects, const PageInspector& pages) {
    for (const char* required : kSystemTables) {
        bool found = false;
        for (const ObjectEntry& e : objects) found |= e.type == kObjectTypeTable && e.name == required;
        if (!found) damaged(std::string("el catálogo no contiene la tabla de sistema ") + required);
    }
    for (const ObjectEntry& e : objects) {
        if (!isKnownObjectType(e.type))
            damaged("el catálogo contiene un objeto de tipo desconocido (" + std::to_string(e.type) + ")");
        if (!isValidObjectName(e.name))
            damaged("el catálogo contiene un nombre de objeto que no es válido (" + quoted(e.name) + ")");
        if (e.type != kObjectTypeTable) continue;
        if (e.name == "MSysObjects" && e.definitionPage != kCatalogueDefinitionPage)
            damaged("el catálogo sitúa su propia definición fuera de su lugar");
        const auto head = pages.head(static_cast<std::uint32_t>(e.definitionPage));
        if (!head || head->type != kDefinitionPage)
            damaged("el catálogo sitúa la definición de la tabla " + quoted(e.name) + " en la página " +
                    std::to_string(e.definitionPage) + ", que no es una definición de tabla");
    }
}

std::set<std::uint32_t> checkUsageMap(const MdbTableDef& table, const std::string& name, const PageInspector& pages) {
    const std::uint32_t owner = static_cast<std::uint32_t>(table.entry->table_pg);
    const unsigned char* map = table.usage_map;
    const std::size_t size = static_cast<std::size_t>(table.map_sz);
    std::set<std::uint32_t> withRows;
    const MdbFormatConstants& format = *table.entry->mdb->fmt;
    auto requireOwned = [&](std::uint64_t page) {
        const auto head = page <= UINT32_MAX ? pages.head(static_cast<std::uint32_t>(page)) : std::nullopt;
        if (!head)
            damaged("el mapa de páginas de la tabla " + quoted(name) + " nombra la página " + std::to_string(page) +
                    ", que está más allá del final del archivo");
        if (head->type != kDataPage || head->owner != owner)
            damaged("el mapa de páginas de la tabla " + quoted(name) + " nombra la página " + std::to_string(page) +
                    ", que no es una página de datos de esa tabla");
        if (liveRows(pages.page(static_cast<std::uint32_t>(page)), format.row_count_offset) > 0)
            withRows.insert(static_cast<std::uint32_t>(page));
    };
    if (map[0] == 0) {  // a start page and a bitmap of the pages that follow it
        const std::uint64_t start = le32(map + 1);
        for (std::size_t bit = 0; bit < (size - 5) * 8; ++bit)
            if (map[5 + bit / 8] & (1u << (bit % 8))) requireOwned(start + bit);
        return withRows;
    }
    // A list of bitmap pages, each covering the next (page size - 4) * 8 pages.
    const std::size_t perMapPage = (static_cast<std::size_t>(table.entry->mdb->fmt->pg_size) - 4) * 8;
    for (std::size_t index = 0; 1 + 4 * index + 4 <= size; ++index) {
        const std::uint32_t mapPage = le32(map + 1 + 4 * index);
        if (mapPage == 0) continue;
        const std::vector<std::uint8_t> bitmap = pages.page(mapPage);
        if (bitmap.empty() || bitmap[0] != kUsageBitmapPage)
            damaged("el mapa de páginas de la tabla " + quoted(name) + " remite a la página " +
                    std::to_string(mapPage) + ", que no es un mapa de páginas");
        for (std::size_t bit = 0; bit < perMapPage; ++bit)
            if (bitmap[4 + bit / 8] & (1u << (bit % 8))) requireOwned(index * perMapPage + bit);
    }
    return withRows;
}

void checkColumns(const MdbTableDef& table, const std::string& name) {
    std::set<std::string> seen;
    for (unsigned i = 0; i < table.num_cols; ++i) {
        const auto* c = static_cast<const MdbColumn*>(g_ptr_array_index(table.columns, i));
        const std::string column = "la columna " + std::to_string(i + 1) + " de la tabla " + quoted(name);
        if (!isValidObjectName(c->name))
            damaged(column + " tiene un nombre que no es válido (" + quoted(c->name) + ")");
        if (!seen.insert(folded(c->name)).second)
            damaged("la tabla " + quoted(name) + " repite la columna " + quoted(c->name));
        const int size = fixedSize(c->col_type);
        if (c->is_fixed && size != 0 && c->col_size != size)
            damaged(column + " (" + quoted(c->name) + ") ocupa " + std::to_string(c->col_size) +
                    " bytes, que no es el tamaño de su tipo");
    }
}

}  // namespace dbaccess::mdb::worker
