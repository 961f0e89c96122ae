// exportador-mdb-worker: reads one Access file with libmdb on behalf of the program and streams
// what it read as frames (WireFormat.h) on its standard output. It runs as a separate process so
// that a damaged file which makes libmdb crash, loop or eat memory takes down only this process;
// its address space is capped here and the program watches it for silence.
//
//   exportador-mdb-worker [--memory-mb N] FILE
//
// then, on standard input, requests for the object list of MSysObjects, the rows of a table or
// the primary-key columns of a table, one after the other, until standard input closes. After a
// failure it reports and exits, so no request is served from a reader a damaged file has upset.
// Anything libmdb prints goes to standard error, never into the frame stream.
#include "dbaccess/mdb/WholeTransfer.h"
#include "dbaccess/mdb/WireFormat.h"
#include "dbaccess/mdb/worker/AccessFile.h"
#include "dbaccess/mdb/worker/CellDecoder.h"
#include "dbaccess/mdb/worker/FrameWriter.h"
#include "dbaccess/mdb/worker/WorkerFailure.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

using namespace dbaccess::mdb;
using namespace dbaccess::mdb::worker;

namespace {

constexpr unsigned long kDefaultMemoryMb = 1024;

void limitResources(unsigned long memoryMb) {
    rlimit memory{memoryMb << 20, memoryMb << 20};
    setrlimit(RLIMIT_AS, &memory);
    rlimit core{0, 0};  // a crash on a damaged file leaves no core file behind
    setrlimit(RLIMIT_CORE, &core);
}

// Frames go to a private copy of the standard output; the standard output itself is pointed at
// standard error so that nothing libmdb prints can break a frame.
int takeFrameChannel() {
    const int channel = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return channel;
}

// The columns a read offers, and those it leaves out with the reason. A multi-valued field
// (value lists, attachments, the version history of an append-only memo) stores in the row only
// the number of its list in a hidden table; that number looks like a value and is none. A column
// of a type this reader does not know, or a calculated column whose result type it does not know,
// has no value it could give without guessing.
struct ColumnChoice {
    std::vector<unsigned> offered;
    std::vector<std::pair<unsigned, std::string>> leftOut;
};

ColumnChoice chooseColumns(const TableHandle& table) {
    ColumnChoice out;
    for (unsigned i = 0; i < table.def->num_cols; ++i) {
        const int type = table.column(i)->col_type;
        const int result = table.resultTypes[i];
        if (type == MDB_COMPLEX)
            out.leftOut.emplace_back(i, "campo multivalor, de datos adjuntos o de historial de versiones: no se copia");
        else if (result != 0 && !CellDecoder::decodes(result, true))
            out.leftOut.emplace_back(i, "campo calculado de tipo " + std::to_string(result) + " no admitido");
        else if (result == 0 && !CellDecoder::decodes(type, false))
            out.leftOut.emplace_back(i, "tipo " + std::to_string(type) + " no admitido");
        else
            out.offered.push_back(i);
    }
    return out;
}

void columnsFrame(FrameWriter& out, const TableHandle& table, const ColumnChoice& choice) {
    out.beginFrame(wire::FrameKind::Columns);
    out.putU16(static_cast<std::uint16_t>(choice.offered.size()));
    for (unsigned i : choice.offered) {
        const MdbColumn* c = table.column(i);
        out.putText(c->name);
        // A calculated column is offered as the type of its result.
        out.putU8(static_cast<std::uint8_t>(table.resultTypes[i] != 0 ? table.resultTypes[i] : c->col_type));
        out.putU8((c->is_long_auto || c->is_uuid_auto) ? wire::kAutoNumber : 0);
    }
    out.putU16(static_cast<std::uint16_t>(choice.leftOut.size()));
    for (const auto& [i, why] : choice.leftOut) {
        out.putText(table.column(i)->name);
        out.putText(why);
    }
    out.putU64(static_cast<std::uint64_t>(static_cast<std::int64_t>(table.def->num_rows)));
    out.endFrame();
}

void textColumnsFrame(FrameWriter& out, std::initializer_list<std::pair<const char*, int>> columns) {
    out.beginFrame(wire::FrameKind::Columns);
    out.putU16(static_cast<std::uint16_t>(columns.size()));
    for (const auto& [name, type] : columns) {
        out.putText(name);
        out.putU8(static_cast<std::uint8_t>(type));
        out.putU8(0);
    }
    out.putU16(0);  // nothing left out
    out.putU64(static_cast<std::uint64_t>(wire::kNoRecordedRows));
    out.endFrame();
}

void endFrame(FrameWriter& out, unsigned long rows) {
    out.beginFrame(wire::FrameKind::End);
    out.putU64(rows);
    out.endFrame();
}

void streamObjects(FrameWriter& out, AccessFile& file) {
    const auto objects = file.objects();
    textColumnsFrame(out, {{"Name", MDB_TEXT}, {"Type", MDB_LONGINT}, {"Flags", MDB_LONGINT}});
    for (const ObjectEntry& e : objects) {
        out.beginFrame(wire::FrameKind::Row);
        out.textCell(e.name);
        out.integerCell(e.type);
        out.integerCell(e.flags);
        out.endFrame();
    }
    endFrame(out, objects.size());
}

void streamRows(FrameWriter& out, AccessFile& file, const std::string& tableName) {
    auto table = file.openTable(tableName);
    const ColumnChoice choice = chooseColumns(*table);
    columnsFrame(out, *table, choice);
    CellDecoder decode(file.handle());
    RowWalker rows(*table);
    while (rows.next()) {
        out.beginFrame(wire::FrameKind::Row);
        for (unsigned i : choice.offered) decode.write(out, *table->column(i), rows.fields()[i], table->resultTypes[i]);
        out.endFrame();
    }
    endFrame(out, rows.rowsRead());
}

void streamKeys(FrameWriter& out, AccessFile& file, const std::string& tableName) {
    auto table = file.openTable(tableName);
    textColumnsFrame(out, {{"COLUMN_NAME", MDB_TEXT}});
    unsigned long sent = 0;
    // libmdb returns nothing useful here: it leaves the indices in the table definition.
    mdb_read_indices(table->def);
    GPtrArray* indices = table->def->indices;
    for (unsigned i = 0; indices && i < indices->len; ++i) {
        const auto* index = static_cast<const MdbIndex*>(g_ptr_array_index(indices, i));
        if (index->index_type != 1) continue;  // 1: the primary key
        for (unsigned k = 0; k < index->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
            const int column = index->key_col_num[k] - 1;
            if (column < 0 || static_cast<unsigned>(column) >= table->def->num_cols)
                throw WorkerFailure(kJetDatabaseDamaged, "HY000",
                                    "la clave principal de la tabla '" + tableName +
                                        "' nombra una columna que no existe");
            out.beginFrame(wire::FrameKind::Row);
            out.textCell(table->column(static_cast<unsigned>(column))->name);
            out.endFrame();
            ++sent;
        }
        break;
    }
    endFrame(out, sent);
}

int usage() {
    std::fprintf(stderr, "uso: exportador-mdb-worker [--memory-mb N] ARCHIVO   (peticiones por la entrada estándar)\n");
    return 2;
}

bool readExactly(void* into, std::size_t size) {
    auto* p = static_cast<char*>(into);
    return transferWhole(size,
                         [&](std::size_t done, std::size_t left) { return ::read(STDIN_FILENO, p + done, left); });
}

// The next request; false once the program has closed our input.
bool nextRequest(wire::RequestKind& kind, std::string& table) {
    std::uint8_t header[5];
    if (!readExactly(header, sizeof header)) return false;
    kind = static_cast<wire::RequestKind>(header[0]);
    const std::uint32_t length = header[1] | header[2] << 8 | header[3] << 16 |
                                 static_cast<std::uint32_t>(header[4]) << 24;
    if (length > 65536) return false;
    table.assign(length, '\0');
    return readExactly(table.data(), length);
}

// Where a request was when it failed, for the failure's text.
std::string activity(wire::RequestKind kind, const std::string& table) {
    return kind == wire::RequestKind::Objects ? "al leer la lista de objetos" : "al leer la tabla '" + table + "'";
}

void failureFrame(FrameWriter& out, int native, const std::string& state, const std::string& text) {
    out.beginFrame(wire::FrameKind::Failure);
    out.putU32(static_cast<std::uint32_t>(native));
    out.putText(state);
    out.putText(text);
    out.endFrame();
    out.flush();
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    unsigned long memoryMb = kDefaultMemoryMb;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--memory-mb") == 0) {
        memoryMb = std::strtoul(argv[arg + 1], nullptr, 10);
        arg += 2;
    }
    if (argc - arg != 1) return usage();
    const std::string path = argv[arg];

    limitResources(memoryMb);
    // The program wants UTF-8 text and the file it named, nothing found along a search path.
    unsetenv("MDBICONV");
    unsetenv("MDBPATH");

    FrameWriter out(takeFrameChannel());
    std::unique_ptr<AccessFile> file;
    wire::RequestKind kind;
    std::string table;
    while (nextRequest(kind, table)) {
        try {
            if (!file) file = std::make_unique<AccessFile>(path);
            switch (kind) {
                case wire::RequestKind::Objects: streamObjects(out, *file); break;
                case wire::RequestKind::Rows: streamRows(out, *file, table); break;
                case wire::RequestKind::Keys: streamKeys(out, *file, table); break;
                default: throw WorkerFailure(kJetNotSupported, "HY000", "el lector recibió una petición desconocida");
            }
            out.flush();
        } catch (const WorkerFailure& failure) {
            out.abandonFrame();
            failureFrame(out, failure.nativeError, failure.sqlState, failure.what());
            return 0;
        } catch (const std::bad_alloc&) {
            out.abandonFrame();
            failureFrame(out, kJetReaderFailed, "HY001",
                         "su lector se quedó sin memoria (límite de " + std::to_string(memoryMb) + " MB) " +
                             activity(kind, table) + "; puede que el archivo esté dañado");
            return 0;
        } catch (const std::exception&) {
            // Whatever else a damaged file provokes in the reader: its own text ("basic_string…")
            // would tell the operator nothing, so the failure says where it happened.
            out.abandonFrame();
            failureFrame(out, kJetDatabaseDamaged, "HY000",
                         "el lector encontró datos que no puede interpretar " + activity(kind, table));
            return 0;
        }
    }
    return 0;
}
