// The Access engine on real files, through its Session: which provider opens which format, the
// database password as a login, the catalogue's object types, the values each column type yields,
// the WHERE forms on a date column, and the errors for texts and writes it refuses.
#include "dbaccess/mdb/AccessErrors.h"
#include "tests/mdb/AccessFixtures.h"

#include <algorithm>
#include <map>
#include <set>

using namespace dbaccess;
using namespace mdbtest;
namespace jet = dbaccess::mdb::jet;

namespace {

// Returns the native code of the first provider error, or 0 when the error carries none, so a
// comparison against a jet:: code fails cleanly instead of reading from an empty list.
long nativeOf(const Error& e) { return e.providerErrors().empty() ? 0 : e.providerErrors().front().nativeError; }

// Builds an expected DateTime; the time fields default to zero, so dt(1974, 9, 21) describes a
// bare date.
DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    DateTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    // Midnight counts as no time: dt(2003, 2, 1, 0, 0, 0) gives hasTime false, the same as
    // dt(2003, 2, 1), while dt(1899, 12, 30, 0, 0, 30) gives true because its seconds are nonzero.
    t.hasTime = h || mi || s;
    return t;
}

// Collects column 0 of each row as text; the WHERE tests keep the row's name there, and the set
// makes the comparison ignore row order.
std::set<std::string> namesOf(const Table& t) {
    std::set<std::string> out;
    for (const auto& row : t.rows) out.insert(row[0].asText());
    return out;
}

}  // namespace

TEST(AccessProvider, Jet35OpensOnlyJet3AndJet40OpensBoth) {
    REQUIRE_ACCESS_FIXTURES();
    // Each case names a fixture, the provider that opens it, and whether the open must succeed.
    const struct {
        const char* file;
        std::string_view provider;
        bool opens;
    } cases[] = {
        {"testV1997.mdb", kJet35Provider, true},   {"password_V1997_no-password.mdb", kJet35Provider, true},
        {"testV1997.mdb", kJet40Provider, true},   {"test2V2003.mdb", kJet40Provider, true},
        {"test2V2003.mdb", kJet35Provider, false}, {"queryTestV2000.mdb", kJet35Provider, false},
    };
    for (const auto& c : cases) {
        // The loop body is shared by every case, so the trace names the file and provider in any
        // failure report.
        SCOPED_TRACE(std::string(c.file) + " with " + std::string(c.provider));
        if (c.opens) {
            auto s = openAccess(fixture(c.file), c.provider);
            // A non-empty catalogue shows that the open really read the file, not only that
            // nothing was thrown.
            EXPECT_FALSE(catalogue(*s).empty());
            continue;
        }
        // The open must throw; failureOf hands back the Error it raised so that its fields can be
        // checked.
        const Error e = failureOf([&] { openAccess(fixture(c.file), c.provider); });
        EXPECT_EQ(e.number(), errc::ProviderFailure);
        EXPECT_EQ(nativeOf(e), jet::UnrecognizedFormat);
        EXPECT_NE(e.description().find("Formato de base de datos no reconocido"), std::string::npos);
        // Every refusing case is a Jet 4 file under kJet35Provider, so each message must name the
        // full fixture path and "Jet 4" as the format it could not read.
        EXPECT_NE(e.description().find(fixture(c.file)), std::string::npos) << "names the file";
        EXPECT_NE(e.description().find("Jet 4"), std::string::npos) << "names the format";
        // The first provider error names as its source the provider string the caller asked for.
        EXPECT_EQ(e.providerErrors().front().source, std::string(c.provider));
    }
}

TEST(AccessProvider, MissingAndForeignFilesAreProviderErrorsNamingTheFile) {
    REQUIRE_ACCESS_FIXTURES();
    // A path that does not exist is CannotFindFile, and the message carries the file's name.
    const Error missing = failureOf([] { openAccess(fixture("no_such_file.mdb")); });
    EXPECT_EQ(nativeOf(missing), jet::CannotFindFile);
    EXPECT_NE(missing.description().find("no_such_file.mdb"), std::string::npos);
    // README.md exists but is no Access file, so it reads as an unrecognised format rather than a
    // missing one.
    const Error foreign = failureOf([] { openAccess(fixture("README.md")); });
    EXPECT_EQ(nativeOf(foreign), jet::UnrecognizedFormat);
    EXPECT_NE(foreign.description().find("README.md"), std::string::npos);
    // For the SQL provider on an Access file, only the error number is checked; no native code is
    // asserted.
    const Error sqlProvider = failureOf([] { openAccess(fixture("testV1997.mdb"), kSqlProvider); });
    EXPECT_EQ(sqlProvider.number(), errc::ProviderFailure);
}

TEST(AccessPassword, TheDatabasePasswordIsALogin) {
    REQUIRE_ACCESS_FIXTURES();
    const struct {
        const char* file;
        const char* password;
        bool opens;
    } cases[] = {
        {"password_V2003_with-password.mdb", "password", true},
        {"password_V2000_with-password.mdb", "password", true},
        {"password_V2003_with-password.mdb", "", false},
        {"password_V2003_with-password.mdb", "Password", false},  // passwords keep their case
        {"password_V2003_with-password.mdb", "password ", false},
        {"password_V2000_with-password.mdb", "secreto-equivocado", false},
        {"password_V2003_no-password.mdb", "", true},
        {"password_V2003_no-password.mdb", "whatever", true},  // no password: any text opens it
        {"password_V1997_no-password.mdb", "whatever", true},
    };
    for (const auto& c : cases) {
        // The password is put in quotes in the trace so that the case with a trailing space stays
        // visible.
        SCOPED_TRACE(std::string(c.file) + " / '" + c.password + "'");
        if (c.opens) {
            // Every case opens with the Jet 4.0 provider, including the Jet 3 file, which the
            // first test shows that provider reads.
            auto s = openAccess(fixture(c.file), kJet40Provider, c.password);
            // The Jet 3 fixture's Table1 holds two rows and the others three; "V1997" in the file
            // name picks which count is expected.
            EXPECT_EQ(readAll(*s, "Table1").rows.size(),
                      std::string(c.file).find("V1997") == std::string::npos ? 3u : 2u);
            continue;
        }
        const Error e = failureOf([&] { openAccess(fixture(c.file), kJet40Provider, c.password); });
        // The match is exact: an empty text, a different case or a trailing space each give
        // NotValidPassword, with the message and the file name.
        EXPECT_EQ(nativeOf(e), jet::NotValidPassword);
        EXPECT_NE(e.description().find("No es una contraseña válida"), std::string::npos);
        EXPECT_NE(e.description().find(c.file), std::string::npos);
    }
    // A distinctive wrong password makes the search meaningful, since a common word could turn up
    // in the message by chance.
    const Error wrong = failureOf(
        [] { openAccess(fixture("password_V2003_with-password.mdb"), kJet40Provider, "Zx9-clave"); });
    EXPECT_EQ(wrong.description().find("Zx9-clave"), std::string::npos) << "never shows the given password";
    // The check searches for the quoted 'password' rather than the bare word, because the message
    // names the file, and the file name itself contains "password".
    EXPECT_EQ(wrong.description().find("'password'"), std::string::npos) << "nor the file's";
}

TEST(AccessCatalogue, ReportsEachObjectWithItsJetType) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("queryTestV2000.mdb"));
    const auto rows = catalogue(*s);
    // operator[] inserts an empty string for a missing name, so a missing object fails the
    // equality instead of crashing; the absent names below use count(), which inserts nothing.
    std::map<std::string, std::string> type(rows.begin(), rows.end());
    for (const char* t : {"Table1", "Table2", "Table3"}) EXPECT_EQ(type[t], "TABLE") << t;
    for (const char* q : {"SelectQuery", "CrosstabQuery", "UnionQuery"}) EXPECT_EQ(type[q], "VIEW") << q;
    for (const char* sys : {"MSysObjects", "MSysQueries", "MSysACEs"}) EXPECT_EQ(type[sys], "SYSTEM TABLE") << sys;
    // Action and data-definition queries are procedures; forms and containers are no tables.
    for (const char* absent : {"UpdateQuery", "AppendQuery", "DeleteQuery", "MakeTableQuery", "DataDefinitionQuery",
                               "PassthroughQuery", "Tables", "MSysDb", "SummaryInfo"})
        EXPECT_EQ(type.count(absent), 0u) << absent;
    // Sorted by type, then name, as a schema rowset is.
    auto sorted = rows;
    // Only the type order is checked: a stable sort on type keeps rows of equal type in their
    // existing order, so the equality holds exactly when the rows are already grouped by type in
    // ascending order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(rows, sorted);

    // A hidden data table of Access 2007 is flagged as a system object.
    auto unicode = openAccess(fixture("testUnicodeCompV2003.mdb"));
    // rfind(…, 0) == 0 is a prefix test: every entry whose name starts with "f_" must be a system
    // table, and if none do, the loop checks nothing.
    for (const auto& [name, t] : catalogue(*unicode))
        if (name.rfind("f_", 0) == 0) {
            EXPECT_EQ(t, "SYSTEM TABLE") << name;
        }
}

TEST(AccessCatalogue, ListsEveryUserTableOfALargeFile) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("testIndexCodesV1997.mdb"), kJet35Provider);
    long tables = 0;
    // The bool adds 1 for each "TABLE" entry, so views and system tables are not counted.
    for (const auto& [name, type] : catalogue(*s)) tables += type == "TABLE";
    EXPECT_EQ(tables, 29);
}

// Access lets a form, a report, a macro or a module carry a table's name; the catalogue may list
// it before the table. The copy turns the "Tables" container of testV1997.mdb, listed first, into a
// form named "Table1": the table of that name must still read, and a name only a form carries is
// no table at all.
TEST(AccessCatalogue, AFormNamedLikeATableDoesNotHideIt) {
    REQUIRE_ACCESS_FIXTURES();
    // A Jet 3 catalogue row: the column count, Id, ParentId, Type (2 bytes), two dates and Flags
    // (31 bytes in all), then the name.
    constexpr std::ptrdiff_t kNameAt = 31, kTypeAt = 9;
    bool changed = false;
    // The lambda edits the copy's bytes; the test then opens the copy beside the fixture and
    // expects the same catalogue from both.
    EditedCopy copy("testV1997.mdb", [&](EditedCopy::Bytes& b) {
        static constexpr char kName[] = "Tables";
        // The search starts kNameAt bytes in so that at - kNameAt never points before the buffer;
        // after a miss, it resumes just past the last hit, and it stops once one row has been
        // changed.
        for (auto at = b.begin() + kNameAt; !changed; ++at) {
            // Six characters are matched, without the terminating NUL.
            at = std::search(at, b.end(), kName, kName + 6);
            if (at == b.end()) return;
            const auto row = at - kNameAt;
            // A hit counts only when the row's first byte is 17 and its two type bytes read 3, 0;
            // other occurrences of "Tables" elsewhere in the file are skipped.
            if (row[0] != 17 || row[kTypeAt] != 3 || row[kTypeAt + 1] != 0) continue;  // not the container's row
            row[kTypeAt] = 0x00, row[kTypeAt + 1] = 0x80;                              // -32768: a form
            // at[5] is the final 's', so the name becomes "Table1" at the same length, which
            // leaves the row's layout unchanged.
            at[5] = '1';
            changed = true;
        }
    });
    // Without a matching row, the checks below would run against an unedited file and pass without
    // testing anything, so the test stops here.
    ASSERT_TRUE(changed) << "the catalogue row of the \"Tables\" container was not found";
    auto original = openAccess(fixture("testV1997.mdb"));
    auto s = openAccess(copy.path());
    // The renamed form must not add an entry, so the catalogue is identical to the fixture's.
    EXPECT_EQ(catalogue(*s), catalogue(*original));
    const Table t = readAll(*s, "Table1");
    // Reading "Table1" must reach the real table's rows, not stop at the form listed before it.
    EXPECT_EQ(t.rows, readAll(*original, "Table1").rows);
    EXPECT_EQ(t.rows.size(), 2u);
    // A database document (type -32757) alone under its name.
    const Error e = failureOf([&] { readAll(*s, "SummaryInfo"); });
    // "SummaryInfo" is named only by that document, so reading it is CannotFindTable; the
    // description is streamed to help diagnose a wrong code.
    EXPECT_EQ(nativeOf(e), jet::CannotFindTable) << e.description();
}

TEST(AccessValues, EveryColumnTypeOfAJet3Table) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("testV1997.mdb"), kJet35Provider);
    const Table t = readAll(*s, "Table1");
    ASSERT_EQ(t.rows.size(), 2u);
    // Row 1's values, one per column in column order.
    const std::vector<Value> expected = {Value::text("abcdefg"),
                                         Value::text("hijklmnop"),
                                         Value::integer(2),
                                         Value::integer(222),
                                         Value::integer(333333333),
                                         Value::real(444.555),
                                         Value::dateTime(dt(1974, 9, 21)),
                                         Value::decimal({"3.5000"}),
                                         Value::boolean(true)};
    EXPECT_EQ(t.rows[1], expected);
    // Row 0 holds false and a zero currency value, which reads with the same four places as row
    // 1's 3.5000.
    EXPECT_TRUE(t.rows[0][8] == Value::boolean(false));
    EXPECT_TRUE(t.rows[0][7] == Value::decimal({"0.0000"}));
    // Comparing with optional(false) requires a definite false for every column, not an unset
    // value.
    for (const auto& c : t.columns) EXPECT_EQ(c.autoIncrement, std::optional<bool>(false)) << c.name;
    EXPECT_EQ(t.columns[0].baseTable, "Table1");
}

// Jet 3 keeps text in code page 1252, which leaves five bytes undefined; Windows reads them as the
// control characters of the same number, and so must the reader, or the stored byte is lost.
TEST(AccessValues, Jet3TextKeepsTheBytesCodePage1252LeavesUndefined) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("testIndexCodesV1997.mdb"), kJet35Provider);
    const Table t = readAll(*s, "Table1");
    std::map<std::string, Value> byName;
    // Maps each row's name to its column 1 value; operator[] on a name the table lacks yields a
    // default Value, so the comparison fails.
    for (const auto& row : t.rows) byName[row[0].asText()] = row[1];
    // 129, 141, 143, 144 and 157 are 0x81, 0x8D, 0x8F, 0x90 and 0x9D, the five undefined bytes,
    // each expected back as the control character of that number; 200 and 233 are defined letters,
    // checked alongside.
    const std::pair<const char*, const char*> cases[] = {
        {"row129", "AA\u0081AA"}, {"row141", "AA\u008DAA"}, {"row143", "AA\u008FAA"}, {"row144", "AA\u0090AA"},
        {"row157", "AA\u009DAA"}, {"row200", "AA\u00C8AA"}, {"row233", "AA\u00E9AA"},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(byName[name], Value::text(text)) << name;
}

TEST(AccessValues, DatesBeforeAndLongAfter1900AndNulls) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("testIndexCodesV1997.mdb"));
    const Table t = readAll(*s, "Table6");
    // The 23 rows include the null dates checked below.
    ASSERT_EQ(t.rows.size(), 23u);
    std::map<std::string, Value> byName;
    for (const auto& r : t.rows) byName[r[0].asText()] = r[1];
    // The times of row14 and row19, which lie just before the 1899-12-30 epoch day, must keep
    // their clock values.
    EXPECT_TRUE(byName["row14"] == Value::dateTime(dt(1899, 9, 27, 10, 19, 15)));
    EXPECT_TRUE(byName["row19"] == Value::dateTime(dt(1899, 12, 29, 2, 24, 0)));
    EXPECT_TRUE(byName["row8"] == Value::dateTime(dt(1668, 7, 20)));
    EXPECT_TRUE(byName["row11"] == Value::dateTime(dt(4103, 12, 19, 8, 18, 3)));
    // Thirty seconds past midnight on the epoch day: the seconds set hasTime, so the time must
    // survive even at the day the count starts from.
    EXPECT_TRUE(byName["row10"] == Value::dateTime(dt(1899, 12, 30, 0, 0, 30)));
    // Seven of the 23 rows read as null.
    for (const char* n : {"row12", "row15", "row16", "row17", "row2", "row5", "row6"})
        EXPECT_TRUE(byName[n].isNull()) << n;
}

TEST(AccessValues, MemoOleBooleanAndCurrencySymbolOfAJet4Row) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("test2V2003.mdb"));
    const Table t = readAll(*s, "MSP_PROJECTS");
    ASSERT_EQ(t.rows.size(), 1u);
    const auto& r = t.rows[0];
    // t.column looks up the index by name, so these checks do not depend on column order.
    const std::string author = r[t.column("PROJ_PROP_AUTHOR")].asText();
    // The memo must start with the known text and run past 300 bytes, so a truncated read fails.
    EXPECT_EQ(author.rfind("Jon Iles this is a a vawesrasoih", 0), 0u);
    EXPECT_GT(author.size(), 300u);
    // The pound sign must come back as its two UTF-8 bytes, C2 A3.
    EXPECT_EQ(r[t.column("PROJ_OPT_CURRENCY_SYMBOL")].asText(), "\xC2\xA3");  // £
    EXPECT_TRUE(r[t.column("PROJ_OPT_CALC_ACT_COSTS")] == Value::boolean(true));
    EXPECT_TRUE(r[t.column("PROJ_IS_RES_POOL")] == Value::boolean(false));
    EXPECT_TRUE(r[t.column("PROJ_PROP_CATEGORY")].isNull());
    EXPECT_TRUE(r[t.column("PROJ_LAST_SAVED")] == Value::dateTime(dt(2006, 2, 3, 22, 11, 0)));
    const auto& ole = r[t.column("RESERVED_BINARY_DATA")].asBinary();
    ASSERT_EQ(ole.size(), 22970u);  // whole, past its zero bytes
    EXPECT_EQ((std::vector<std::uint8_t>(ole.begin(), ole.begin() + 4)),
              (std::vector<std::uint8_t>{0x15, 0x1c, 0x2d, 0x00}));
    // More than 100 zero bytes show that the read does not stop at the first zero.
    EXPECT_GT(std::count(ole.begin(), ole.end(), 0), 100);
}

TEST(AccessValues, UnicodeNumericsGuidsAndDeletedColumns) {
    REQUIRE_ACCESS_FIXTURES();
    auto unicode = openAccess(fixture("testUnicodeCompV2003.mdb"));
    const Table u = readAll(*unicode, "Table");
    ASSERT_EQ(u.rows.size(), 8u);
    // asText gives UTF-8, compared here with the Cyrillic literal.
    EXPECT_EQ(u.rows[2][1].asText(), "Мир");
    // Greek with oxia accents, exactly as stored (not normalised).
    EXPECT_EQ(u.rows[3][1].asText(),
              "\xCF\xB0\xCE\xB1\xE1\xBD\xB6 \xCF\x84\xE1\xBD\xB9\xCF\x84' \xE1\xBC\x90\xCE\xB3\xE1\xBD\xBC "
              "\xCE\x9A\xE1\xBD\xBB\xCF\xB0\xCE\xBB\xCF\x89\xCF\x80\xCE\xB1");
    EXPECT_EQ(u.rows[4][1].asText(), "漢字仮名交じり文");
    // The first column of the Unicode table is auto-numbered.
    EXPECT_EQ(u.columns[0].autoIncrement, std::optional<bool>(true));

    auto numeric = openAccess(fixture("fixedNumericTestV2003.mdb"));
    const Table n = readAll(*numeric, "test");
    ASSERT_EQ(n.rows.size(), 1u);
    // Every fixed numeric column reads as a decimal whose text carries no added scale, for example
    // "1" rather than "1.0".
    const std::vector<Value> expected = {Value::text("some data"), Value::decimal({"1"}), Value::decimal({"0"}),
                                         Value::decimal({"0"}),    Value::decimal({"4"}), Value::decimal({"-1"}),
                                         Value::decimal({"1"})};
    EXPECT_EQ(n.rows[0], expected);

    auto guids = openAccess(fixture("testIndexCodesV1997.mdb"));
    const Table g = readAll(*guids, "Table13");
    ASSERT_EQ(g.rows.size(), 20u);
    // A GUID reads as text in braces.
    EXPECT_EQ(g.rows[0][1].asText(), "{8E39276A-BCA8-4AC4-891E-49911D8438DD}");
    EXPECT_EQ(g.columns[1].autoIncrement, std::optional<bool>(true));  // a GUID auto-number
    const Table numbered = readAll(*guids, "Table11");
    EXPECT_EQ(numbered.columns[0].autoIncrement, std::optional<bool>(true));
    // In Table11, only the first column is auto-numbered.
    EXPECT_EQ(numbered.columns[1].autoIncrement, std::optional<bool>(false));

    auto deleted = openAccess(fixture("delColTestV2000.mdb"));
    const Table d = readAll(*deleted, "Table1");
    ASSERT_EQ(d.rows.size(), 2u);
    // The row has exactly four values, so the deleted column leaves neither a gap nor an extra
    // null.
    EXPECT_EQ(d.rows[1],
              (std::vector<Value>{Value::integer(3), Value::integer(5), Value::text("bar"), Value::text("bar2")}));
}

TEST(AccessKeys, PrimaryKeyColumnsInKeyOrder) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("password_V2003_with-password.mdb"), kJet40Provider, "password");
    // Key column names come back in key order, here a single column for each table.
    EXPECT_EQ(s->primaryKey("Table1"), std::vector<std::string>{"ID"});
    auto codes = openAccess(fixture("testIndexCodesV1997.mdb"));
    EXPECT_EQ(codes->primaryKey("table12_ASC_desc"), std::vector<std::string>{"name"});
    // A key lookup on an unknown table gives the same CannotFindTable code as a read.
    EXPECT_EQ(nativeOf(failureOf([&] { codes->primaryKey("NoSuchTable"); })), jet::CannotFindTable);
}

TEST(AccessWhere, DateFormsFilterByDateValue) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("testIndexCodesV1997.mdb"), kJet35Provider);
    const std::set<std::string> since1900 = {"row1", "row11", "row13", "row20", "row22", "row7"};
    const std::set<std::string> before = {"row14", "row19", "row3", "row4", "row8"};
    std::set<std::string> allDated;
    // allDated holds the name of each row whose date is not null.
    for (const auto& r : readAll(*s, "Table6").rows)
        if (!r[1].isNull()) allDated.insert(r[0].asText());
    // row0 holds the epoch at midnight, so "<> #12/30/1899#" keeps every other dated row; row10,
    // at 00:00:30, stays in because the full value is compared.
    std::set<std::string> notEpoch = allDated;
    notEpoch.erase("row0");
    // The first five cases write the same bound five ways (an ODBC escape, #mm/dd/yyyy#, an ISO
    // date in #, a quoted string and a ? parameter), and all must select the same rows; names
    // match in any case and with or without brackets.
    const struct {
        std::string sql;
        std::vector<Value> params;
        std::set<std::string> names;
    } cases[] = {
        {"SELECT * FROM Table6 WHERE data >= {d '1900-01-01'}", {}, since1900},
        {"SELECT * FROM [Table6] WHERE [data] >= #01/01/1900#", {}, since1900},
        {"SELECT * FROM Table6 WHERE DATA >= #1900-01-01#", {}, since1900},
        {"select * from table6 where data >= '1900-01-01'", {}, since1900},
        {"SELECT * FROM Table6 WHERE data >= ?", {Value::dateTime(dt(1900, 1, 1))}, since1900},
        {"SELECT * FROM Table6 WHERE data >= {d '2000-01-01'}", {}, {"row11", "row20", "row7"}},
        {"SELECT * FROM Table6 WHERE data < {d '1899-12-30'}", {}, before},
        {"SELECT * FROM Table6 WHERE data = {ts '1899-12-30 00:00:30'}", {}, {"row10", "row9"}},
        {"SELECT * FROM Table6 WHERE data > {ts '2007-03-03 15:12:59'}", {}, {"row11", "row20", "row7"}},
        {"SELECT * FROM Table6 WHERE data <> #12/30/1899#", {}, notEpoch},
        {"SELECT * FROM Table6 WHERE data <= #12/30/1899 05:15:07#",
         {},
         {"row0", "row10", "row14", "row19", "row21", "row3", "row4", "row8", "row9"}},
        {"SELECT * FROM Table6 WHERE name = 'ROW1'", {}, {"row1"}},
        {"SELECT * FROM Table6 WHERE data >= {d '9999-12-31'}", {}, {}},
    };
    // Each text is read with its parameters, and the names of the returned rows are compared as a
    // set.
    for (const auto& c : cases) EXPECT_EQ(namesOf(readAll(*s, c.sql, c.params)), c.names) << c.sql;
    // TOP 2 cuts the six rows since 1900 down to two.
    EXPECT_EQ(readAll(*s, "SELECT TOP 2 * FROM Table6 WHERE data >= {d '1900-01-01'}").rows.size(), 2u);
}

TEST(AccessWhere, RefusedTextsAreProviderErrorsThatQuoteThem) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("testIndexCodesV1997.mdb"));
    const struct {
        std::string sql;
        long native;
    } cases[] = {
        {"SELECT * FROM Table6 WHERE data >= {d '2003-02-30'}", jet::SyntaxError},
        {"SELECT * FROM Table6 WHERE data >= {d '2003-02-01'} OR 1=1", jet::SyntaxError},
        {"SELECT name FROM Table6", jet::SyntaxError},
        {"SELECT * FROM Table6 WHERE FECHA >= {d '2003-02-01'}", jet::FieldNotRecognized},
        {"SELECT * FROM Table6 WHERE data >= 12", jet::TypeMismatch},
        {"SELECT * FROM V_MV_STOCK WHERE FECHA >= {d '2003-02-01'}", jet::CannotFindTable},
    };
    // The cases cover an impossible date, an added OR, a column list, an unknown column, a number
    // against a date, and an unknown table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const Error e = failureOf([&] { readAll(*s, c.sql); });
        EXPECT_EQ(e.number(), errc::ProviderFailure);
        EXPECT_EQ(nativeOf(e), c.native) << e.description();
        // Every message except the one for an unknown table must quote the text; that case is
        // checked below with a bare name.
        if (c.native != jet::CannotFindTable) {
            EXPECT_NE(e.description().find(c.sql), std::string::npos) << e.description();
        }
    }
    const Error missing = failureOf([&] { readAll(*s, "V_MV_STOCK"); });
    EXPECT_NE(missing.description().find("V_MV_STOCK"), std::string::npos);
    // A missing table also carries SQLSTATE 42S02 in its provider error.
    EXPECT_EQ(missing.providerErrors().front().sqlState, "42S02");
    // A saved query is listed but not read: a clear error, not an empty table.
    auto q = openAccess(fixture("queryTestV2000.mdb"));
    // A saved query appears in the catalogue, but reading it must raise an error whose description
    // holds "consulta guardada", not return zero rows.
    EXPECT_NE(failureOf([&] { readAll(*q, "SelectQuery"); }).description().find("consulta guardada"),
              std::string::npos);
}

TEST(AccessSession, WritesAreRefusedAndNamesAreBracketed) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("testV1997.mdb"));
    // A refused insert is ReadOnly and names the file.
    const Error insert = failureOf([&] { s->insertRow("Table1", {"A"}, {Value::text("x")}); });
    EXPECT_EQ(nativeOf(insert), jet::ReadOnly);
    EXPECT_NE(insert.description().find("testV1997.mdb"), std::string::npos);
    EXPECT_EQ(nativeOf(failureOf([&] { s->updateRow("Table1", {"B"}, {Value()}, {"A"}, {Value::text("a")}); })),
              jet::ReadOnly);
    // After refused writes, commit does not throw and the session is not marked broken.
    EXPECT_NO_THROW(s->commit());
    EXPECT_FALSE(s->broken());
    // A closing bracket inside a name is doubled within the brackets.
    EXPECT_EQ(s->quoteIdentifier("Order]Details"), "[Order]]Details]");
    EXPECT_EQ(s->translateSql("Table1"), "SELECT * FROM [Table1]");
    // translateSql brackets "tABLE1", and the read still reaches Table1's two rows.
    EXPECT_EQ(readAll(*s, s->translateSql("tABLE1")).rows.size(), 2u);  // names match in any case
}

// The progress total of an Access source: the row count its table definition records, which must
// be the number of rows a read gives on every table of the real files, cut by TOP n; nothing for a
// filtered read or a table the file lacks, after which the session reads on as before.
TEST(AccessRowCount, TheDefinitionsCountIsTheNumberOfRowsRead) {
    REQUIRE_ACCESS_FIXTURES();
    const struct {
        const char* file;
        const char* password;
    } files[] = {{"testV1997.mdb", ""},
                 {"testIndexCodesV1997.mdb", ""},
                 {"test2V2003.mdb", ""},
                 {"queryTestV2000.mdb", ""},
                 {"delColTestV2000.mdb", ""},
                 {"fixedNumericTestV2003.mdb", ""},
                 {"testUnicodeCompV2003.mdb", ""},
                 {"password_V2003_with-password.mdb", "password"}};
    int tablesWithRows = 0;
    for (const auto& f : files) {
        // Every file is opened with Jet 4.0 and its password, which is empty when the file has
        // none.
        auto s = openAccess(fixture(f.file), kJet40Provider, f.password);
        for (const auto& [table, type] : catalogue(*s)) {
            if (type != "TABLE") continue;
            SCOPED_TRACE(std::string(f.file) + " " + table);
            const long long rows = static_cast<long long>(readAll(*s, table).rows.size());
            // The recorded count for the plain translated read must equal the number of rows
            // actually read.
            EXPECT_EQ(s->countRows(s->translateSql(s->quoteIdentifier(table))), rows);
            // TOP 2 caps the count: a table of 1 row gives 1, one of 52 gives 2.
            EXPECT_EQ(s->countRows("SELECT TOP 2 * FROM " + s->quoteIdentifier(table)), std::min(rows, 2LL));
            // Tables with more than two rows are counted so that the TOP cut is seen working on
            // more than three of them.
            tablesWithRows += rows > 2 ? 1 : 0;
        }
    }
    EXPECT_GT(tablesWithRows, 3);

    auto s = openAccess(fixture("testIndexCodesV1997.mdb"));
    // A filtered read, an unknown table and a text that is no read each give no count rather than
    // an error.
    EXPECT_EQ(s->countRows("SELECT * FROM [Table1] WHERE [data] = 'x'"), std::nullopt);
    EXPECT_EQ(s->countRows("SELECT * FROM [NO_EXISTE]"), std::nullopt);
    EXPECT_EQ(s->countRows("esto no es una lectura"), std::nullopt);
    // A read after those failed counts still works on the same session.
    EXPECT_FALSE(readAll(*s, "Table1").rows.empty());  // the session reads on
}
