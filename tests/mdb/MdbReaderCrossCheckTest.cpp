// Every value of every table of every real Access file, compared with what an independent reader,
// the npm package mdb-reader, reads from the same file. Its dump (crosscheck/mdb-reader-dump.mjs)
// gives each cell with its column's type in a plain text form; ours is put in the same form here
// and the two must agree cell for cell and kind for kind (text as text, decimals digit for digit,
// doubles as doubles), except where mdb-reader is known to be wrong or where this program leaves
// a column out on purpose: each such cell is listed below with both values and the reason, and
// the test fails when a listed cell no longer shows that difference (so the list never outlives
// the fault it excuses, nor excuses another). Where
// mdb-reader is wrong, the tests on those files check our values against Jackcess's assertions.
//
// mdb-reader is not part of the build: scripts/test.sh installs it with npm into build/mdb-reader
// and names that folder in MDB_READER_DIR; elsewhere the test skips (under EXPORTADOR_REQUIRE_LIVE
// it fails instead, like every test whose prerequisite is missing).
#include "dbaccess/mdb/WorkerCursor.h"
#include "tests/common/Prerequisites.h"
#include "tests/mdb/AccessFixtures.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

using namespace dbaccess;
using namespace std::string_view_literals;
using namespace mdbtest;

namespace {

// Cells where the two readers disagree and mdb-reader is the one that is wrong, or where this
// program leaves the column out: each states both values the readers give there, in the plain
// forms below, so that an entry excuses that one difference and nothing else.
struct KnownDifference {
    const char* file;
    const char* table;
    int row;
    const char* column;
    std::string_view ours;  // "kind:text", as shown() writes a cell
    std::string_view theirs;
    const char* why;
};

const KnownDifference kKnown[] = {
    // mdb-reader reads a calculated column's stored result from the start of its 20-byte head, by the
    // type of the definition instead of the result type (Jackcess's assertions and AceFilesTest agree
    // with us).
    {"ace/calcFieldTestV2010.accdb", "Table1", 0, "AllNames", "text:Wayne, Bruce=Wayne, Bruce"sv,
     "text:I\u4000\u5900\000\000\000"sv, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 0, "BigNumTest", "decimal:56505085819.424791296572280180"sv,
     "decimal:268435456"sv, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 0, "BoolTest", "boolean:true"sv, "integer:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 0, "DecimalTest", "decimal:50.325000"sv, "decimal:268435456"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 0, "FloatTest", "double:2583.209228515625"sv, "decimal:67108864"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 0, "IsRich", "boolean:true"sv, "integer:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 0, "LastFirst", "text:Wayne, Bruce"sv,
     "text:\000\000\000\000\000\000\000\000\016\000\uFEFF\u6157\u6E79\u2C65\u4220\u7572\u6563\000"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 0, "LastFirstLen", "integer:12"sv, "integer:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 0, "MonthlySalary", "decimal:83333.3333"sv, "double:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 0, "SalaryTest", "decimal:1000000.0000"sv, "decimal:0.0000"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 0, "WeeklySalary", "decimal:19230.7692307692"sv, "double:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 1, "AllNames", "text:Simpson, Bart=Simpson, Bart"sv,
     "text:M\u4000\u5901\000\000\000"sv, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 1, "BigNumTest", "decimal:-0.0784734499180612994241100748"sv,
     "decimal:268435456"sv, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 1, "BoolTest", "boolean:true"sv, "integer:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 1, "DecimalTest", "decimal:-36.222200"sv, "decimal:268435456"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 1, "FloatTest", "double:0.0035889593418687582"sv, "decimal:67108864"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 1, "IsRich", "boolean:false"sv, "integer:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 1, "LastFirst", "text:Simpson, Bart"sv,
     "text:\000\000\000\000\000\000\000\000\017\000\uFEFF\u6953\u706D\u6F73\u2C6E\u4220\u7261t\000"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 1, "LastFirstLen", "integer:13"sv, "integer:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 1, "MonthlySalary", "decimal:-0.0833"sv, "double:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 1, "SalaryTest", "decimal:-1.0000"sv, "decimal:0.0000"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 1, "WeeklySalary", "decimal:-0.0192307692307692"sv, "double:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 2, "AllNames", "text:Doe, John=Doe, John"sv,
     "text:=\u8000\000\000\000\000\000\000\000\000\000\000\000\000&\000Doe, John=Doe, John\000"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 2, "BigNumTest", "decimal:0.00000000"sv, "decimal:268435456"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 2, "BoolTest", "boolean:true"sv, "integer:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 2, "DecimalTest", "decimal:0.012300"sv, "decimal:268435456"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 2, "FloatTest", "double:0"sv, "decimal:67108864"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 2, "IsRich", "boolean:false"sv, "integer:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 2, "LastFirst", "text:Doe, John"sv,
     "text:\000\000\000\000\000\000\000\000\013\000\uFEFF\u6F44\u2C65\u4A20\u686Fn\000"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 2, "LastFirstLen", "integer:9"sv, "integer:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 2, "MonthlySalary", "decimal:0.0000"sv, "double:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 2, "WeeklySalary", "decimal:0"sv, "double:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 3, "AllNames", "text:User, Test=User, Test"sv,
     "text:A\u4000\u5902\000\000\000"sv, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 3, "BigNumTest", "decimal:0.0000002787019289824216980830"sv,
     "decimal:268435456"sv, "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 3, "BoolTest", "boolean:true"sv, "integer:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 3, "DecimalTest", "decimal:102030405060.654321"sv, "decimal:268435456"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 3, "FloatTest", "double:1.2741299681984231e-10"sv, "decimal:67108864"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 3, "IsRich", "boolean:false"sv, "integer:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 3, "LastFirst", "text:User, Test"sv,
     "text:\000\000\000\000\000\000\000\000\014\000\uFEFF\u7355\u7265\u202C\u6554\u7473\000"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 3, "LastFirstLen", "integer:10"sv, "integer:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 3, "MonthlySalary", "decimal:8.3333"sv, "double:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 3, "SalaryTest", "decimal:100.0000"sv, "decimal:0.0000"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/calcFieldTestV2010.accdb", "Table1", 3, "WeeklySalary", "decimal:1.92307692307692"sv, "double:0"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/extDateTestV2019.accdb", "Table1", 0, "DateNormalCalc", "datetime:2020-06-17 00:00:00.000000000"sv,
     "datetime:1899-12-30 00:00:00.000000000"sv, "mdb-reader: calculated column read with its head"},
    {"ace/extDateTestV2019.accdb", "Table1", 1, "DateNormalCalc", "datetime:2021-06-14 00:00:00.000000000"sv,
     "datetime:1899-12-30 00:00:00.000000000"sv, "mdb-reader: calculated column read with its head"},
    {"ace/extDateTestV2019.accdb", "Table1", 2, "DateNormalCalc", "datetime:2021-06-14 12:45:00.000000000"sv,
     "datetime:1899-12-30 00:00:00.000000000"sv, "mdb-reader: calculated column read with its head"},
    {"ace/extDateTestV2019.accdb", "Table1", 3, "DateNormalCalc", "datetime:2021-06-14 01:45:00.000000000"sv,
     "datetime:1899-12-30 00:00:00.000000000"sv, "mdb-reader: calculated column read with its head"},
    {"ace/extDateTestV2019.accdb", "Table1", 4, "DateNormalCalc", "null:"sv, "datetime:1899-12-30 00:00:00.000000000"sv,
     "mdb-reader: calculated column read with its head"},
    {"ace/extDateTestV2019.accdb", "Table1", 5, "DateNormalCalc", "datetime:2021-06-14 22:45:12.000000000"sv,
     "datetime:1899-12-30 00:00:00.000000000"sv, "mdb-reader: calculated column read with its head"},
    {"ace/extDateTestV2019.accdb", "Table1", 6, "DateNormalCalc", "datetime:1265-06-14 12:45:00.000000000"sv,
     "datetime:1899-12-30 00:00:00.000000000"sv, "mdb-reader: calculated column read with its head"},
    {"ace/extDateTestV2019.accdb", "Table1", 7, "DateNormalCalc", "datetime:1765-06-14 12:45:00.000000000"sv,
     "datetime:1899-12-30 00:00:00.000000000"sv, "mdb-reader: calculated column read with its head"},
    {"ace/extDateTestV2019.accdb", "Table1", 8, "DateNormalCalc", "datetime:0100-06-14 12:45:00.000000000"sv,
     "datetime:1899-12-30 00:00:00.000000000"sv, "mdb-reader: calculated column read with its head"},
    // Before 1899-12-30 Access stores the day as a negative whole part and the time as a positive
    // fraction; mdb-reader takes the double as one signed number of days, so the day comes out one
    // early and the time mirrored (12:45 as 11:15). DateExtStr beside it agrees with us.
    {"testIndexCodesV1997.mdb", "Table6", 6, "data", "datetime:1899-09-27 10:19:15.000000000"sv,
     "datetime:1899-09-26 13:40:45.000000000"sv, "mdb-reader: a date before 1899 with a time"},
    {"testIndexCodesV1997.mdb", "Table6", 11, "data", "datetime:1899-12-29 02:24:00.000000000"sv,
     "datetime:1899-12-28 21:36:00.000000000"sv, "mdb-reader: a date before 1899 with a time"},
    {"testIndexCodesV1997.mdb", "Table6_desc", 6, "data", "datetime:1899-09-27 10:19:15.000000000"sv,
     "datetime:1899-09-26 13:40:45.000000000"sv, "mdb-reader: a date before 1899 with a time"},
    {"testIndexCodesV1997.mdb", "Table6_desc", 11, "data", "datetime:1899-12-29 02:24:00.000000000"sv,
     "datetime:1899-12-28 21:36:00.000000000"sv, "mdb-reader: a date before 1899 with a time"},
    {"ace/extDateTestV2019.accdb", "Table1", 6, "DateNormal", "datetime:1265-06-14 12:45:00.000000000"sv,
     "datetime:1265-06-13 11:15:00.000000000"sv, "mdb-reader: a date before 1899 with a time"},
    {"ace/extDateTestV2019.accdb", "Table1", 7, "DateNormal", "datetime:1765-06-14 12:45:00.000000000"sv,
     "datetime:1765-06-13 11:15:00.000000000"sv, "mdb-reader: a date before 1899 with a time"},
    {"ace/extDateTestV2019.accdb", "Table1", 8, "DateNormal", "datetime:0100-06-14 12:45:00.000000000"sv,
     "datetime:0100-06-13 11:15:00.000000000"sv, "mdb-reader: a date before 1899 with a time"},
    // Jet 3 text in code page 1252 holding the bytes that page leaves undefined (0x81, 0x8D, 0x8F,
    // 0x90, 0x9D): Windows reads them as U+0081, U+008D, U+008F, U+0090, U+009D and so do we;
    // mdb-reader gives U+FFFD.
    {"testIndexCodesV1997.mdb", "Table1", 34, "data", "text:AA\u0081AA"sv, "text:AA\uFFFDAA"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table1", 48, "data", "text:AA\u008DAA"sv, "text:AA\uFFFDAA"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table1", 50, "data", "text:AA\u008FAA"sv, "text:AA\uFFFDAA"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table1", 51, "data", "text:AA\u0090AA"sv, "text:AA\uFFFDAA"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table1", 65, "data", "text:AA\u009DAA"sv, "text:AA\uFFFDAA"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table14", 34, "data", "text:a\u0081a"sv, "text:a\uFFFDa"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table14", 48, "data", "text:a\u008Da"sv, "text:a\uFFFDa"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table14", 50, "data", "text:a\u008Fa"sv, "text:a\uFFFDa"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table14", 51, "data", "text:a\u0090a"sv, "text:a\uFFFDa"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table14", 65, "data", "text:a\u009Da"sv, "text:a\uFFFDa"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table14_desc", 34, "data", "text:a\u0081a"sv, "text:a\uFFFDa"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table14_desc", 48, "data", "text:a\u008Da"sv, "text:a\uFFFDa"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table14_desc", 50, "data", "text:a\u008Fa"sv, "text:a\uFFFDa"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table14_desc", 51, "data", "text:a\u0090a"sv, "text:a\uFFFDa"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table14_desc", 65, "data", "text:a\u009Da"sv, "text:a\uFFFDa"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table1_desc", 209, "data", "text:AA\u009DAA"sv, "text:AA\uFFFDAA"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table1_desc", 223, "data", "text:AA\u0090AA"sv, "text:AA\uFFFDAA"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table1_desc", 224, "data", "text:AA\u008FAA"sv, "text:AA\uFFFDAA"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table1_desc", 226, "data", "text:AA\u008DAA"sv, "text:AA\uFFFDAA"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    {"testIndexCodesV1997.mdb", "Table1_desc", 240, "data", "text:AA\u0081AA"sv, "text:AA\uFFFDAA"sv,
     "mdb-reader: a byte code page 1252 leaves undefined"},
    // The attachment field: mdb-reader gives its files' names; this program leaves it out.
    {"ace/attachments.accdb", "Table1", 0, "Attachments", "absent:"sv, "mdb-reader type complex:"sv,
     "left out here: attachment field"},
    {"ace/attachments.accdb", "Table1", 1, "Attachments", "absent:"sv, "mdb-reader type complex:attachment1.txt"sv,
     "left out here: attachment field"},
    {"ace/attachments.accdb", "Table1", 2, "Attachments", "absent:"sv,
     "mdb-reader type complex:attachment1.txt; attachment2.txt; attachment3.txt"sv, "left out here: attachment field"},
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

// A cell as one reader gives it: the kind of value (ours from the value, mdb-reader's from its
// column type) and the value in plain text.
struct Cell {
    std::string kind;  // null, boolean, integer, decimal, double, text, datetime, binary
    std::string text;
};
using Key = std::tuple<std::string, int, std::string>;
using Cells = std::map<Key, Cell>;

// Our value in the dump's form; dates to the nanosecond.
Cell ourCell(const Value& v) {
    switch (v.type()) {
        case ValueType::Null: return {"null", ""};
        case ValueType::Boolean: return {"boolean", v.asBoolean() ? "true" : "false"};
        case ValueType::Integer: return {"integer", std::to_string(v.asInteger())};
        case ValueType::Decimal: return {"decimal", v.asDecimal().text};
        case ValueType::Double: {
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", v.asReal());
            return {"double", text};
        }
        case ValueType::Text: return {"text", escaped(v.asText())};
        case ValueType::DateTime: {
            const DateTime& d = v.asDateTime();
            return {"datetime", twoDigits(d.year, 4) + "-" + twoDigits(d.month) + "-" + twoDigits(d.day) + " " +
                                    twoDigits(d.hour) + ":" + twoDigits(d.minute) + ":" + twoDigits(d.second) + "." +
                                    twoDigits(d.nanosecond, 9)};
        }
        case ValueType::Binary: {
            static const char* digits = "0123456789ABCDEF";
            std::string out;
            for (auto b : v.asBinary()) out += {digits[b >> 4], digits[b & 15]};
            return {"binary", out};
        }
    }
    return {"unknown", ""};
}

// The kind of value each of mdb-reader's column types must be read as here.
const std::map<std::string, std::string> kKindOfTheirType = {
    {"text", "text"},         {"memo", "text"},
    {"repid", "text"},        {"boolean", "boolean"},
    {"byte", "integer"},      {"integer", "integer"},
    {"long", "integer"},      {"bigint", "integer"},
    {"currency", "decimal"},  {"numeric", "decimal"},
    {"float", "double"},      {"double", "double"},
    {"datetime", "datetime"}, {"datetimextended", "datetime"},
    {"binary", "binary"},     {"ole", "binary"},
};

// mdb-reader's cell brought to our form: its GUIDs (lower case, no braces) and its dates,
// "YYYY-MM-DD HH:MM:SS.fff" (Date/Time) or "YYYY.MM.DD HH:MM:SS.fffffffff" (Date/Time Extended).
Cell theirCell(const std::string& type, std::string t) {
    if (t == "\\N") return {"null", ""};
    const auto kind = kKindOfTheirType.find(type);
    if (kind == kKindOfTheirType.end()) return {"mdb-reader type " + type, t};
    if (type == "repid") {
        for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        t = "{" + t + "}";
    } else if (kind->second == "datetime" && t.size() >= 23) {
        t[4] = t[7] = '-';
        if (t.size() == 23) t += "000000";
    }
    return {kind->second, t};
}

// A decimal's digits without the zeros that do not change its value: "-012.3400" is "-12.34",
// "-0.00" is "0"; nullopt when the text is not a decimal number.
std::optional<std::string> decimalValue(const std::string& text) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    std::string whole, fraction;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) whole += text[i++];
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));) fraction += text[i++];
    if (i != text.size() || (whole.empty() && fraction.empty())) return std::nullopt;
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    if (whole.empty() && fraction.empty()) return "0";
    return (negative ? "-" : "") + (whole.empty() ? "0" : whole) + (fraction.empty() ? "" : "." + fraction);
}

std::optional<double> doubleValue(const std::string& text) {
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') return std::nullopt;
    return d;
}

// Text, integers, booleans, dates and bytes must be written alike; decimals must have the same
// digits, doubles the same value. Cells of different kinds never agree.
bool agree(const Cell& ours, const Cell& theirs) {
    if (ours.kind != theirs.kind) return false;
    if (ours.kind == "decimal") {
        const auto a = decimalValue(ours.text), b = decimalValue(theirs.text);
        return a && b && *a == *b;
    }
    if (ours.kind == "double") {
        const auto a = doubleValue(ours.text), b = doubleValue(theirs.text);
        return a && b && *a == *b;
    }
    return ours.text == theirs.text;
}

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
        for (std::size_t tab; parts.size() < 4 && (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            parts.push_back(line.substr(from, tab - from));
        parts.push_back(line.substr(from));
        if (parts.size() != 5) {
            ADD_FAILURE() << "mdb-reader's dump: " << line;
            continue;
        }
        cells[{parts[0], std::stoi(parts[1]), parts[2]}] = theirCell(parts[3], parts[4]);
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
                cells[{table, static_cast<int>(r), t.columns[c].name}] = ourCell(t.rows[r][c]);
    }
    return cells;
}

// "kind:text", as the list of known differences writes a cell.
std::string shown(const Cell& cell) { return cell.kind + ":" + cell.text; }

const KnownDifference* known(const std::string& file, const Key& key, const Cell& ours, const Cell& theirs) {
    const auto& [table, row, column] = key;
    for (const KnownDifference& k : kKnown)
        if (file == k.file && table == k.table && row == k.row && column == k.column && shown(ours) == k.ours &&
            shown(theirs) == k.theirs)
            return &k;
    return nullptr;
}

}  // namespace

// The comparison itself: a cell agrees only with a cell of its own kind, text letter for letter,
// a decimal digit for digit (no rounding through a double), a double by value.
TEST(AccessCrossCheck, CellsAgreeOnlyAsWhatTheyAre) {
    const struct {
        Cell ours, theirs;
        bool same;
    } cases[] = {
        {{"text", "007"}, {"text", "007"}, true},
        {{"text", "007"}, {"text", "7"}, false},
        {{"text", "1.50"}, {"text", "1.5"}, false},
        {{"text", "NULL"}, {"null", ""}, false},
        {{"null", ""}, {"null", ""}, true},
        {{"decimal", "1.5000"}, {"decimal", "1.5"}, true},
        {{"decimal", "-0.0000"}, {"decimal", "0"}, true},
        {{"decimal", "012.30"}, {"decimal", "12.3"}, true},
        {{"decimal", "0.10000000000000000001"}, {"decimal", "0.1"}, false},  // one double
        {{"decimal", "56505085819.424791296572280180"}, {"decimal", "56505085819.42479129657228018"}, true},
        {{"decimal", "56505085819.424791296572280180"}, {"decimal", "56505085819.424791296572280181"}, false},
        {{"decimal", "1e3"}, {"decimal", "1000"}, false},
        {{"double", "0.10000000000000001"}, {"double", "0.1"}, true},
        {{"double", "2583.209228515625"}, {"double", "2583.2092"}, false},
        {{"integer", "7"}, {"decimal", "7"}, false},
        {{"integer", "7"}, {"integer", "07"}, false},
        {{"boolean", "true"}, {"integer", "1"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(agree(c.ours, c.theirs), c.same) << shown(c.ours) << " vs " << shown(c.theirs);
}

TEST(AccessCrossCheck, EveryValueAgreesWithMdbReader) {
    REQUIRE_ACCESS_FIXTURES();
    const char* readerDir = std::getenv("MDB_READER_DIR");
    if (!readerDir || !*readerDir || std::system("command -v node >/dev/null 2>&1") != 0)
        SKIP_WITHOUT_PREREQUISITE(
            "MDB_READER_DIR (a folder where `npm install mdb-reader` was run) or node is missing");
    std::set<const KnownDifference*> excused;
    long compared = 0;
    const Cell absent{"absent", ""};
    for (const FixtureFile& f : kEveryFixtureFile) {
        SCOPED_TRACE(f.file);
        const Cells ours = ourCells(f);
        const Cells theirs = theirCells(readerDir, f);
        std::set<Key> keys;
        for (const auto& [k, v] : ours) keys.insert(k);
        for (const auto& [k, v] : theirs) keys.insert(k);
        for (const auto& key : keys) {
            const auto& [table, row, column] = key;
            const auto o = ours.find(key);
            const auto t = theirs.find(key);
            const Cell& ov = o == ours.end() ? absent : o->second;
            const Cell& tv = t == theirs.end() ? absent : t->second;
            if (agree(ov, tv)) continue;
            if (const KnownDifference* k = known(f.file, key, ov, tv)) {
                excused.insert(k);
                continue;
            }
            ADD_FAILURE() << f.file << " " << table << " row " << row << " " << column << ": ours '" << shown(ov)
                          << "', mdb-reader '" << shown(tv) << "'";
        }
        std::cout << "  " << f.file << ": " << keys.size() << " cells in " << [&] {
            std::set<std::string> tables;
            for (const auto& [table, row, column] : keys) tables.insert(table);
            return tables.size();
        }() << " tables\n";
        compared += static_cast<long>(keys.size());
    }
    std::cout << "Cells compared with mdb-reader: " << compared << ", " << excused.size() << " known differences\n";
    for (const KnownDifference& k : kKnown)
        EXPECT_TRUE(excused.count(&k)) << k.file << " " << k.table << " row " << k.row << " " << k.column
                                       << " no longer differs as listed: take it off the list";
}
