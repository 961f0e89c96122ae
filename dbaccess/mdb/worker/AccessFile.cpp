#include "dbaccess/mdb/worker/AccessFile.h"

#include "dbaccess/mdb/worker/CellDecoder.h"
#include "dbaccess/mdb/worker/TableProperties.h"
#include "dbaccess/mdb/worker/WorkerFailure.h"

#include <cstring>
#include <new>

namespace dbaccess::mdb::worker {

namespace {

constexpr unsigned long kObjectListPage = 2;  // MSysObjects' definition page in every file
constexpr int kRowDeleted = 0x4000;           // flags in a row's offset entry
constexpr int kRowOffsetMask = 0x1fff;
constexpr long kObjectTypeTable = 1;
// MSysObjects' types of the objects a FROM clause can name besides a local table: a table linked
// through ODBC, a saved query, a table linked in another file.
constexpr long kObjectTypeOdbcLink = 4;
constexpr long kObjectTypeQuery = 5;
constexpr long kObjectTypeLink = 6;

bool isRowSource(long type) {
    return type == kObjectTypeTable || type == kObjectTypeOdbcLink || type == kObjectTypeQuery ||
           type == kObjectTypeLink;
}
constexpr unsigned long kDefinitionPageMask = 0x00ffffff;

std::string quoted(const std::string& name) { return "'" + name + "'"; }

[[noreturn]] void damaged(const std::string& what) { throw WorkerFailure(kJetDatabaseDamaged, "HY000", what); }

std::string folded(const std::string& text) {
    gchar* f = g_utf8_casefold(text.c_str(), static_cast<gssize>(text.size()));
    std::string out(f ? f : "");
    g_free(f);
    return out;
}

int columnIndex(const TableHandle& table, const char* name) {
    for (unsigned i = 0; i < table.def->num_cols; ++i)
        if (g_ascii_strcasecmp(table.column(i)->name, name) == 0) return static_cast<int>(i);
    damaged("el catálogo (MSysObjects) no tiene la columna '" + std::string(name) + "'");
}

}  // namespace

TableHandle::~TableHandle() {
    if (def) mdb_free_tabledef(def);
}

AccessFile::AccessFile(const std::string& path) : path_(path) {
    mdb_ = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb_) throw WorkerFailure(kJetDatabaseDamaged, "HY000", "no se puede abrir como base de datos de Access");
    // From Jet 4 on, text is UTF-16; libmdb converts it as UCS-2, which turns every character
    // outside the Basic Multilingual Plane (a surrogate pair) into "??". Its conversion is
    // pointed at UTF-16 instead, for values and names alike.
    if (mdb_->f->jet_version != MDB_VER_JET3) {
        iconv_t utf16 = iconv_open("UTF-8", "UTF-16LE");
        // The C library always has this conversion; it fails only when the conversion's tables
        // cannot be loaded into the memory the reader is allowed.
        if (utf16 == reinterpret_cast<iconv_t>(-1)) throw std::bad_alloc();
        iconv_close(mdb_->iconv_in);
        mdb_->iconv_in = utf16;
    }
    pages_ = std::make_unique<PageInspector>(path, static_cast<std::size_t>(mdb_->fmt->pg_size));
}

AccessFile::~AccessFile() {
    if (mdb_) mdb_close(mdb_);
}

std::uint32_t AccessFile::checkUsageMapPlace(const std::string& name, unsigned long page) const {
    // libmdb reads the page map from the row the definition points at without checking that it
    // could: a map on a page past the end (a file cut short) would come from whatever page its
    // buffer held before, an empty map among them, and the table would read as having no rows.
    const std::vector<std::uint8_t> definition = pages_->page(static_cast<std::uint32_t>(page));
    const MdbFormatConstants& format = *mdb_->fmt;
    if (definition.size() < format.tab_usage_map_offset + 4u)
        damaged("la definición de la tabla " + quoted(name) + " no se puede leer");
    const std::uint8_t* at = definition.data() + format.tab_usage_map_offset;
    const std::uint32_t pageRow = at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    const std::uint32_t mapPage = pageRow >> 8, mapRow = pageRow & 0xff;
    const std::vector<std::uint8_t> holder = pages_->page(mapPage);
    const bool rowThere = holder.size() >= format.row_count_offset + 2u && holder[0] == kDataPage &&
                          mapRow < static_cast<std::uint32_t>(holder[format.row_count_offset] |
                                                              holder[format.row_count_offset + 1] << 8);
    if (!rowThere)
        damaged("el mapa de páginas de la tabla " + quoted(name) + " debería estar en la fila " +
                std::to_string(mapRow) + " de la página " + std::to_string(mapPage) + ", que no la tiene");
    return pageRow;
}

void AccessFile::checkUnsharedUsageMap(const ObjectEntry& table, std::uint32_t pageRow) {
    // Each table has a usage map of its own, in a row no other table points at. A definition page
    // overwritten with another table's (or a catalogue entry pointed at another table's
    // definition) reads as a whole table with the other one's columns and rows, and its own rows
    // stay behind unlisted; the shared map row is what gives it away.
    if (!usageMapRows_) {
        usageMapRows_.emplace();
        for (const ObjectEntry& e : objects()) {
            if (e.type != kObjectTypeTable) continue;
            const auto at = pages_->bytes(static_cast<std::uint32_t>(e.definitionPage), mdb_->fmt->tab_usage_map_offset,
                                          4);
            if (at.size() == 4)
                usageMapRows_->emplace(at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24, &e);
        }
    }
    const auto [from, to] = usageMapRows_->equal_range(pageRow);
    for (auto it = from; it != to; ++it)
        if (it->second != &table)
            damaged("las tablas " + quoted(table.name) + " y " + quoted(it->second->name) +
                    " dicen tener el mismo mapa de páginas (fila " + std::to_string(pageRow & 0xff) + " de la página " +
                    std::to_string(pageRow >> 8) + "): la definición de una de ellas ocupa el lugar de la de la otra");
}

bool AccessFile::mayHaveCalculatedColumns() const { return mdb_->f->jet_version >= MDB_VER_ACCDB_2010; }

std::unique_ptr<TableHandle> AccessFile::openDefinition(const std::string& name, unsigned long page,
                                                        const ObjectEntry* entry) {
    auto table = std::make_unique<TableHandle>();
    table->entry.mdb = mdb_;
    table->entry.object_type = MDB_TABLE;
    table->entry.table_pg = page;
    std::snprintf(table->entry.object_name, sizeof table->entry.object_name, "%s", name.c_str());
    // libmdb reads whatever page it is pointed at as a definition.
    const auto head = pages_->head(static_cast<std::uint32_t>(page));
    if (!head || head->type != kDefinitionPage)
        damaged("la definición de la tabla " + quoted(name) + " no está en la página " + std::to_string(page) +
                " que indica el catálogo");
    table->def = mdb_read_table(&table->entry);
    if (!table->def) damaged("la definición de la tabla " + quoted(name) + " no se puede leer");
    // libmdb walks this map to find the table's pages and crashes on a missing or malformed one.
    const MdbTableDef& def = *table->def;
    if (!def.usage_map || def.map_sz < 5 || def.usage_map[0] > 1)
        damaged("la tabla " + quoted(name) + " no tiene un mapa de páginas válido");
    const std::uint32_t mapRow = checkUsageMapPlace(name, page);
    if (entry) checkUnsharedUsageMap(*entry, mapRow);
    if (def.num_cols == 0 || def.num_cols > MDB_MAX_COLS)
        damaged("la tabla " + quoted(name) + " declara " + std::to_string(def.num_cols) + " columnas");
    if (!mdb_read_columns(table->def) || table->def->columns->len != def.num_cols)
        damaged("las columnas de la tabla " + quoted(name) + " no se pueden leer");
    table->pagesWithRows = checkUsageMap(*table->def, name, *pages_);
    checkColumns(*table->def, name);
    table->resultTypes.assign(def.num_cols, 0);
    if (entry && mayHaveCalculatedColumns()) {
        const auto calculated = entry->propertiesReadable ? calculatedResultTypes(entry->properties) : std::nullopt;
        if (!calculated)
            damaged("las propiedades de la tabla " + quoted(name) +
                    " no se pueden leer, y sin ellas no se sabe cómo leer sus columnas calculadas");
        for (unsigned i = 0; i < def.num_cols; ++i)
            if (const auto found = calculated->find(foldedName(table->column(i)->name)); found != calculated->end())
                table->resultTypes[i] = found->second;
    }
    return table;
}

const std::vector<ObjectEntry>& AccessFile::objects() {
    if (objectsRead_) return objects_;
    auto list = openDefinition("MSysObjects", kObjectListPage);
    const int id = columnIndex(*list, "Id");
    const int name = columnIndex(*list, "Name");
    const int type = columnIndex(*list, "Type");
    const int flags = columnIndex(*list, "Flags");
    const int properties = mayHaveCalculatedColumns() ? columnIndex(*list, "LvProp") : -1;
    CellDecoder decode(mdb_);
    std::vector<ObjectEntry> out;
    RowWalker rows(*list);
    while (rows.next()) {
        const auto& f = rows.fields();
        ObjectEntry e;
        e.name = decode.text(*list->column(name), f[name]).value_or("");
        e.type = static_cast<long>(decode.integer(*list->column(type), f[type]).value_or(0));
        e.flags = static_cast<long>(decode.integer(*list->column(flags), f[flags]).value_or(0));
        e.definitionPage = static_cast<unsigned long>(decode.integer(*list->column(id), f[id]).value_or(0)) &
                           kDefinitionPageMask;
        // A table's properties matter only when it is read; bytes that cannot be read then
        // refuse that table, not the whole file.
        if (properties >= 0 && e.type == kObjectTypeTable) {
            try {
                e.properties = decode.binary(*list->column(properties), f[properties]).value_or("");
            } catch (const WorkerFailure&) {
                e.propertiesReadable = false;
            }
        }
        out.push_back(std::move(e));
    }
    checkCatalogue(out, *pages_);
    objects_ = std::move(out);
    objectsRead_ = true;
    return objects_;
}

std::unique_ptr<TableHandle> AccessFile::openTable(const std::string& name) {
    // Access lets a form, a report, a macro or a module carry a table's name, and sample databases
    // do exactly that; only a table, a link or a saved query can be the source of rows, and when
    // one of those shares its name with such an object the rows are the table's, not the form's.
    const std::string wanted = folded(name);
    const ObjectEntry* found = nullptr;
    for (const ObjectEntry& e : objects()) {
        if (!isRowSource(e.type) || folded(e.name) != wanted) continue;
        if (e.type == kObjectTypeTable) return openDefinition(e.name, e.definitionPage, &e);
        if (!found) found = &e;
    }
    if (found)
        throw WorkerFailure(kJetNotSupported, "HYC00",
                            quoted(found->name) +
                                " es una consulta guardada o una tabla vinculada, que este motor no lee");
    throw WorkerFailure(kJetCannotFindTable, "42S02",
                        "El motor de base de datos no puede encontrar la tabla o consulta de entrada " + quoted(name) +
                            ". Asegúrese de que existe y de que su nombre está escrito correctamente");
}

RowWalker::RowWalker(TableHandle& table) : table_(table), mdb_(table.entry.mdb), fields_(table.def->num_cols) {}

bool RowWalker::advancePage() {
    row_ = 0;
    if (mdb_read_next_dpg(table_.def) == 0) return false;
    // libmdb's walk goes forward through the map; a page seen again means a map that loops.
    const auto page = static_cast<std::uint32_t>(table_.def->cur_phys_pg);
    if (!visited_.insert(page).second)
        damaged("la tabla " + quoted(table_.def->name) + " vuelve a la página " + std::to_string(page));
    return true;
}

void RowWalker::finish() {
    finished_ = true;
    // libmdb takes a page it cannot read for the end of the table: every page of the map that
    // holds live rows must have been walked. (The row count the definition records is no proof
    // either way: Access itself leaves it behind the rows its pages hold.)
    for (std::uint32_t page : table_.pagesWithRows)
        if (!visited_.count(page))
            damaged("la lectura de la tabla " + quoted(table_.def->name) + " terminó sin llegar a la página " +
                    std::to_string(page) + ", que tiene filas suyas");
}

bool RowWalker::next() {
    if (finished_) return false;
    MdbTableDef* def = table_.def;
    if (!started_) {
        started_ = true;
        mdb_rewind_table(def);
        if (!advancePage()) {
            finish();
            return false;
        }
    }
    for (;;) {
        const unsigned rows = static_cast<unsigned>(mdb_get_int16(mdb_->pg_buf, mdb_->fmt->row_count_offset));
        if (row_ >= rows) {
            if (!advancePage()) break;
            continue;
        }
        const unsigned row = row_++;
        int start = 0;
        size_t size = 0;
        const int found = mdb_find_row(mdb_, static_cast<int>(row), &start, &size);
        if (start & kRowDeleted) continue;
        if (found != 0)
            damaged("la fila " + std::to_string(row) + " de la página " + std::to_string(def->cur_phys_pg) +
                    " de la tabla " + quoted(def->name) + " tiene una posición no válida");
        if (size == 0) continue;
        if (mdb_crack_row(def, start & kRowOffsetMask, size, fields_.data()) < 0)
            damaged("la fila " + std::to_string(row) + " de la página " + std::to_string(def->cur_phys_pg) +
                    " de la tabla " + quoted(def->name) + " no se puede descodificar");
        ++rowsRead_;
        return true;
    }
    finish();
    return false;
}

}  // namespace dbaccess::mdb::worker
