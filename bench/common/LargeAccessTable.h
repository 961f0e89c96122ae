// A large Access table for the benchmarks, made from a small real one. No packaged library writes
// Access files, and the test files hold a few hundred rows at most, so the transfer's Access figures
// would otherwise rest on one small table read again and again. This copies a real Access file
// (Jet 3 or Jet 4) and grows one of its tables to any number of rows by appending data pages that
// hold that table's own row records again, in turn, as many as fit on a page:
//
//   - the table's live rows are taken from its data pages (page type 1 owned by its definition
//     page), in page order and slot order, which is the order both libmdb and mdb-reader read them;
//   - new data pages follow the end of the file, each headed like the originals (type, free space,
//     owner, row count, row offsets from the page's end), so row p of the grown table is the
//     original row p mod R (R the original count);
//   - the table's usage map becomes a reference-type map (the inline bitmap of a small table covers
//     a few thousand pages at most): one appended page holds the map record, a list of usage bitmap
//     pages (type 5), each covering (page size - 4) * 8 pages, which mark the original data pages
//     and the new ones;
//   - the table definition's row count is set to the new count, and its usage-map pointer to the
//     new record. The old map record and the free-space map are left as they were; readers ignore
//     them.
//
// The table's definition page is found through libmdb's catalogue (the one thing libmdb is used for
// here); everything else is read and written as bytes. The result is only ever a benchmark's
// input: it is verified by the benchmark against mdb-export and mdb-reader before anything is timed.
#pragma once

#include <string>

namespace benchdata {

struct GrownAccessTable {
    long originalRows = 0;  // R: the live rows the table held
    long rows = 0;          // the rows it holds now; row p is original row p mod R
    long dataPages = 0;     // data pages appended
    int pageSize = 0;
};

// Writes to `made` a copy of the Access file `original` in which `table` holds `rows` rows
// (at least the rows it already holds). Throws std::runtime_error when the file is not Jet 3 or
// Jet 4, the table is missing, empty, or holds a row record this cannot repeat (a deleted or
// overflowed row).
GrownAccessTable growAccessTable(const std::string& original, const std::string& table, long rows,
                                 const std::string& made);

}  // namespace benchdata
