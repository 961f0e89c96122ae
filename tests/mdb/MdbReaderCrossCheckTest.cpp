// Every value of every table of every real Access file, compared with what an independent reader,
// the npm package mdb-reader, reads from the same file. Its dump (crosscheck/mdb-reader-dump.mjs)
// gives each cell in a plain text form; ours is put in the same form here and the two must agree
// cell for cell, except where mdb-reader is known to be wrong or where this program leaves a
// column out on purpose: each such case is listed below with the reason, and the test fails when
// a listed case no longer shows (so the list never outlives the fault it excuses). Where
// mdb-reader is wrong, the tests on those files check our values against Jackcess's assertions.
//
// mdb-reader is not part of the build: scripts/test.sh installs it with npm into build/mdb-reader
// and names that folder in MDB_READER_DIR; elsewhere the test skips (under EXPORTADOR_REQUIRE_LIVE
// it fails instead, like every test whose prerequisite is missing).
#include "dbaccess/mdb/WorkerCursor.h"
#include "tests/common/Prerequisites.h"
#include "tests/mdb/AccessFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

using namespace dbaccess;
using namespace mdbtest;

namespace {

// Cells where the two readers disagree and mdb-reader is the one that is wrong, or where this
// program leaves the column out; `rows` empty means every row of the column.
struct KnownDifference {
    const char* file;
    const char* table;
    const char* column;
    std::set<int> rows;
    const char* why;
};

const KnownDifference kKnown[] = {
    // mdb-reader reads a calculated column's stored result from the start of its 20-byte head,
    // by the type of the definition instead of the result type (Jackcess's assertions agree with us).
    {"ace/calcFieldTestV2010.accdb", "Table1", "LastFirst", {}, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", "LastFirstLen", {}, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", "MonthlySalary", {}, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", "IsRich", {}, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", "AllNames", {}, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", "WeeklySalary", {}, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", "SalaryTest", {}, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", "BoolTest", {}, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", "DecimalTest", {}, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", "FloatTest", {}, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", "BigNumTest", {}, "mdb-reader: calculated column read with its head"},
    {"ace/extDateTestV2019.accdb", "Table1", "DateNormalCalc", {}, "mdb-reader: calculated column read with its head"},
    // Before 1899-12-30 Access stores the day as a negative whole part and the time as a
    // positive fraction; mdb-reader takes the double as one signed number of days, so the day
    // comes out one early and the time mirrored (12:45 as 11:15). DateExtStr beside it agrees with us.
    {"ace/extDateTestV2019.accdb", "Table1", "DateNormal", {6, 7, 8}, "mdb-reader: a date before 1899 with a time"},
    {"testIndexCodesV1997.mdb", "Table6", "data", {6, 11}, "mdb-reader: a date before 1899 with a time"},
    {"testIndexCodesV1997.mdb", "Table6_desc", "data", {6, 11}, "mdb-reader: a date before 1899 with a time"},
    // Jet 3 text in code page 1252 holding the five bytes that page leaves undefined (0x81, 0x8D,
    // 0x8F, 0x90, 0x9D): neither reader has a character for them; we give '?', mdb-reader U+FFFD.
    {"testIndexCodesV1997.mdb", "Table1", "data", {34, 48, 50, 51, 65}, "both: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb",
     "Table1_desc",
     "data",
     {209, 223, 224, 226, 240},
     "both: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb",
     "Table14",
     "data",
     {34, 48, 50, 51, 65},
     "both: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb",
     "Table14_desc",
     "data",
     {34, 48, 50, 51, 65},
     "both: a byte code page 1252 leaves undefined"},
    // The attachment field: mdb-reader gives its files' names; this program leaves it out.
    {"ace/attachments.accdb", "Table1", "Attachments", {}, "left out here: attachment field"},
};

std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string twoDigits(int v, int width = 2) {
    std::string s = std::to_string(v);
    return std::string(s.size() < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - s.size() : 0,
                       '0') +
           s;
}

// Our value in the dump's form; dates to the nanosecond.
std::string plain(const Value& v) {
    switch (v.type()) {
        case ValueType::Null: return "NULL";
        case ValueType::Boolean: return v.asBoolean() ? "true" : "false";
        case ValueType::Integer: return std::to_string(v.asInteger());
        case ValueType::Decimal: return v.asDecimal().text;
        case ValueType::Double: {
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", v.asReal());
            return text;
        }
        case ValueType::Text: return escaped(v.asText());
        case ValueType::DateTime: {
            const DateTime& d = v.asDateTime();
            return twoDigits(d.year, 4) + "-" + twoDigits(d.month) + "-" + twoDigits(d.day) + " " + twoDigits(d.hour) +
                   ":" + twoDigits(d.minute) + ":" + twoDigits(d.second) + "." + twoDigits(d.nanosecond, 9);
        }
        case ValueType::Binary: {
            static const char* digits = "0123456789ABCDEF";
            std::string out;
            for (auto b : v.asBinary()) out += {digits[b >> 4], digits[b & 15]};
            return out;
        }
    }
    return "?";
}

// mdb-reader's dates: "YYYY-MM-DD HH:MM:SS.fff" (Date/Time) or "YYYY.MM.DD HH:MM:SS.fffffffff"
// (Date/Time Extended), both brought to ours, and its GUIDs (lower case, no braces).
std::string theirsNormalised(std::string t) {
    if (t.size() == 36 && t[8] == '-' && t[13] == '-' && t[18] == '-' && t[23] == '-') {
        for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return "{" + t + "}";
    }
    const bool date = t.size() >= 23 && t[4] == t[7] && (t[4] == '-' || t[4] == '.') && t[10] == ' ' && t[13] == ':' &&
                      t[19] == '.';
    if (!date) return t;
    t[4] = t[7] = '-';
    if (t.size() == 23) t += "000000";
    return t;
}

bool sameCell(const std::string& ours, const std::string& theirs) {
    if (ours == theirs) return true;
    // Numbers: the same double, or the same decimal once trailing zeros are dropped.
    char* endOurs = nullptr;
    char* endTheirs = nullptr;
    const double a = std::strtod(ours.c_str(), &endOurs);
    const double b = std::strtod(theirs.c_str(), &endTheirs);
    return !ours.empty() && !theirs.empty() && *endOurs == '\0' && *endTheirs == '\0' && a == b;
}

using Cells = std::map<std::tuple<std::string, int, std::string>, std::string>;

Cells theirCells(const std::string& readerDir, const FixtureFile& f) {
    const std::string command = "cd '" + readerDir + "' && TZ=UTC node '" MDB_READER_DUMP "' '" + fixture(f.file) +
                                "' " + (*f.password ? std::string("'") + f.password + "'" : "") + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        EXPECT_EQ(::pclose(p), 0) << out;
    }
    Cells cells;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (std::size_t tab; parts.size() < 3 && (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            parts.push_back(line.substr(from, tab - from));
        parts.push_back(line.substr(from));
        if (parts.size() != 4) {
            ADD_FAILURE() << "mdb-reader's dump: " << line;
            continue;
        }
        cells[{parts[0], std::stoi(parts[1]), parts[2]}] = theirsNormalised(parts[3]);
    }
    return cells;
}

Cells ourCells(const FixtureFile& f) {
    Cells cells;
    auto s = openAccess(fixture(f.file), kJet40Provider, f.password);
    for (const auto& [table, type] : catalogue(*s)) {
        if (type != "TABLE") continue;
        const Table t = readAll(*s, table);
        for (std::size_t r = 0; r < t.rows.size(); ++r)
            for (std::size_t c = 0; c < t.columns.size(); ++c)
                cells[{table, static_cast<int>(r), t.columns[c].name}] = plain(t.rows[r][c]);
    }
    return cells;
}

const KnownDifference* known(const std::string& file, const std::string& table, const std::string& column, int row) {
    for (const KnownDifference& k : kKnown)
        if (file == k.file && table == k.table && column == k.column && (k.rows.empty() || k.rows.count(row)))
            return &k;
    return nullptr;
}

}  // namespace

TEST(AccessCrossCheck, EveryValueAgreesWithMdbReader) {
    REQUIRE_ACCESS_FIXTURES();
    const char* readerDir = std::getenv("MDB_READER_DIR");
    if (!readerDir || !*readerDir || std::system("command -v node >/dev/null 2>&1") != 0)
        SKIP_WITHOUT_PREREQUISITE(
            "MDB_READER_DIR (a folder where `npm install mdb-reader` was run) or node is missing");
    std::map<const KnownDifference*, int> excused;
    long compared = 0;
    for (const FixtureFile& f : kEveryFixtureFile) {
        SCOPED_TRACE(f.file);
        const Cells ours = ourCells(f);
        const Cells theirs = theirCells(readerDir, f);
        std::set<std::tuple<std::string, int, std::string>> keys;
        for (const auto& [k, v] : ours) keys.insert(k);
        for (const auto& [k, v] : theirs) keys.insert(k);
        for (const auto& key : keys) {
            const auto& [table, row, column] = key;
            const auto o = ours.find(key);
            const auto t = theirs.find(key);
            const std::string ov = o == ours.end() ? "(absent)" : o->second;
            const std::string tv = t == theirs.end() ? "(absent)" : t->second;
            ++compared;
            if (o != ours.end() && t != theirs.end() && sameCell(ov, tv)) continue;
            if (const KnownDifference* k = known(f.file, table, column, row)) {
                ++excused[k];
                continue;
            }
            ADD_FAILURE() << f.file << " " << table << " row " << row << " " << column << ": ours '" << ov
                          << "', mdb-reader '" << tv << "'";
        }
    }
    std::cout << "Cells compared with mdb-reader: " << compared << "\n";
    for (const KnownDifference& k : kKnown) {
        std::cout << "  " << k.file << " " << k.table << "." << k.column << ": " << excused[&k] << " cell(s), " << k.why
                  << "\n";
        EXPECT_GT(excused[&k], 0) << k.file << " " << k.column << " no longer differs: take it off the list";
    }
}
