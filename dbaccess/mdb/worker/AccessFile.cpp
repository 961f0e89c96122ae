#include "dbaccess/mdb/worker/AccessFile.h"

#include "dbaccess/mdb/worker/CellDecoder.h"
#include "dbaccess/mdb/worker/WorkerFailure.h"

#include <cstring>

namespace dbaccess::mdb::worker {

namespace {

constexpr unsigned long kObjectListPage = 2;  // MSysObjects' definition page in every file
constexpr int kRowDeleted = 0x4000;            // flags in a row's offset entry
constexpr int kRowOffsetMask = 0x1fff;
constexpr long kObjectTypeTable = 1;
constexpr unsigned long kDefinitionPageMask = 0x00ffffff;
constexpr long kSystemObjectFlags = static_cast<long>(0x80000002u);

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
    pages_ = std::make_unique<PageInspector>(path, static_cast<std::size_t>(mdb_->fmt->pg_size));
}

AccessFile::~AccessFile() {
    if (mdb_) mdb_close(mdb_);
}

std::unique_ptr<TableHandle> AccessFile::openDefinition(const std::string& name, unsigned long page) {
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
    if (def.num_cols == 0 || def.num_cols > MDB_MAX_COLS)
        damaged("la tabla " + quoted(name) + " declara " + std::to_string(def.num_cols) + " columnas");
    if (!mdb_read_columns(table->def) || table->def->columns->len != def.num_cols)
        damaged("las columnas de la tabla " + quoted(name) + " no se pueden leer");
    checkUsageMap(*table->def, name, *pages_);
    checkColumns(*table->def, name);
    return table;
}

const std::vector<ObjectEntry>& AccessFile::objects() {
    if (objectsRead_) return objects_;
    auto list = openDefinition("MSysObjects", kObjectListPage);
    const int id = columnIndex(*list, "Id");
    const int name = columnIndex(*list, "Name");
    const int type = columnIndex(*list, "Type");
    const int flags = columnIndex(*list, "Flags");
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
        out.push_back(std::move(e));
    }
    checkCatalogue(out, *pages_);
    objects_ = std::move(out);
    objectsRead_ = true;
    return objects_;
}

std::unique_ptr<TableHandle> AccessFile::openTable(const std::string& name) {
    const std::string wanted = folded(name);
    for (const ObjectEntry& e : objects()) {
        if (folded(e.name) != wanted) continue;
        if (e.type != kObjectTypeTable)
            throw WorkerFailure(kJetNotSupported, "HYC00",
                                quoted(e.name) + " es una consulta guardada o una tabla vinculada, que este motor no lee");
        auto table = openDefinition(e.name, e.definitionPage);
        table->countIsReliable = (e.flags & kSystemObjectFlags) == 0;
        return table;
    }
    throw WorkerFailure(kJetCannotFindTable, "42S02",
                        "El motor de base de datos no puede encontrar la tabla o consulta de entrada " + quoted(name) +
                            ". Asegúrese de que existe y de que su nombre está escrito correctamente");
}

RowWalker::RowWalker(TableHandle& table) : table_(table), mdb_(table.entry.mdb), fields_(table.def->num_cols) {}

bool RowWalker::advancePage() {
    row_ = 0;
    return mdb_read_next_dpg(table_.def) != 0;
}

void RowWalker::finish() {
    finished_ = true;
    // libmdb takes a page it cannot read for the end of the table; the count the definition of a
    // user table keeps tells a complete table from a cut one, and a table that records no rows
    // must have none on its pages. (Access does not keep that count exact for its system tables.)
    const MdbTableDef* def = table_.def;
    if (table_.countIsReliable && def->num_rows != rowsRead_)
        damaged("la tabla " + quoted(def->name) + " dio " + std::to_string(rowsRead_) +
                " filas donde su definición declara " + std::to_string(def->num_rows));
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
        // More rows than the definition records: stop now rather than stream a table that a
        // damaged page map may make endless.
        if (table_.countIsReliable && rowsRead_ >= def->num_rows)
            damaged("la tabla " + quoted(def->name) + " tiene más filas de las " + std::to_string(def->num_rows) +
                    " que declara su definición");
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
