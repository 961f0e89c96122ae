// The benchmarks' table: MOVIMIENTOS, ten columns as a wholesaler's movements have them (integer
// key, texts, numeric(15,2), dates, nulls), generated in an SQLite file by one recursive INSERT so
// that a million rows take a second or two. The SQLite copy bench and the transfer bench both
// measure on it; written once here, so that their figures stay about the same rows.
//
// Its texts come in two kinds: plain ASCII, which the SQLite copy bench has always measured, and
// Spanish texts with accents and "ñ", which the transfer bench measures so that every road it
// compares carries UTF-8 beyond ASCII.
#pragma once

#include <sqlite3.h>

#include <string>

namespace benchdata {

// The table's CREATE TABLE in SQLite's spelling.
extern const char* const kMovimientosSchema;

enum class Texts { Plain, Spanish };

// Runs one statement; throws std::runtime_error with SQLite's message when it fails.
void exec(sqlite3* db, const std::string& sql);
// Opens (or, with `create`, makes) an SQLite file; throws std::runtime_error when it cannot.
sqlite3* openFile(const std::string& path, bool create);

// A new file at `path` (any file there is removed first) holding the empty table.
void makeEmpty(const std::string& path);
// The same with `rows` rows: row i has ID i, CODIGO 'C' and i in eight digits, and nulls in
// FECHA every 10th row, NOTA every 3rd and CIUDAD every 5th.
void makeSource(const std::string& path, long rows, Texts texts);

}  // namespace benchdata
