// Copies an Access table into a SQLite file two ways in one run and prints the rate of each:
//   engine   - through dbaccess the way the transfer copies: the Access engine's forward-only read,
//              and per row AddNew, a field lookup by name with its "isautoincrement" check, the value
//              set, Update on a SQLite destination;
//   pipeline - mdb-export piped into the sqlite3 shell's ".import --csv /dev/stdin".
// No Access file at hand holds 100,000 rows and nothing here writes Access files, so the largest
// table of the test files (testIndexCodesV1997.mdb, Table1: 275 rows) is read again and again, the
// same number of times on both sides, until the wanted row count is reached; each read starts a
// fresh reader on the engine side and a fresh mdb-export on the pipeline side.
// Usage: mdb_copy_bench [rows] [access file] [table]   (defaults: 100000, the file and table above)
#include "dbaccess/Connection.h"
#include "dbaccess/Recordset.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

void exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string why = message ? message : "unknown";
        sqlite3_free(message);
        throw std::runtime_error(why);
    }
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// A destination table with the source's column names (SQLite keeps whatever type arrives).
void makeDestination(const std::string& path, const std::string& table, const std::vector<std::string>& columns) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + path);
    std::string sql = "CREATE TABLE " + quoted(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + quoted(columns[i]);
    exec(db, sql + ")");
    sqlite3_close(db);
}

long long rowCount(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + quoted(table)).c_str(), -1, &stmt, nullptr);
    long long n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return n;
}

dbaccess::ConnectSettings accessSpec(const std::string& file) {
    dbaccess::ConnectSettings settings;
    settings.provider = std::string(dbaccess::kJet40Provider);
    settings.database = file;
    settings.accessMode = true;
    return settings;
}

std::vector<std::string> columnsOf(const std::string& file, const std::string& table, long& rows) {
    dbaccess::Connection source;
    source.Open(accessSpec(file));
    dbaccess::Recordset rs;
    rs.Open(table, source, dbaccess::adOpenForwardOnly, dbaccess::adLockReadOnly, -1);
    std::vector<std::string> names;
    for (std::int16_t i = 0; i < rs.fields().Count(); ++i) names.push_back(rs.fields().Item(i).Name());
    rows = 0;
    while (!rs.EOF()) {
        ++rows;
        rs.MoveNext();
    }
    return names;
}

long copyThroughEngine(const std::string& file, const std::string& table, const std::string& to, long repeats) {
    dbaccess::Connection source, dest;
    source.Open(accessSpec(file));
    dbaccess::ConnectSettings destSpec;
    destSpec.database = to;
    dest.Open(destSpec);
    dbaccess::Recordset destRows;
    destRows.Open("SELECT TOP 1 * FROM " + quoted(table), dest, dbaccess::adOpenDynamic, dbaccess::adLockOptimistic,
                  -1);
    dbaccess::Fields& out = destRows.fields();
    long copied = 0;
    for (long pass = 0; pass < repeats; ++pass) {
        dbaccess::Recordset sourceRows;
        sourceRows.Open(table, source, dbaccess::adOpenForwardOnly, dbaccess::adLockReadOnly, -1);
        dbaccess::Fields& in = sourceRows.fields();
        while (!sourceRows.EOF()) {
            destRows.AddNew();
            for (std::int16_t i = 0; i < in.Count(); ++i) {
                dbaccess::Field& target = out.Item(in.Item(i).Name());
                const dbaccess::Value& autoIncrement = in.Item(i).properties().Item("isautoincrement").value();
                if (autoIncrement.isNull() || !autoIncrement.asBoolean()) target.setValue(in.Item(i).value());
            }
            destRows.Update();
            ++copied;
            sourceRows.MoveNext();
        }
        sourceRows.Close();
    }
    destRows.Close();
    dest.Close();
    source.Close();
    return copied;
}

void copyThroughPipeline(const std::string& file, const std::string& table, const std::string& to, long repeats) {
    const std::string command = "for i in $(seq " + std::to_string(repeats) + "); do LC_ALL=C mdb-export -H '" + file +
                                "' '" + table + "'; done | sqlite3 '" + to + "' \".import --csv /dev/stdin " + table +
                                "\"";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("the mdb-export | sqlite3 pipeline failed");
}

template <class F>
double seconds(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const long wanted = argc > 1 ? std::atol(argv[1]) : 100000;
        const std::string file = argc > 2 ? argv[2] : std::string(ACCESS_FIXTURES_DIR) + "/testIndexCodesV1997.mdb";
        const std::string table = argc > 3 ? argv[3] : "Table1";
        QTemporaryDir tmp;
        const std::string viaEngine = tmp.path().toStdString() + "/engine.sqlite";
        const std::string viaPipeline = tmp.path().toStdString() + "/pipeline.sqlite";

        long perPass = 0;
        const auto columns = columnsOf(file, table, perPass);
        if (perPass == 0) throw std::runtime_error("the table has no rows");
        const long repeats = (wanted + perPass - 1) / perPass;
        std::printf("%s, table %s: %ld rows, read %ld times on both sides = %ld rows\n", file.c_str(), table.c_str(),
                    perPass, repeats, perPass * repeats);
        makeDestination(viaEngine, table, columns);
        makeDestination(viaPipeline, table, columns);

        long copied = 0;
        const double pipeline = seconds([&] { copyThroughPipeline(file, table, viaPipeline, repeats); });
        const double engine = seconds([&] { copied = copyThroughEngine(file, table, viaEngine, repeats); });

        const long long inEngine = rowCount(viaEngine, table), inPipeline = rowCount(viaPipeline, table);
        std::printf("engine   %8.3f s  %10.0f rows/s  (%lld rows)\n", engine, copied / engine, inEngine);
        std::printf("pipeline %8.3f s  %10.0f rows/s  (%lld rows)\n", pipeline, inPipeline / pipeline, inPipeline);
        std::printf("engine / pipeline: %.2fx (goal: at least 2x)\n", pipeline / engine);
        if (inEngine != inPipeline || inEngine != perPass * repeats) {
            std::printf("ROW COUNT MISMATCH\n");
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
}
