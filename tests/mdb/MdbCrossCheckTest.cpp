// Every value of every user table of the real files, checked against what mdbtools' own exporter
// prints for it under a pinned locale and date format. The exporter's known faults are allowed for
// and nothing else: it cannot show dates before 1900, cuts binary columns at their first zero
// byte, cuts long memos at its bind size, prints floats with limited digits, and writes '?' for
// each byte Jet 3's code page 1252 leaves undefined (which this program reads as Windows does).
#include "tests/common/Prerequisites.h"
#include "tests/mdb/AccessFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace dbaccess;
using namespace mdbtest;

namespace {

// The quoted flag lets the null check in disagreement tell the exporter's bare NULL marker from a
// text cell that holds the word NULL, which the exporter writes in quotes.
struct CsvField {
    std::string text;
    bool quoted = false;
};

// Splits on commas and newlines outside quotes, and a doubled quote inside quotes becomes one
// quote. For example, `"a""b",NULL\n` gives one row: {a"b, quoted} and {NULL, unquoted}. The
// result starts with one empty row, which each newline closes before opening the next.
std::vector<std::vector<CsvField>> parseCsv(const std::string& data) {
    std::vector<std::vector<CsvField>> rows(1);
    CsvField field;
    bool inQuotes = false, fieldStarted = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < data.size() && data[i + 1] == '"') {
                field.text += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field.text += c;
            }
        } else if (c == '"') {
            inQuotes = field.quoted = fieldStarted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field = {};
        } else if (c == '\n') {
            rows.back().push_back(field);
            field = {};
            rows.emplace_back();
        } else {
            field.text += c;
            fieldStarted = true;
        }
    }
    // After the final newline the last row is empty, so it is dropped and the row count equals the
    // table's. Empty output drops the only row and gives zero rows.
    if (rows.back().empty()) rows.pop_back();
    (void)fieldStarted;
    return rows;
}

// -H leaves out the header row, -0 sets the null marker, and -D and -T pin the date format under
// the C locale. With hexBinary, -b hex writes binary columns as hex digits. stderr is discarded,
// and if popen fails the result is empty, so the row-count assertions fail.
std::string exportTable(const std::string& file, const std::string& table, bool hexBinary) {
    const std::string command = "LC_ALL=C mdb-export -H -0 NULL -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' " +
                                std::string(hexBinary ? "-b hex " : "") + "'" + file + "' '" + table + "' 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Trailing zeros are stripped only when there is a dot: "12.3400" gives "12.34", "5.000" gives
// "5", and "100" stays as it is. "-0.00" becomes "-0", which is returned as "0".
std::string trimmedDecimal(std::string s) {
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

// Counts days with the year starting in March, so February's leap day falls at the end: January is
// month 10 of the year before. era is the floored 400-year block, each 146097 days long. The epoch
// is 0000-03-01, which does not matter because only differences are used.
long long secondsOf(int y, int m, int d, int hh, int mm, int ss) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return (era * 146097 + doe) * 86400 + hh * 3600 + mm * 60 + ss;
}

// Writes two upper-case digits per byte, so {0x0A, 0xFF} gives "0AFF". This matches the binary
// comparison, which upper-cases the exporter's digits.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (auto b : bytes) out += {digits[b >> 4], digits[b & 15]};
    return out;
}

// Empty when the cell agrees with the exporter's text, else what differs.
// Our Jet 3 text as the exporter writes it: U+0081, U+008D, U+008F, U+0090 and U+009D, the bytes
// code page 1252 leaves undefined, as '?'.
std::string asExporterWritesCodePage1252(std::string text) {
    // In UTF-8 each of these is the two bytes C2 xx, and each becomes one '?'. The search restarts
    // from the start, and a '?' can never form a new match.
    for (const char* undefined : {"\xC2\x81", "\xC2\x8D", "\xC2\x8F", "\xC2\x90", "\xC2\x9D"})
        for (std::size_t at; (at = text.find(undefined)) != std::string::npos;) text.replace(at, 2, "?");
    return text;
}

// Returns a short tag naming what differs. theirsHex is read only for binary cells.
std::string disagreement(const Value& ours, const CsvField& theirs, const CsvField& theirsHex, bool jet3) {
    if (ours.isNull()) return theirs.text == "NULL" && !theirs.quoted ? "" : "null vs '" + theirs.text + "'";
    switch (ours.type()) {
        case ValueType::Null: break;
        case ValueType::Boolean: return theirs.text == (ours.asBoolean() ? "1" : "0") ? "" : "boolean";
        case ValueType::Integer: return theirs.text == std::to_string(ours.asInteger()) ? "" : "integer";
        case ValueType::Decimal:
            return trimmedDecimal(ours.asDecimal().text) == trimmedDecimal(theirs.text) ? "" : "decimal";
        case ValueType::Double: {
            char* end = nullptr;
            const double t = std::strtod(theirs.text.c_str(), &end);
            const double o = ours.asReal();
            // The tolerance is relative to the value, or absolute below 1. For example,
            // 2583.2092285 against 2583.21 differs by 0.00077, within 0.0026, so they agree. Text
            // that is not a number parses to 0.
            return std::fabs(o - t) <= 1e-6 * std::max(1.0, std::fabs(o)) ? "" : "double";
        }
        case ValueType::Text: {
            const std::string o = jet3 ? asExporterWritesCodePage1252(ours.asText()) : ours.asText();
            // A text of 16383 bytes or more only needs to start with the exporter's text, since
            // the exporter cuts long memos.
            if (o.size() >= 16383) return o.rfind(theirs.text, 0) == 0 ? "" : "long text";
            // The exporter writes GUIDs without the dash after the fourth group.
            if (o.size() == 38 && o.front() == '{' && o.back() == '}' && o[24] == '-')
                return o.substr(0, 24) + o.substr(25) == theirs.text ? "" : "guid";
            return o == theirs.text ? "" : "text";
        }
        case ValueType::DateTime: {
            const DateTime& d = ours.asDateTime();
            if (d.year < 1900) return "";  // the exporter cannot show these
            int y, mo, da, h, mi, s;
            // All six fields must parse; fewer means the text is not in the pinned date format.
            if (std::sscanf(theirs.text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &da, &h, &mi, &s) != 6)
                return "date text";
            // Comparing seconds rather than text lets a one-second gap pass even where it crosses
            // a minute, day or year. Our nanoseconds are ignored.
            const long long diff = secondsOf(d.year, d.month, d.day, d.hour, d.minute, d.second) -
                                   secondsOf(y, mo, da, h, mi, s);
            return std::llabs(diff) <= 1 ? "" : "date";
        }
        case ValueType::Binary: {
            const std::string o = hex(ours.asBinary());
            std::string t = theirsHex.text;
            for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Agrees when the exporter's hex is a prefix of ours and is either whole or stops just
            // before a zero byte. For example, ours 410042 against "41": byte 1 is 0, so they
            // agree.
            return o.rfind(t, 0) == 0 && (t.size() == o.size() || ours.asBinary()[t.size() / 2] == 0) ? "" : "binary";
        }
    }
    // Only a Null type reaches here, because null values already returned at the top.
    return "type";
}

}  // namespace

TEST(AccessCrossCheck, EveryValueAgreesWithMdbExport) {
    REQUIRE_ACCESS_FIXTURES();
    // Skips, or fails under the live requirement, when mdb-export is not on the PATH.
    if (std::system("command -v mdb-export >/dev/null 2>&1") != 0)
        SKIP_WITHOUT_PREREQUISITE("mdb-export is not installed");
    long cells = 0;
    const std::pair<const char*, bool> files[] = {
        // file, whether it is Jet 3
        {"testV1997.mdb", true},
        {"testIndexCodesV1997.mdb", true},
        {"test2V2003.mdb", false},
        {"fixedNumericTestV2003.mdb", false},
        {"testUnicodeCompV2003.mdb", false},
        {"delColTestV2000.mdb", false},
        {"queryTestV2000.mdb", false},
        {"password_V2003_with-password.mdb", false},
        {"password_V1997_no-password.mdb", true},
    };
    for (const auto& [file, jet3] : files) {
        // The same password string is passed for every file.
        auto s = openAccess(fixture(file), kJet40Provider, "password");
        for (const auto& [table, type] : catalogue(*s)) {
            if (type != "TABLE") continue;
            SCOPED_TRACE(std::string(file) + " " + table);
            const Table ours = readAll(*s, table);
            // The plain export and the hex export must both have ours' row count before cells are
            // compared by position.
            const auto theirs = parseCsv(exportTable(fixture(file), table, false));
            const auto theirsHex = parseCsv(exportTable(fixture(file), table, true));
            ASSERT_EQ(ours.rows.size(), theirs.size());
            ASSERT_EQ(ours.rows.size(), theirsHex.size());
            for (std::size_t r = 0; r < ours.rows.size(); ++r) {
                // Cells are matched by column index, so the exporter's column order must be ours.
                ASSERT_EQ(theirs[r].size(), ours.columns.size()) << "row " << r;
                for (std::size_t c = 0; c < ours.columns.size(); ++c, ++cells) {
                    const std::string why = disagreement(ours.rows[r][c], theirs[r][c], theirsHex[r][c], jet3);
                    EXPECT_EQ(why, "") << "row " << r << " column " << ours.columns[c].name << ": ours '"
                                       << ours.rows[r][c].toText() << "', mdb-export '" << theirs[r][c].text << "'";
                }
            }
        }
    }
    // A floor on the total number of cells compared, so a run that compared almost nothing fails.
    EXPECT_GT(cells, 2000);
}
