// Copies a generated table (integer key, texts, numeric(15,2), dates, nulls; 10 columns) from one
// SQLite file to another three ways in one run and prints the rate of each:
//   layer  - through dbaccess the way the transfer copies: a forward-only read, and per row the
//            progress line's reads, AddNew, each field's name and value read and the value set on
//            the destination field (found by name and checked for "isautoincrement" once), Update;
//   bare   - a plain libsqlite3 loop: prepare, step, bind, step, in one transaction;
//   shell  - the sqlite3 shell: ATTACH and INSERT ... SELECT.
// Each copy runs three times, in turns, and its best time is reported.
// Usage: sqlite_copy_bench [rows] [work folder] [layer-only | bare-only]   (defaults: 1000000, a temporary folder)
#include "bench/common/MovimientosTable.h"
#include "dbaccess/Connection.h"
#include "dbaccess/Recordset.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

using benchdata::exec;
using benchdata::makeEmpty;
using benchdata::openFile;

long copyThroughLayer(const std::string& from, const std::string& to) {
    dbaccess::Connection source, dest;
    dbaccess::ConnectSettings settings;
    settings.database = from;
    source.Open(settings);
    settings.database = to;
    dest.Open(settings);
    dbaccess::Recordset sourceRows, destRows;
    sourceRows.Open("MOVIMIENTOS", source, dbaccess::adOpenForwardOnly, dbaccess::adLockReadOnly, -1);
    destRows.Open("SELECT TOP 1 * FROM MOVIMIENTOS", dest, dbaccess::adOpenDynamic, dbaccess::adLockOptimistic, -1);
    long copied = 0;
    dbaccess::Fields& in = sourceRows.fields();
    dbaccess::Fields& out = destRows.fields();
    // The transfer learns each destination field's position and "isautoincrement" answer once per
    // opened destination recordset (transfer::DestinationFields); so does this copy, by name.
    std::vector<std::int16_t> targetPosition;
    std::vector<char> copyField;
    for (std::int16_t i = 0; i < in.Count(); ++i) {
        dbaccess::Field& target = out.Item(in.Item(i).Name());
        std::int16_t position = 0;
        while (&out.Item(position) != &target) ++position;
        targetPosition.push_back(position);
        const dbaccess::Value& autoIncrement = target.properties().Item("isautoincrement").value();
        copyField.push_back(!autoIncrement.isNull() && !autoIncrement.asBoolean());
    }
    // Per row, the same calls into the layer as the transfer's row and field steps
    // (transfer/TransferRun.cpp): the progress line reads the first field's name and value as text;
    // the field count is read once; per field its name is read, its value read (held by reference: the
    // source row stays put until MoveNext) and set on the destination field, each reached anew
    // through fields() and Item.
    const dbaccess::Value* sourceValue = nullptr;
    std::size_t textRead = 0;  // used, so that the reads below are not optimised away
    while (!sourceRows.EOF()) {
        dbaccess::Field& first = sourceRows.fields().Item(std::int16_t{0});
        textRead += first.Name().size() + first.value().toText().size();
        destRows.AddNew();
        const std::int16_t fieldCount = sourceRows.fields().Count();
        for (std::int16_t i = 0; i < fieldCount; ++i) {
            textRead += sourceRows.fields().Item(i).Name().size();
            if (!copyField[static_cast<std::size_t>(i)]) continue;
            sourceValue = &sourceRows.fields().Item(i).value();
            destRows.fields().Item(targetPosition[static_cast<std::size_t>(i)]).setValue(*sourceValue);
        }
        destRows.Update();
        ++copied;
        sourceRows.MoveNext();
    }
    if (copied > 0 && textRead == 0) throw std::runtime_error("no field names or values were read");
    sourceRows.Close();
    destRows.Close();
    source.Close();
    dest.Close();
    return copied;
}

long copyBare(const std::string& from, const std::string& to) {
    sqlite3* src = openFile(from, false);
    sqlite3* dst = openFile(to, false);
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(src, "SELECT * FROM MOVIMIENTOS", -1, &select, nullptr);
    sqlite3_prepare_v2(dst, "INSERT INTO MOVIMIENTOS VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    exec(dst, "BEGIN");
    long copied = 0;
    const int columns = sqlite3_column_count(select);
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) sqlite3_bind_value(insert, i + 1, sqlite3_column_value(select, i));
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(dst));
        sqlite3_reset(insert);
        ++copied;
    }
    exec(dst, "COMMIT");
    sqlite3_finalize(select);
    sqlite3_finalize(insert);
    sqlite3_close(src);
    sqlite3_close(dst);
    return copied;
}

void copyWithShell(const std::string& from, const std::string& to) {
    std::string command = "sqlite3 '" + to + "' \"ATTACH '" + from +
                          "' AS s; INSERT INTO MOVIMIENTOS SELECT * FROM s.MOVIMIENTOS;\"";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("the sqlite3 shell failed");
}

// Row count and a checksum over every column, to show the three copies hold the same data.
std::string fingerprint(const std::string& path) {
    sqlite3* db = openFile(path, false);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT count(*), total(ID), sum(length(CODIGO)), sum(length(NOMBRE)), "
                       "sum(length(DESCRIPCION)), sum(IMPORTE), sum(SALDO), count(FECHA), max(FECHA), "
                       "sum(CANTIDAD), count(NOTA), count(CIUDAD), sum(typeof(IMPORTE) = 'real') FROM MOVIMIENTOS",
                       -1, &stmt, nullptr);
    std::string out;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* t = sqlite3_column_text(stmt, i);
            out += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "null");
        }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

struct Timing {
    double wall = 0;
    double cpu = 0;  // this process and its children: what the copy itself cost, whatever else runs
};

double cpuSeconds() {
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

template <class F>
Timing measure(F&& f) {
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    f();
    return {std::chrono::duration<double>(Clock::now() - start).count(), cpuSeconds() - cpuStart};
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
        QTemporaryDir tmp;
        const std::string dir = argc > 2 ? std::string(argv[2]) : tmp.path().toStdString();
        const std::string source = dir + "/source.sqlite", viaLayer = dir + "/layer.sqlite",
                          viaBare = dir + "/bare.sqlite", viaShell = dir + "/shell.sqlite";
        // For profiling one copy alone: "layer-only" or "bare-only" reuses the source of an earlier run.
        if (argc > 3 && (std::string(argv[3]) == "layer-only" || std::string(argv[3]) == "bare-only")) {
            const bool layerOnly = std::string(argv[3]) == "layer-only";
            const std::string& target = layerOnly ? viaLayer : viaBare;
            std::remove(target.c_str());
            makeEmpty(target);
            const Timing t = measure([&] { layerOnly ? copyThroughLayer(source, target) : copyBare(source, target); });
            std::printf("%s %.2f s wall, %.2f s cpu\n", layerOnly ? "layer" : "bare", t.wall, t.cpu);
            return 0;
        }
        std::remove(source.c_str());
        std::printf("generating %ld rows...\n", rows);
        benchdata::makeSource(source, rows, benchdata::Texts::Plain);

        // Each copy runs kRounds times, the three taking turns, and the best time of each counts:
        // on a shared machine a single run of either can be slowed by other work by well over the
        // margin being measured, and the best of several is the closest to what the copy itself costs.
        constexpr int kRounds = 3;
        long layerRows = 0, bareRows = 0;
        Timing bare{1e30, 1e30}, layer{1e30, 1e30}, shell{1e30, 1e30};
        auto keepBest = [](Timing& best, const Timing& t) {
            best.wall = std::min(best.wall, t.wall);
            best.cpu = std::min(best.cpu, t.cpu);
        };
        for (int round = 0; round < kRounds; ++round) {
            for (const std::string& p : {viaLayer, viaBare, viaShell}) {
                std::remove(p.c_str());
                makeEmpty(p);
            }
            // The bare loop runs first so that the source file is equally warm in the cache for the layer.
            keepBest(bare, measure([&] { bareRows = copyBare(source, viaBare); }));
            keepBest(layer, measure([&] { layerRows = copyThroughLayer(source, viaLayer); }));
            keepBest(shell, measure([&] { copyWithShell(source, viaShell); }));
        }

        const std::string expected = fingerprint(source);
        for (const std::string& p : {viaLayer, viaBare, viaShell})
            if (fingerprint(p) != expected) {
                std::printf("MISMATCH in %s:\n  %s\n  %s\n", p.c_str(), fingerprint(p).c_str(), expected.c_str());
                return 1;
            }
        if (layerRows != rows || bareRows != rows) {
            std::printf("row counts differ: layer %ld, bare %ld, expected %ld\n", layerRows, bareRows, rows);
            return 1;
        }
        std::printf("best of %d rounds\n%-6s %9s %14s %9s %14s\n", kRounds, "copy", "wall s", "rows/s wall", "cpu s",
                    "rows/s cpu");
        for (const auto& [name, t] : {std::pair{"layer", layer}, std::pair{"bare", bare}, std::pair{"shell", shell}})
            std::printf("%-6s %9.2f %14.0f %9.2f %14.0f\n", name, t.wall, rows / t.wall, t.cpu, rows / t.cpu);
        std::printf("layer / bare:  %.2fx wall, %.2fx cpu (goal 0.80x or better)\n", bare.wall / layer.wall,
                    bare.cpu / layer.cpu);
        std::printf("layer / shell: %.2fx wall, %.2fx cpu\n", shell.wall / layer.wall, shell.cpu / layer.cpu);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
