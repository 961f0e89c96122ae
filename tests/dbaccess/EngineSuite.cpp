/*
 * Runs one parameterized suite against every configured backend. EngineTestBase::SetUp skips a
 * backend that is not available. For a writable backend it builds a fresh database with fixed
 * tables, rows and a view; for a read-only backend it opens an existing database described by the
 * backend's knownTables. Every test then runs on the open conn_. TearDown closes conn_ if it is
 * still open and drops the database it made. Read tests cover the catalogue, field lookup, cursor
 * walks and the Errors list. Write tests cover AddNew/Update/CancelUpdate, writing rows back by
 * key or by all original values, batches, native error numbers, and write groups committed by the
 * session's clock.
 */
#include "tests/dbaccess/EngineSuite.h"
#include "tests/common/Failures.h"
#include "tests/common/ManualClock.h"
#include "tests/common/Prerequisites.h"

#include "dbaccess/Error.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

namespace dbaccess::suite {

namespace {

// A text that does not parse records a test failure but still returns whatever d holds, so the
// test goes on and reports its later checks as well.
Value dec(const char* text) {
    Decimal d;
    EXPECT_TRUE(Decimal::parse(text, d)) << text;
    return Value::decimal(d);
}

// hasTime is always set, even for midnight. sameValue ignores that flag, so an engine that reads a
// date-only column back without a time part still matches date(y, mo, d).
Value date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    DateTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s, t.hasTime = true;
    return Value::dateTime(t);
}

using testing_support::failureOf;

// Gives 0 when there are no provider records, which is the case for the layer's own failures
// (ObjectClosed, ItemNotFound). Only the first record's number is taken.
long nativeOf(const Error& e) { return e.providerErrors().empty() ? 0 : e.providerErrors().front().nativeError; }

// Each byte goes through unsigned char so that bytes above 127 are not passed to tolower as
// negative values. In the default C locale only ASCII letters change, and the bytes of a UTF-8
// name stay as they are.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Dates compare by calendar fields and time of day: engines differ in whether a date-only value
// carries a time part, which the program never relies on.
::testing::AssertionResult sameValue(const Value& actual, const Value& expected) {
    // Two date-times compare only by year, month, day, hour, minute and second. A date-only value
    // whose time fields read zero therefore equals date(1900, 1, 1). Any other pair must match
    // with the Value's own operator==.
    if (actual.type() == ValueType::DateTime && expected.type() == ValueType::DateTime) {
        DateTime a = actual.asDateTime(), b = expected.asDateTime();
        if (a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
            a.second == b.second)
            return ::testing::AssertionSuccess();
    } else if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    // The types are printed as integers next to their text, so a failure tells apart a decimal
    // 0.00 from the text "0.00".
    return ::testing::AssertionFailure() << "got " << static_cast<int>(actual.type()) << " '" << actual.toText()
                                         << "', expected " << static_cast<int>(expected.type()) << " '"
                                         << expected.toText() << "'";
}

// These must stay in step with the rows SetUp inserts. The fields are name, row count,
// auto-increment column, ordinary column and expected first row. MA_CUENTAS is listed first
// because several tests take readTables().front() and expect its three rows. Its firstRow is the
// A1 insert, with NOTA null.
const std::vector<KnownTable>& suiteTables() {
    static const std::vector<KnownTable> tables = {
        {"MA_CUENTAS",
         3,
         "",
         "CODIGO",
         {{"CODIGO", Value::text("A1")},
          {"NOMBRE", Value::text("Caja")},
          {"SALDO", dec("1234.50")},
          {"ALTA", date(2003, 2, 1, 10, 20, 30)},
          {"NOTA", Value()}}},
        {"MOVIMIENTOS", 0, "ID", "CUENTA", {}},
        {"VACIA", 0, "", "X", {}},
    };
    return tables;
}

}  // namespace

// Gives each instantiation the backend's name as its suffix. gtest accepts only letters, digits
// and underscores there, so every backend name must keep to those.
std::string backendName(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

// A backend may supply its own quoting. Otherwise the name is wrapped in double quotes and each
// inner double quote is doubled: Mi "campo" raro becomes "Mi ""campo"" raro". Single quotes are
// left as they are.
std::string EngineTestBase::q(const std::string& name) const {
    if (backend().quote) return backend().quote(name);
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Runs against spec_, so it can only be used after SetUp has set spec_ from createDatabase.
void EngineTestBase::exec(const std::string& sql) const { backend().execute(spec_, sql); }

void EngineTestBase::SetUp() {
    const Backend& b = backend();
    // A backend with a reason in `unavailable` is skipped before any database is made. The skip
    // macros tied to SQL Server and to the Access fixtures are tried before the general one.
    if (!b.unavailable.empty()) {
        if (b.needsSqlServer) SKIP_WITHOUT_SQL_SERVER(b.name << " is not available here: " << b.unavailable);
        if (b.needsAccessFixtures) SKIP_WITHOUT_ACCESS_FIXTURES(b.name << " is not available here: " << b.unavailable);
        SKIP_WITHOUT_PREREQUISITE(b.name << " is not available here: " << b.unavailable);
    }
    if (b.writable) {
        // Every test gets a database of its own. Each write test therefore starts from exactly
        // three accounts, which counts such as 3 + total and n - 3 rely on.
        spec_ = b.createDatabase();
        const ColumnTypes& t = b.types;
        // CODIGO is the primary key and NOMBRE is NOT NULL. These two constraints are what make
        // the duplicate-key and missing-value failures (native 2627 and 515) occur in the write
        // tests.
        exec("CREATE TABLE " + q("MA_CUENTAS") + " (" + q("CODIGO") + " " + t.text + " PRIMARY KEY, " + q("NOMBRE") +
             " " + t.text + " NOT NULL, " + q("SALDO") + " " + t.decimal + ", " + q("ALTA") + " " + t.dateTime + ", " +
             q("NOTA") + " " + t.text + ")");
        const std::string insert = "INSERT INTO " + q("MA_CUENTAS") + " VALUES ";
        // A1 is inserted first, and tests that open with TOP 1 expect it as their first row. A2
        // has a negative balance, and A3 has 0.00 and a null ALTA. Dates go in as text literals,
        // and the engine converts them.
        exec(insert + "('A1', 'Caja', 1234.50, '2003-02-01 10:20:30', NULL)");
        exec(insert + "('A2', 'Banco', -0.05, '1999-12-31 00:00:00', 'x')");
        exec(insert + "('A3', 'Ventas', 0.00, NULL, NULL)");
        // ID is the engine-numbered key, and MOVIMIENTOS starts empty. suiteTables names ID as its
        // auto-increment column and CUENTA as its ordinary one.
        exec("CREATE TABLE " + q("MOVIMIENTOS") + " (" + q("ID") + " " + t.autoIncrementKey + ", " + q("CUENTA") + " " +
             t.text + ", " + q("IMPORTE") + " " + t.decimal + ", " + q("FECHA") + " " + t.dateTime + ")");
        // SINCLAVE has no primary key, so a row written back must be found by all of its original
        // values. It starts with (1, 'uno') and (2, 'dos').
        exec("CREATE TABLE " + q("SINCLAVE") + " (" + q("A") + " " + t.integer + ", " + q("B") + " " + t.text + ")");
        exec("INSERT INTO " + q("SINCLAVE") + " VALUES (1, 'uno')");
        exec("INSERT INTO " + q("SINCLAVE") + " VALUES (2, 'dos')");
        exec("CREATE TABLE " + q("VACIA") + " (" + q("X") + " " + t.integer + ")");
        // The table and key names hold spaces, double quotes and single quotes, so statements only
        // work if q() and the session's quoteIdentifier escape them correctly.
        exec("CREATE TABLE " + q("Tabla \"rara\" y 'comillas'") + " (" + q("Mi \"campo\" raro") + " " + t.integer +
             " PRIMARY KEY, " + q("otro campo") + " " + t.text + ")");
        // The catalogue test expects this view to be listed with type VIEW beside the tables.
        exec("CREATE VIEW " + q("RESUMEN") + " AS SELECT " + q("CODIGO") + ", " + q("SALDO") + " FROM " +
             q("MA_CUENTAS"));
    } else {
        spec_ = b.existingDatabase();
    }
    conn_.Open(spec_);
}

void EngineTestBase::TearDown() {
    // Some tests close conn_ themselves, and closing a closed connection fails with ObjectClosed,
    // so Close runs only while it is open. The drop happens only for a database this fixture made
    // and only when a database name is set.
    if (conn_.IsOpen()) conn_.Close();
    if (backend().writable && backend().dropDatabase && !spec_.database.empty()) backend().dropDatabase(spec_);
}

std::vector<KnownTable> EngineTestBase::readTables() const {
    // Writable backends read the fixed tables SetUp made. Read-only backends read the tables their
    // own configuration describes.
    return backend().writable ? suiteTables() : backend().knownTables;
}

// source may be a bare table name or a full SELECT. Rows are counted by walking a forward-only,
// read-only cursor to EOF.
long EngineTestBase::countRows(const std::string& source) {
    Recordset rs;
    rs.Open(source, conn_, adOpenForwardOnly, adLockReadOnly, -1);
    long n = 0;
    while (!rs.EOF()) {
        ++n;
        rs.MoveNext();
    }
    rs.Close();
    return n;
}

void EngineWriteTest::SetUp() {
    // The skip comes before the base SetUp, so no database is created for a read-only backend.
    if (!GetParam().writable) GTEST_SKIP() << GetParam().name << " is read-only";
    EngineTestBase::SetUp();
}

// ---- reading -----------------------------------------------------------------------------------

TEST_P(EngineReadTest, CatalogueListsEveryTableWithItsType) {
    // The column names checked below are the ADO names for the tables schema rowset.
    std::unique_ptr<Recordset> schema = conn_.OpenSchema(adSchemaTables);
    Fields& f = schema->fields();
    for (const char* column : {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"})
        EXPECT_NO_THROW(f.Item(std::string(column))) << column;

    // The types a tables schema rowset can report. Any other type fails the test.
    static const std::set<std::string> knownTypes = {
        "TABLE",   "VIEW", "SYSTEM TABLE", "SYSTEM VIEW",      "ACCESS TABLE",   "ALIAS",
        "SYNONYM", "LINK", "PASS-THROUGH", "GLOBAL TEMPORARY", "LOCAL TEMPORARY"};
    std::vector<std::pair<std::string, std::string>> rows;
    // The catalogue must list at least one row; BOF on open means an empty result.
    ASSERT_FALSE(schema->BOF());
    while (!schema->EOF()) {
        const Value& name = f.Item(std::string("Table_Name")).value();  // any letter case finds the column
        const Value& type = f.Item(std::string("TABLE_TYPE")).value();
        ASSERT_EQ(name.type(), ValueType::Text);
        ASSERT_EQ(type.type(), ValueType::Text);
        EXPECT_TRUE(knownTypes.count(type.asText())) << type.asText();
        rows.emplace_back(name.asText(), type.asText());
        schema->MoveNext();
    }
    // Babelfish's catalogue gives every name in lower case (SQL Server's gives it as created).
    const bool lowerCased = backend().isBabelfish();
    // Matches names exactly, except on the backend whose catalogue lower-cases them, where case is
    // ignored. An absent table gives "(not listed)", so the failure message names what went wrong.
    auto typeOf = [&](const std::string& table) -> std::string {
        for (const auto& [n, t] : rows)
            if (n == table || (lowerCased && equalsNoCase(n, table))) return t;
        return "(not listed)";
    };
    for (const KnownTable& t : readTables()) EXPECT_EQ(typeOf(t.name), "TABLE") << t.name;
    if (backend().writable) {
        EXPECT_EQ(typeOf("RESUMEN"), "VIEW");
        EXPECT_EQ(typeOf("Tabla \"rara\" y 'comillas'"), "TABLE");
    }
}

TEST_P(EngineReadTest, FieldsAreFoundByPositionAndByNameInAnyCase) {
    for (const KnownTable& t : readTables()) {
        // Each table is read with both cursor kinds. The dynamic one is paired with optimistic
        // locking, as the transfer opens its destination.
        for (int cursor : {adOpenForwardOnly, adOpenDynamic}) {
            Recordset rs;
            rs.Open(t.name, conn_, cursor, cursor == adOpenDynamic ? adLockOptimistic : adLockReadOnly, -1);
            Fields& f = rs.fields();
            ASSERT_GT(f.Count(), 0) << t.name;
            for (std::int16_t i = 0; i < f.Count(); ++i) {
                const std::string name = f.Item(i).Name();
                // Comparing addresses checks that a lookup by name returns the same Field object
                // as the lookup by position, in either letter case, and not a copy.
                EXPECT_EQ(&f.Item(lower(name)), &f.Item(i)) << name;
                EXPECT_EQ(&f.Item(upper(name)), &f.Item(i)) << name;
                EXPECT_NO_THROW(f.Item(i).properties().Item("IsAutoIncrement"));
            }
            // Valid positions run from 0 to Count() - 1, so both -1 and Count() fail with
            // ItemNotFound.
            EXPECT_EQ(failureOf([&] { f.Item(std::int16_t(-1)); }).number(), errc::ItemNotFound);
            EXPECT_EQ(failureOf([&] { f.Item(f.Count()); }).number(), errc::ItemNotFound);
            EXPECT_EQ(failureOf([&] { f.Item(std::string("no such field")); }).number(), errc::ItemNotFound);
            EXPECT_EQ(failureOf([&] { f.Item(std::int16_t(0)).properties().Item("no such property"); }).number(),
                      errc::ItemNotFound);
        }
    }
}

TEST_P(EngineReadTest, IsAutoIncrementMarksOnlyAutoNumberColumns) {
    int checked = 0;
    for (const KnownTable& t : readTables()) {
        Recordset rs;
        // The way the transfer opens its destination.
        rs.Open("SELECT TOP 1 * FROM " + conn_.session().quoteIdentifier(t.name), conn_, adOpenDynamic,
                adLockOptimistic, -1);
        // The property is looked up in lower case, which shows that property names are also
        // matched without regard to case.
        auto flag = [&](const std::string& column) {
            return rs.fields().Item(column).properties().Item("isautoincrement").value();
        };
        // On the backend that leaves identity columns unmarked, the flag is expected to be false.
        // Should that backend start marking them, this check fails with a message to drop the
        // exception.
        if (!t.autoIncrementColumn.empty() && backend().isBabelfish()) {
            // Babelfish does not mark an identity column in the result's column data (SQL Server
            // sets fIdentity there, MS-TDS COLMETADATA): the driver cannot report it.
            EXPECT_TRUE(sameValue(flag(t.autoIncrementColumn), Value::boolean(false)))
                << t.name << ": Babelfish marks its identity columns now; remove the departure";
            ++checked;
        } else if (!t.autoIncrementColumn.empty()) {
            EXPECT_TRUE(sameValue(flag(t.autoIncrementColumn), Value::boolean(true))) << t.name;
            ++checked;
        }
        if (!t.ordinaryColumn.empty()) {
            EXPECT_TRUE(sameValue(flag(t.ordinaryColumn), Value::boolean(false))) << t.name;
            ++checked;
        }
    }
    // Skips when no table names an auto-increment or ordinary column, as can happen for a
    // read-only backend's knownTables.
    if (checked == 0) GTEST_SKIP() << "the backend names no auto-increment or ordinary column";
}

TEST_P(EngineReadTest, ForwardOnlyReadWalksEveryRowAndStopsAtEof) {
    for (const KnownTable& t : readTables()) {
        Recordset rs;
        rs.Open(t.name, conn_, adOpenForwardOnly, adLockReadOnly, -1);
        // On opening, BOF is true only for an empty result, and then EOF must be true as well. A
        // non-empty result opens with both false.
        const bool empty = rs.BOF();
        EXPECT_EQ(empty, rs.EOF()) << t.name << ": BOF and EOF are both true only for an empty result";
        long n = 0;
        while (!rs.EOF()) {
            EXPECT_FALSE(rs.BOF());
            EXPECT_NO_THROW(rs.fields().Item(std::int16_t(0)).value());
            ++n;
            rs.MoveNext();
        }
        // A negative rowCount means the count is unknown and is not checked.
        if (t.rowCount >= 0) {
            EXPECT_EQ(n, t.rowCount) << t.name;
        }
        // Once a row has been current, reaching EOF leaves BOF false. An empty result keeps BOF
        // true throughout.
        EXPECT_EQ(rs.BOF(), empty) << "BOF stays false once a row was current";
        // With no current row, both reading a field and moving on fail with NoCurrentRecord.
        EXPECT_EQ(failureOf([&] { rs.fields().Item(std::int16_t(0)).value(); }).number(), errc::NoCurrentRecord);
        EXPECT_EQ(failureOf([&] { rs.MoveNext(); }).number(), errc::NoCurrentRecord);
        rs.Close();
    }
}

TEST_P(EngineReadTest, FirstRowHoldsTheExpectedValues) {
    int checked = 0;
    for (const KnownTable& t : readTables()) {
        // Only tables with expected values are read. Each column is compared with sameValue, so a
        // date-only value still matches.
        if (t.firstRow.empty()) continue;
        Recordset rs;
        rs.Open("SELECT * FROM " + conn_.session().quoteIdentifier(t.name), conn_, adOpenForwardOnly, adLockReadOnly,
                -1);
        ASSERT_FALSE(rs.EOF()) << t.name;
        for (const auto& [column, expected] : t.firstRow) {
            EXPECT_TRUE(sameValue(rs.fields().Item(column).value(), expected)) << t.name << "." << column;
            ++checked;
        }
    }
    if (checked == 0) GTEST_SKIP() << "the backend names no expected values";
}

TEST_P(EngineReadTest, ClosedObjectsFailWith3704AndLeaveErrorsAlone) {
    const std::string table = readTables().front().name;
    // One recordset was never opened and one was opened and then closed; both must fail every
    // operation the same way.
    Recordset never;
    Recordset rs;
    rs.Open(table, conn_, adOpenForwardOnly, adLockReadOnly, -1);
    rs.Close();
    for (Recordset* r : {&never, &rs}) {
        const std::vector<std::pair<const char*, std::function<void()>>> ops = {
            {"BOF", [&] { r->BOF(); }},
            {"EOF", [&] { r->EOF(); }},
            {"MoveNext", [&] { r->MoveNext(); }},
            {"Fields", [&] { r->fields(); }},
            {"AddNew", [&] { r->AddNew(); }},
            {"Update", [&] { r->Update(); }},
            {"CancelUpdate", [&] { r->CancelUpdate(); }},
            {"Close", [&] { r->Close(); }},
        };
        // This includes Close itself, so a second Close on a recordset fails with ObjectClosed.
        for (const auto& [name, op] : ops) EXPECT_EQ(failureOf(op).number(), errc::ObjectClosed) << name;
    }
    // conn_ is left closed here, which is why TearDown checks IsOpen before closing. A closed
    // connection refuses a second Close, OpenSchema and a recordset Open alike.
    conn_.Close();
    EXPECT_EQ(failureOf([&] { conn_.Close(); }).number(), errc::ObjectClosed);
    EXPECT_EQ(failureOf([&] { conn_.OpenSchema(adSchemaTables); }).number(), errc::ObjectClosed);
    EXPECT_EQ(failureOf([&] { rs.Open(table, conn_, adOpenForwardOnly, adLockReadOnly, -1); }).number(),
              errc::ObjectClosed);
    EXPECT_EQ(conn_.errors().Count(), 0) << "the layer's own errors never enter Errors";
}

TEST_P(EngineReadTest, ProviderErrorsStayUntilClearedOrReplaced) {
    Recordset rs;
    // The ADO values 0 and 1 mean forward-only and read-only. A missing table is a provider
    // failure, so its records enter the connection's Errors.
    Error missing = failureOf([&] { rs.Open("SELECT * FROM no_such_table_here", conn_, 0, 1, -1); });
    EXPECT_EQ(missing.number(), errc::ProviderFailure);
    EXPECT_EQ(missing.connectionId(), conn_.id()) << "a failure knows the connection it came through";
    ASSERT_FALSE(missing.providerErrors().empty());
    ASSERT_GE(conn_.errors().Count(), 1);
    EXPECT_EQ(conn_.errors().Item(0).description, missing.providerErrors().front().description);
    EXPECT_FALSE(rs.IsOpen());

    // Neither a later success nor a failure of the layer itself touches the list.
    countRows(readTables().front().name);
    rs.Open(readTables().front().name, conn_, 0, 1, -1);
    EXPECT_EQ(failureOf([&] { rs.fields().Item(std::string("no such field")); }).number(), errc::ItemNotFound);
    rs.Close();
    ASSERT_GE(conn_.errors().Count(), 1);
    EXPECT_EQ(conn_.errors().Item(0).description, missing.providerErrors().front().description);

    // After Clear the list is empty, so Item(0) fails with ItemNotFound.
    conn_.errors().Clear();
    EXPECT_EQ(conn_.errors().Count(), 0);
    EXPECT_EQ(failureOf([&] { conn_.errors().Item(0); }).number(), errc::ItemNotFound);

    // Taken after Clear, so Item(0) holds only the new failure's text, which must differ from the
    // earlier one.
    Error other = failureOf([&] { rs.Open("SELECT * FROM another_missing_table", conn_, 0, 1, -1); });
    ASSERT_GE(conn_.errors().Count(), 1);
    EXPECT_EQ(conn_.errors().Item(0).description, other.providerErrors().front().description);
    EXPECT_NE(conn_.errors().Item(0).description, missing.providerErrors().front().description);
    // Checked only when the spec has a password; otherwise there is nothing to look for in the
    // error.
    if (!spec_.password.empty()) {
        EXPECT_EQ(other.description().find(spec_.password), std::string::npos) << "a password reached an error";
    }
}

TEST_P(EngineReadTest, ReadOnlyRecordsetRefusesChanges) {
    const KnownTable t = readTables().front();
    Recordset rs;
    rs.Open(t.name, conn_, adOpenForwardOnly, adLockReadOnly, -1);
    // A read-only recordset refuses AddNew with OperationNotAllowed. Setting a field is tried only
    // when a row is current.
    EXPECT_EQ(failureOf([&] { rs.AddNew(); }).number(), errc::OperationNotAllowed);
    if (!rs.EOF()) {
        EXPECT_EQ(failureOf([&] { rs.fields().Item(std::int16_t(0)).setValue(Value()); }).number(),
                  errc::OperationNotAllowed);
    }
}

// ---- writing -----------------------------------------------------------------------------------

namespace {
// Opens `rs` the way the transfer opens its destination: "SELECT TOP 1 * FROM" the table.
void openForAppend(Recordset& rs, Connection& conn, const std::string& table) {
    // TOP 1 limits the recordset to one existing row, the first. Tests that open this way expect
    // code "A1" as the current row, and expect EOF right after a new row.
    rs.Open("SELECT TOP 1 * FROM " + conn.session().quoteIdentifier(table), conn, adOpenDynamic, adLockOptimistic, -1);
}

// The balance defaults to null. ALTA and NOTA are left untouched and stay null in the new row.
void setAccount(Recordset& rs, const std::string& code, const Value& name, const Value& balance = Value()) {
    rs.fields().Item(std::string("CODIGO")).setValue(Value::text(code));
    rs.fields().Item(std::string("NOMBRE")).setValue(name);
    rs.fields().Item(std::string("SALDO")).setValue(balance);
}

// The column is named in lower case on purpose, so every call also checks that field lookup
// ignores case.
std::string code(Recordset& rs) { return rs.fields().Item(std::string("codigo")).value().toText(); }
}  // namespace

TEST_P(EngineWriteTest, AddNewAndUpdateSaveTheRowWhichBecomesCurrent) {
    Recordset rs;
    openForAppend(rs, conn_, "MA_CUENTAS");
    ASSERT_FALSE(rs.BOF());
    // After AddNew the pending row is current, so neither BOF nor EOF is true.
    rs.AddNew();
    EXPECT_FALSE(rs.BOF());
    EXPECT_FALSE(rs.EOF());
    EXPECT_TRUE(rs.fields().Item(std::string("NOTA")).value().isNull()) << "a field without a value reads as null";
    setAccount(rs, "B1", Value::text("Nueva"), dec("99.99"));
    // The date is the leap day 2024-02-29, with a time near the end of the day.
    rs.fields().Item(std::string("ALTA")).setValue(date(2024, 2, 29, 23, 59, 58));
    EXPECT_EQ(code(rs), "B1") << "the pending row shows its new values";
    // After Update the saved row stays current. MoveNext then goes past it to EOF, because the TOP
    // 1 recordset held only A1 before it.
    rs.Update();
    EXPECT_EQ(code(rs), "B1");
    rs.MoveNext();
    EXPECT_TRUE(rs.EOF());
    rs.Close();

    Recordset check;
    // The check reads the row back through a new recordset with a WHERE on the key, not through
    // the recordset that wrote it.
    check.Open("SELECT * FROM " + conn_.session().quoteIdentifier("MA_CUENTAS") + " WHERE " +
                   conn_.session().quoteIdentifier("CODIGO") + " = 'B1'",
               conn_, adOpenForwardOnly, adLockReadOnly, -1);
    ASSERT_FALSE(check.EOF());
    EXPECT_TRUE(sameValue(check.fields().Item(std::string("NOMBRE")).value(), Value::text("Nueva")));
    EXPECT_TRUE(sameValue(check.fields().Item(std::string("SALDO")).value(), dec("99.99")));
    EXPECT_TRUE(sameValue(check.fields().Item(std::string("ALTA")).value(), date(2024, 2, 29, 23, 59, 58)));
}

TEST_P(EngineWriteTest, AddNewWhileARowIsPendingSavesItFirst) {
    Recordset rs;
    openForAppend(rs, conn_, "MA_CUENTAS");
    rs.AddNew();
    setAccount(rs, "B1", Value::text("uno"));
    // A second AddNew while B1 is pending saves B1 first. B2 is then saved by Update, so the table
    // holds 3 + 2 = 5 rows.
    rs.AddNew();
    setAccount(rs, "B2", Value::text("dos"));
    rs.Update();
    rs.Close();
    EXPECT_EQ(countRows("MA_CUENTAS"), 5);
}

TEST_P(EngineWriteTest, CancelUpdateOfANewRowReturnsToTheRowCurrentBefore) {
    Recordset rs;
    openForAppend(rs, conn_, "MA_CUENTAS");
    ASSERT_EQ(code(rs), "A1");
    rs.AddNew();
    setAccount(rs, "Z9", Value::text("descartada"));
    // Cancelling a new row returns to the row that was current before AddNew, here A1 from the TOP
    // 1 open.
    rs.CancelUpdate();
    EXPECT_EQ(code(rs), "A1");

    rs.AddNew();
    setAccount(rs, "B1", Value::text("guardada"));
    rs.Update();
    rs.AddNew();
    rs.CancelUpdate();
    EXPECT_EQ(code(rs), "B1") << "after a saved new row, that row is the one current before AddNew";

    // A save that fails keeps the row pending; CancelUpdate then discards it.
    rs.AddNew();
    // A2 already exists, so Update fails with native 2627. The row stays pending and current, and
    // its code still reads A2 until CancelUpdate returns to B1. Only B1 was added, so the table
    // holds 4 rows.
    setAccount(rs, "A2", Value::text("duplicada"));
    EXPECT_EQ(nativeOf(failureOf([&] { rs.Update(); })), 2627);
    EXPECT_FALSE(rs.EOF());
    EXPECT_EQ(code(rs), "A2");
    rs.CancelUpdate();
    EXPECT_EQ(code(rs), "B1");
    rs.Close();
    EXPECT_EQ(countRows("MA_CUENTAS"), 4);

    Recordset empty;
    openForAppend(empty, conn_, "VACIA");
    ASSERT_TRUE(empty.BOF() && empty.EOF());
    // In an empty table AddNew makes a row current. CancelUpdate brings back both BOF and EOF, and
    // reading a field then fails with NoCurrentRecord.
    empty.AddNew();
    EXPECT_FALSE(empty.BOF() || empty.EOF());
    empty.CancelUpdate();
    EXPECT_TRUE(empty.BOF() && empty.EOF());
    EXPECT_EQ(failureOf([&] { empty.fields().Item(std::int16_t(0)).value(); }).number(), errc::NoCurrentRecord);
}

TEST_P(EngineWriteTest, UpdateWritesAnExistingRowBackByItsKey) {
    const std::string table = conn_.session().quoteIdentifier("MA_CUENTAS");
    Recordset rs;
    rs.Open("SELECT * FROM " + table + " WHERE " + conn_.session().quoteIdentifier("CODIGO") + " = 'A2'", conn_,
            adOpenDynamic, adLockOptimistic, -1);
    ASSERT_EQ(code(rs), "A2");
    // The field is named in lower case. Update writes the row back by its key CODIGO, and the rest
    // of the table must come through unchanged.
    rs.fields().Item(std::string("nombre")).setValue(Value::text("Cambiado"));
    rs.fields().Item(std::string("SALDO")).setValue(dec("10.10"));
    rs.Update();
    EXPECT_EQ(rs.fields().Item(std::string("NOMBRE")).value().toText(), "Cambiado");
    rs.Close();

    Recordset check;
    check.Open("SELECT * FROM " + table, conn_, adOpenForwardOnly, adLockReadOnly, -1);
    std::map<std::string, std::pair<std::string, std::string>> rows;
    while (!check.EOF()) {
        rows[code(check)] = {check.fields().Item(std::string("NOMBRE")).value().toText(),
                             check.fields().Item(std::string("SALDO")).value().toText()};
        check.MoveNext();
    }
    // toText keeps the decimal's scale as stored, so the balances read 1234.50 and 0.00.
    EXPECT_EQ(rows["A1"], (std::pair<std::string, std::string>{"Caja", "1234.50"}));
    EXPECT_EQ(rows["A2"], (std::pair<std::string, std::string>{"Cambiado", "10.10"}));
    EXPECT_EQ(rows["A3"], (std::pair<std::string, std::string>{"Ventas", "0.00"}));
}

// The transfer's duplicate rule writes a source row into the row current before AddNew, which is
// often the row it added just before: that row must be found again by its engine-made key.
TEST_P(EngineWriteTest, ARowJustAddedCanBeUpdatedByItsAutoNumberKey) {
    Recordset rs;
    openForAppend(rs, conn_, "MOVIMIENTOS");
    for (const char* account : {"primera", "segunda"}) {
        rs.AddNew();
        rs.fields().Item(std::string("CUENTA")).setValue(Value::text(account));
        rs.Update();
    }
    // The current row is "segunda", the last one saved, so this is its engine-made ID.
    const Value id = rs.fields().Item(std::string("ID")).value();
    // The backend that leaves identity columns unmarked gives no ID back, so the rest of the test
    // cannot run there and it returns early.
    if (backend().isBabelfish()) {
        // Its identity column unmarked (see IsAutoIncrementMarksOnlyAutoNumberColumns), the row's
        // number is never asked for.
        EXPECT_TRUE(id.isNull()) << "Babelfish marks its identity columns now; remove the departure";
        return;
    }
    ASSERT_FALSE(id.isNull()) << "the added row shows the number the engine gave it";
    // AddNew followed by CancelUpdate makes "segunda" current again. The change must then be
    // written back through the ID read above.
    rs.AddNew();
    rs.CancelUpdate();
    rs.fields().Item(std::string("CUENTA")).setValue(Value::text("cambiada"));
    rs.Update();
    rs.Close();

    const auto& s = conn_.session();
    Recordset check;
    check.Open("SELECT * FROM " + s.quoteIdentifier("MOVIMIENTOS") + " ORDER BY " + s.quoteIdentifier("ID"), conn_,
               adOpenForwardOnly, adLockReadOnly, -1);
    std::vector<std::string> accounts;
    for (; !check.EOF(); check.MoveNext())
        accounts.push_back(check.fields().Item(std::string("CUENTA")).value().toText());
    // ORDER BY ID gives the rows in insertion order. Only the second row may have changed.
    EXPECT_EQ(accounts, (std::vector<std::string>{"primera", "cambiada"}));
}

TEST_P(EngineWriteTest, UpdateWithoutPrimaryKeyMatchesEveryOriginalValue) {
    const auto& s = conn_.session();
    Recordset rs;
    rs.Open("SELECT * FROM " + s.quoteIdentifier("SINCLAVE") + " WHERE " + s.quoteIdentifier("A") + " = 2", conn_,
            adOpenDynamic, adLockOptimistic, -1);
    ASSERT_FALSE(rs.EOF());
    // With no primary key, the write-back matches the row by all of its original values (A = 2 and
    // B = 'dos'). Row (1, 'uno') must stay as it was.
    EXPECT_TRUE(rs.KeyFieldNames().empty());
    rs.fields().Item(std::string("B")).setValue(Value::text("DOS"));
    rs.Update();
    rs.Close();

    Recordset check;
    check.Open("SELECT * FROM " + s.quoteIdentifier("SINCLAVE") + " ORDER BY " + s.quoteIdentifier("A"), conn_,
               adOpenForwardOnly, adLockReadOnly, -1);
    EXPECT_EQ(check.fields().Item(std::string("B")).value().toText(), "uno");
    check.MoveNext();
    EXPECT_EQ(check.fields().Item(std::string("B")).value().toText(), "DOS");
}

// A table without a primary key is written back by every original value, nulls among them. A null
// must match IS NULL, so that exactly the row read changes: left out of the key, the update would
// reach every row alike in the other values; compared with "=", it would find no row. One session
// writes rows whose key is null and rows whose key is not in turn, so a statement the engine made
// for one must never serve the other.
TEST_P(EngineWriteTest, UpdateFindsARowByANullOriginalValueAndChangesOnlyThatRow) {
    const auto& s = conn_.session();
    const std::string table = s.quoteIdentifier("SINCLAVE"), a = s.quoteIdentifier("A"), b = s.quoteIdentifier("B");
    // The rows with a null A go in through exec and the test's own quoting. The table now holds
    // two rows with a null key beside (1, 'uno') and (2, 'dos').
    exec("INSERT INTO " + q("SINCLAVE") + " VALUES (NULL, 'uno')");
    exec("INSERT INTO " + q("SINCLAVE") + " VALUES (NULL, 'dos')");
    const struct {
        std::string where;
        const char* newB;
    } updates[] = {
        {a + " IS NULL AND " + b + " = 'uno'", "tres"},   // beside (1, 'uno'): only the null one
        {a + " = 1", "cuatro"},                           // the same columns, no null
        {a + " IS NULL AND " + b + " = 'dos'", "cinco"},  // a null again, beside (2, 'dos')
    };
    for (const auto& u : updates) {
        Recordset rs;
        rs.Open("SELECT * FROM " + table + " WHERE " + u.where, conn_, adOpenDynamic, adLockOptimistic, -1);
        ASSERT_FALSE(rs.EOF()) << u.where;
        EXPECT_TRUE(rs.KeyFieldNames().empty());
        rs.fields().Item(std::string("B")).setValue(Value::text(u.newB));
        EXPECT_NO_THROW(rs.Update()) << u.where;
        rs.Close();
    }

    Recordset check;
    check.Open("SELECT * FROM " + table, conn_, adOpenForwardOnly, adLockReadOnly, -1);
    std::multiset<std::string> rows;
    for (; !check.EOF(); check.MoveNext()) {
        const Value& key = check.fields().Item(std::string("A")).value();
        rows.insert((key.isNull() ? std::string("NULL") : key.toText()) + "|" +
                    check.fields().Item(std::string("B")).value().toText());
    }
    // A multiset, since the two null keys give two distinct rows in no fixed order. Example: had a
    // null been left out of the match, the first update would also have reached (NULL, 'dos').
    EXPECT_EQ(rows, (std::multiset<std::string>{"1|cuatro", "2|dos", "NULL|tres", "NULL|cinco"}));
}

// Batches of several sizes in turn on one recordset, as a copy's last batch of a table is shorter
// than the others: each is written whole (AddBatch true), whatever the size of the batch before,
// with and without skipping duplicates.
TEST_P(EngineWriteTest, BatchesOfDifferentSizesInTurnAreEachWrittenWhole) {
    Recordset rs;
    openForAppend(rs, conn_, "MA_CUENTAS");
    // Every writable backend writes in batches: one that no longer does has lost its batching.
    ASSERT_GE(rs.BatchCapacity(2), 4u) << backend().name << " takes no batches of 4 rows of 2 fields";
    // The positions are found by comparing upper-cased names. AddBatch takes field positions, so
    // the order of the table's columns does not matter.
    std::int16_t codeAt = -1, nameAt = -1;
    for (std::int16_t i = 0; i < rs.fields().Count(); ++i) {
        const std::string name = upper(rs.fields().Item(i).Name());
        if (name == "CODIGO") codeAt = i;
        if (name == "NOMBRE") nameAt = i;
    }
    ASSERT_GE(codeAt, 0);
    ASSERT_GE(nameAt, 0);
    const std::vector<std::int16_t> positions{codeAt, nameAt};
    // reserve makes room for all 2 * total values before any is pushed. Without it, a reallocation
    // would leave the pointers already stored in batch.cells dangling.
    std::vector<Value> values;  // kept whole, so that the batches' cells stay put
    // Small batches, then batches larger than an engine that splits them into statements of a few
    // dozen rows writes in one (several whole statements and a rest), as the table's capacity allows.
    std::vector<std::size_t> sizes{3, 2, 4, 2, 150, 65};
    // Each size is clamped to the capacity. Example: with a capacity of 100 the sizes become 3, 2,
    // 4, 2, 100, 65.
    for (std::size_t& n : sizes) n = std::min(n, rs.BatchCapacity(2));
    const bool skipping = rs.SkipsDuplicatesInBatch();
    // Only a recordset that skips duplicates gets the two extra batches, the ones at k = 6 and 7,
    // which pass a skipped vector.
    if (skipping) sizes.insert(sizes.end(), {3, 2});
    std::size_t total = 0;
    for (std::size_t n : sizes) total += n;
    values.reserve(2 * total);
    std::vector<std::string> expected;
    // Each row r has code "L" plus r and name "lote " plus r, so the codes never repeat and never
    // meet A1 to A3.
    for (std::size_t r = 0; r < total; ++r) {
        values.push_back(Value::text("L" + std::to_string(r)));
        values.push_back(Value::text("lote " + std::to_string(r)));
        expected.push_back(values[2 * r].asText() + "|" + values[2 * r + 1].asText());
    }
    std::size_t next = 0;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        RowBatch batch;
        batch.columns = 2;
        // The cells are stored row by row, two pointers per row, in the order of positions.
        for (std::size_t r = 0; r < sizes[k]; ++r, ++next) {
            batch.cells.push_back(&values[2 * next]);
            batch.cells.push_back(&values[2 * next + 1]);
        }
        std::vector<char> skipped;
        const bool skippingBatch = k >= 6;
        EXPECT_TRUE(rs.AddBatch(positions, batch, skippingBatch ? &skipped : nullptr))
            << "batch " << k << " of " << sizes[k] << " rows";
        if (skippingBatch) {
            // No code repeats, so every row's skipped flag must be 0.
            EXPECT_EQ(skipped, std::vector<char>(sizes[k], 0)) << "batch " << k;
        }
        // next has already moved past the batch, so next - 1 is the batch's last row, which must
        // be current.
        EXPECT_EQ(code(rs), "L" + std::to_string(next - 1)) << "the batch's last row is current";
    }
    rs.Close();
    EXPECT_EQ(countRows("MA_CUENTAS"), static_cast<long>(3 + total));
    // Every row holds its own values, each in its own column.
    Recordset stored;
    stored.Open("MA_CUENTAS", conn_, adOpenForwardOnly, adLockReadOnly, -1);
    std::vector<std::string> written;
    for (; !stored.EOF(); stored.MoveNext()) {
        const std::string name = stored.fields().Item(std::string("NOMBRE")).value().toText();
        // Only the batch rows are kept. Both lists are sorted, since a read without ORDER BY has
        // no fixed order.
        if (name.starts_with("lote ")) written.push_back(code(stored) + "|" + name);
    }
    stored.Close();
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
}

TEST_P(EngineWriteTest, DuplicateKeyAndMissingValueGiveSqlServerNumbersInErrors) {
    Recordset rs;
    openForAppend(rs, conn_, "MA_CUENTAS");
    rs.AddNew();
    setAccount(rs, "A1", Value::text("otra"));
    // A1 exists, so the failure is ProviderFailure with native 2627, tied to conn_'s id, and
    // recorded in Errors with some text.
    Error dup = failureOf([&] { rs.Update(); });
    EXPECT_EQ(dup.number(), errc::ProviderFailure);
    EXPECT_EQ(dup.connectionId(), conn_.id());
    EXPECT_EQ(nativeOf(dup), 2627);
    ASSERT_GE(conn_.errors().Count(), 1);
    EXPECT_EQ(conn_.errors().Item(0).nativeError, 2627);
    EXPECT_FALSE(conn_.errors().Item(0).description.empty());
    rs.CancelUpdate();

    // A later success and a layer error leave the list as it was.
    rs.AddNew();
    setAccount(rs, "B1", Value::text("bien"));
    rs.Update();
    EXPECT_EQ(failureOf([&] { rs.fields().Item(std::string("nope")); }).number(), errc::ItemNotFound);
    ASSERT_GE(conn_.errors().Count(), 1);
    EXPECT_EQ(conn_.errors().Item(0).nativeError, 2627);

    conn_.errors().Clear();
    rs.AddNew();
    // A null set on NOT NULL NOMBRE gives native 515. Leaving the column out of the row altogether
    // must give the same number.
    setAccount(rs, "B2", Value());  // NOMBRE is NOT NULL
    EXPECT_EQ(nativeOf(failureOf([&] { rs.Update(); })), 515);
    ASSERT_GE(conn_.errors().Count(), 1);
    EXPECT_EQ(conn_.errors().Item(0).nativeError, 515);
    rs.CancelUpdate();

    rs.AddNew();  // a NOT NULL column left out altogether
    rs.fields().Item(std::string("CODIGO")).setValue(Value::text("B3"));
    EXPECT_EQ(nativeOf(failureOf([&] { rs.Update(); })), 515);
    rs.CancelUpdate();
}

// A copy that meets a duplicate at every row asks for it as an answer: the same records the thrown
// failure carries, in the connection's Errors as after the failure, and the row still pending. A
// refusal of any other kind is still thrown.
TEST_P(EngineWriteTest, UpdateUnlessDuplicateAnswersWhatUpdateWouldHaveThrown) {
    // The records are compared by native number, SQL state, description and source together.
    auto fields = [](const ProviderError& r) {
        return std::make_tuple(r.nativeError, r.sqlState, r.description, r.source);
    };
    auto listed = [&](const Errors& errors) {
        std::vector<decltype(fields(ProviderError{}))> out;
        for (long i = 0; i < errors.Count(); ++i) out.push_back(fields(errors.Item(i)));
        return out;
    };
    Recordset rs;
    openForAppend(rs, conn_, "MA_CUENTAS");
    rs.AddNew();
    setAccount(rs, "A1", Value::text("otra"));
    const Error thrown = failureOf([&] { rs.Update(); });
    ASSERT_EQ(nativeOf(thrown), 2627);
    // The Errors left by the thrown failure are saved and then cleared, so the answered refusal
    // must fill them in again the same way.
    const auto thrownErrors = listed(conn_.errors());
    conn_.errors().Clear();

    std::vector<ProviderError> duplicate;
    EXPECT_FALSE(rs.UpdateUnlessDuplicate(duplicate));
    ASSERT_EQ(duplicate.size(), thrown.providerErrors().size());
    for (std::size_t i = 0; i < duplicate.size(); ++i)
        EXPECT_EQ(fields(duplicate[i]), fields(thrown.providerErrors()[i])) << "record " << i;
    EXPECT_EQ(listed(conn_.errors()), thrownErrors);
    EXPECT_EQ(code(rs), "A1") << "the refused row stays pending";

    // The refused row is still pending, so changing its code lets the next call save it and return
    // true with no records.
    rs.fields().Item(std::string("CODIGO")).setValue(Value::text("B7"));
    duplicate.clear();
    EXPECT_TRUE(rs.UpdateUnlessDuplicate(duplicate));
    EXPECT_TRUE(duplicate.empty());
    EXPECT_EQ(code(rs), "B7") << "the saved row is current";

    rs.AddNew();
    setAccount(rs, "B8", Value());  // NOMBRE is NOT NULL
    // A refusal other than a duplicate, here 515, is thrown as with Update. The table ends with A1
    // to A3 and B7, four rows.
    EXPECT_EQ(nativeOf(failureOf([&] { rs.UpdateUnlessDuplicate(duplicate); })), 515);
    rs.CancelUpdate();
    rs.Close();
    EXPECT_EQ(countRows("MA_CUENTAS"), 4);
}

// A refused row commits nothing, answered or thrown, even when it finds the group a second old:
// the group commits with the next row written, that row included.
TEST_P(EngineWriteTest, ARefusedRowCommitsNothingEvenWhenTheGroupIsDue) {
    // The session takes the group's age from this clock, which moves only when advance is called.
    testclock::ManualClock clock;
    conn_.session().setGroupClock(clock.clock());
    // A separate connection sees only rows that have been committed. The suite's three accounts
    // are subtracted from its count.
    auto visibleToOthers = [&] {
        Connection other;
        other.Open(spec_);
        const long n = [&] {
            Recordset check;
            check.Open("SELECT * FROM " + other.session().quoteIdentifier("MA_CUENTAS"), other, adOpenForwardOnly,
                       adLockReadOnly, -1);
            long rows = 0;
            for (; !check.EOF(); check.MoveNext()) ++rows;
            return rows;
        }();
        other.Close();
        return n - 3;  // the suite's own three accounts
    };
    Recordset rs;
    openForAppend(rs, conn_, "MA_CUENTAS");
    rs.AddNew();
    setAccount(rs, "R1", Value::text("antes"));
    rs.Update();
    // R1 opened the group, and the clock now puts it a second old, so the group is due.
    clock.advance(std::chrono::seconds(1));

    rs.AddNew();
    setAccount(rs, "A1", Value::text("duplicada"));
    std::vector<ProviderError> duplicate;
    // Neither an answered nor a thrown duplicate commits the due group, so R1 stays invisible to
    // others.
    EXPECT_FALSE(rs.UpdateUnlessDuplicate(duplicate));
    rs.CancelUpdate();
    EXPECT_EQ(visibleToOthers(), 0) << "a duplicate answered";
    rs.AddNew();
    setAccount(rs, "A2", Value::text("duplicada"));
    EXPECT_EQ(nativeOf(failureOf([&] { rs.Update(); })), 2627);
    rs.CancelUpdate();
    EXPECT_EQ(visibleToOthers(), 0) << "a duplicate thrown";

    rs.AddNew();
    setAccount(rs, "R2", Value::text("después"));
    rs.Update();
    // R2 finds the group due and commits it, itself included, so R1 and R2 become visible.
    EXPECT_EQ(visibleToOthers(), 2) << "the next row written commits the group";
    rs.Close();
}

TEST_P(EngineWriteTest, ExactDecimalsAndDatesSurviveTheRoundTrip) {
    struct Case {
        Value amount;
        Value when;
    };
    // The cases cover the smallest and negative amounts, 15 significant digits, dates at the range
    // ends and a leap day, and a null on either side.
    std::vector<Case> cases = {
        {dec("0.01"), date(1900, 1, 1)},
        {dec("-0.05"), date(2003, 2, 1, 10, 20, 30)},
        {dec("1234567890123.45"), date(9999, 12, 31, 23, 59, 59)},
        {dec("99999999999.99"), date(2024, 2, 29, 12, 0, 0)},
        {dec("0.10"), Value()},
        {Value(), date(1970, 1, 1, 0, 0, 1)},
    };
    Recordset rs;
    openForAppend(rs, conn_, "MOVIMIENTOS");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        rs.AddNew();
        rs.fields().Item(std::string("CUENTA")).setValue(Value::text("c" + std::to_string(i)));
        rs.fields().Item(std::string("IMPORTE")).setValue(cases[i].amount);
        rs.fields().Item(std::string("FECHA")).setValue(cases[i].when);
        rs.Update();
    }
    rs.Close();

    const auto& s = conn_.session();
    Recordset check;
    // ORDER BY CUENTA gives c0 to c5 back in case order. This holds only while there are fewer
    // than ten cases, since c10 would sort before c2.
    check.Open("SELECT * FROM " + s.quoteIdentifier("MOVIMIENTOS") + " ORDER BY " + s.quoteIdentifier("CUENTA"), conn_,
               adOpenForwardOnly, adLockReadOnly, -1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_FALSE(check.EOF());
        EXPECT_TRUE(sameValue(check.fields().Item(std::string("IMPORTE")).value(), cases[i].amount)) << "case " << i;
        EXPECT_TRUE(sameValue(check.fields().Item(std::string("FECHA")).value(), cases[i].when)) << "case " << i;
        EXPECT_FALSE(check.fields().Item(std::string("ID")).value().isNull()) << "the engine numbered the row";
        check.MoveNext();
    }
}

// A binary value of no bytes is a value, not a null: written row by row or in a batch it reads
// back as empty bytes, and the engine itself does not count it among the nulls.
TEST_P(EngineWriteTest, EmptyBinaryValuesStayEmptyAndNotNull) {
    // ADJUNTOS is created by this test, with the backend's integer and binary types.
    exec("CREATE TABLE " + q("ADJUNTOS") + " (" + q("ID") + " " + backend().types.integer + " PRIMARY KEY, " +
         q("DATOS") + " " + backend().types.binary + ")");
    // The values are empty bytes, a null, and three bytes including a zero byte.
    const std::vector<Value> values = {Value::binary({}), Value(), Value::binary({0x00, 0xff, 0x41})};
    Recordset rs;
    openForAppend(rs, conn_, "ADJUNTOS");
    for (std::size_t i = 0; i < values.size(); ++i) {
        rs.AddNew();
        rs.fields().Item(std::string("ID")).setValue(Value::integer(static_cast<std::int64_t>(i)));
        rs.fields().Item(std::string("DATOS")).setValue(values[i]);
        rs.Update();
    }
    std::vector<Value> expected = values;
    // The batch is written only when three rows fit. Its IDs 10 to 12 keep clear of 0 to 2, and
    // cells is built in full before any pointer into it is taken.
    if (rs.BatchCapacity(2) >= values.size()) {
        std::vector<Value> cells;
        for (std::size_t i = 0; i < values.size(); ++i) {
            cells.push_back(Value::integer(static_cast<std::int64_t>(10 + i)));
            cells.push_back(values[i]);
        }
        RowBatch batch;
        batch.columns = 2;
        for (const Value& cell : cells) batch.cells.push_back(&cell);
        EXPECT_TRUE(rs.AddBatch({0, 1}, batch, nullptr));
        expected.insert(expected.end(), values.begin(), values.end());
    }
    rs.Close();

    const auto& s = conn_.session();
    const std::string table = s.quoteIdentifier("ADJUNTOS"), data = s.quoteIdentifier("DATOS");
    // The engine must count as null exactly the null values written: one, or two when the batch
    // ran.
    EXPECT_EQ(countRows("SELECT * FROM " + table + " WHERE " + data + " IS NULL"),
              static_cast<long>(std::count(expected.begin(), expected.end(), Value())))
        << "the engine holds an empty value as a null";
    Recordset check;
    check.Open("SELECT * FROM " + table + " ORDER BY " + s.quoteIdentifier("ID"), conn_, adOpenForwardOnly,
               adLockReadOnly, -1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_FALSE(check.EOF()) << "row " << i;
        EXPECT_TRUE(sameValue(check.fields().Item(std::string("DATOS")).value(), expected[i])) << "row " << i;
        check.MoveNext();
    }
    EXPECT_TRUE(check.EOF());
}

TEST_P(EngineWriteTest, NamesWithSpacesAndQuotesAreQuotedForTheEngine) {
    const std::string table = "Tabla \"rara\" y 'comillas'";
    const std::string key = "Mi \"campo\" raro";
    Recordset rs;
    // The bare name, spaces and quotes included, must open the table without any quoting by the
    // caller.
    rs.Open(table, conn_, adOpenForwardOnly, adLockReadOnly, -1);  // the bare name, as the transfer passes it
    EXPECT_TRUE(rs.BOF() && rs.EOF());
    EXPECT_EQ(rs.fields().Item(std::int16_t(0)).Name(), key);
    rs.Close();

    openForAppend(rs, conn_, table);
    rs.AddNew();
    rs.fields().Item(key).setValue(Value::integer(7));
    // The column was created as "otro campo", so looking it up in upper case checks that lookup
    // ignores case. The value holds a single quote.
    rs.fields().Item(std::string("OTRO CAMPO")).setValue(Value::text("it's"));
    rs.Update();
    rs.Close();

    const auto& s = conn_.session();
    // The row is found again through the session's quoting of both the odd table and the key, and
    // then written back by that key.
    rs.Open("SELECT * FROM " + s.quoteIdentifier(table) + " WHERE " + s.quoteIdentifier(key) + " = 7", conn_,
            adOpenDynamic, adLockOptimistic, -1);
    ASSERT_FALSE(rs.EOF());
    EXPECT_EQ(rs.fields().Item(std::string("otro campo")).value().toText(), "it's");
    rs.fields().Item(std::string("otro campo")).setValue(Value::text("changed"));
    rs.Update();
    rs.Close();

    rs.Open(table, conn_, adOpenForwardOnly, adLockReadOnly, -1);
    ASSERT_FALSE(rs.EOF());
    EXPECT_EQ(rs.fields().Item(std::string("otro campo")).value().toText(), "changed");
    rs.MoveNext();
    EXPECT_TRUE(rs.EOF());
}

TEST_P(EngineWriteTest, AFailureInsideAWriteGroupLosesNoOtherRow) {
    // With the clock never advanced, every row falls in one group. The rows refused with 2627 and
    // 515 are cancelled, and the test expects the other rows visible to another connection once
    // conn_ is closed.
    testclock::ManualClock clock;  // every row in one group, however slow the machine
    conn_.session().setGroupClock(clock.clock());
    Recordset rs;
    openForAppend(rs, conn_, "MA_CUENTAS");
    struct Row {
        std::string code;
        Value name;
        long native;  // 0: saved
    };
    const std::vector<Row> rows = {
        {"G1", Value::text("uno"), 0},  {"G2", Value::text("dos"), 0}, {"A1", Value::text("dup"), 2627},
        {"G3", Value::text("tres"), 0}, {"G4", Value(), 515},          {"G5", Value::text("cinco"), 0}};
    for (const Row& r : rows) {
        rs.AddNew();
        setAccount(rs, r.code, r.name);
        if (r.native == 0) {
            EXPECT_NO_THROW(rs.Update()) << r.code;
        } else {
            EXPECT_EQ(nativeOf(failureOf([&] { rs.Update(); })), r.native) << r.code;
            rs.CancelUpdate();
        }
    }
    rs.Close();
    conn_.Close();

    Connection other;
    other.Open(spec_);
    Recordset check;
    check.Open("SELECT * FROM " + other.session().quoteIdentifier("MA_CUENTAS"), other, adOpenForwardOnly,
               adLockReadOnly, -1);
    std::set<std::string> codes;
    while (!check.EOF()) {
        codes.insert(code(check));
        // The refused duplicate must not have overwritten the existing A1.
        if (code(check) == "A1") {
            EXPECT_EQ(check.fields().Item(std::string("NOMBRE")).value().toText(), "Caja");
        }
        check.MoveNext();
    }
    check.Close();
    other.Close();
    EXPECT_EQ(codes, (std::set<std::string>{"A1", "A2", "A3", "G1", "G2", "G3", "G5"}));
}

TEST_P(EngineWriteTest, CommitAllOpenSessionsMakesPendingRowsVisibleToOthers) {
    testclock::ManualClock clock;  // the row stays pending until commitAllOpenSessions()
    conn_.session().setGroupClock(clock.clock());
    Recordset rs;
    openForAppend(rs, conn_, "MA_CUENTAS");
    rs.AddNew();
    setAccount(rs, "V1", Value::text("visible"));
    rs.Update();
    // The clock never moves, so V1 becomes visible only through commitAllOpenSessions: 3 + 1 = 4
    // rows.
    commitAllOpenSessions();

    Connection other;
    other.Open(spec_);
    Recordset check;
    check.Open("SELECT * FROM " + other.session().quoteIdentifier("MA_CUENTAS"), other, adOpenForwardOnly,
               adLockReadOnly, -1);
    long n = 0;
    while (!check.EOF()) {
        ++n;
        check.MoveNext();
    }
    check.Close();
    other.Close();
    EXPECT_EQ(n, 4);
    rs.Close();
}

// A group commits with the write that finds it a second old, not a moment before, and the next
// write opens a new group. The group's age is read from the session's clock, moved here by hand.
TEST_P(EngineWriteTest, AWriteGroupCommitsWithTheFirstWriteThatFindsItASecondOld) {
    testclock::ManualClock clock;
    conn_.session().setGroupClock(clock.clock());
    auto visibleToOthers = [&] {
        Connection other;
        other.Open(spec_);
        Recordset check;
        check.Open("SELECT * FROM " + other.session().quoteIdentifier("MA_CUENTAS"), other, adOpenForwardOnly,
                   adLockReadOnly, -1);
        long n = 0;
        for (; !check.EOF(); check.MoveNext()) ++n;
        check.Close();
        other.Close();
        return n - 3;  // the suite's own three accounts
    };
    Recordset rs;
    openForAppend(rs, conn_, "MA_CUENTAS");
    auto add = [&](const std::string& code) {
        rs.AddNew();
        setAccount(rs, code, Value::text("edad"));
        rs.Update();
    };
    add("E1");
    // E1 opened the group, and E2 comes at 999 ms, still under a second.
    clock.advance(std::chrono::milliseconds(999));
    add("E2");
    EXPECT_EQ(visibleToOthers(), 0) << "a group younger than a second stays open";
    clock.advance(std::chrono::milliseconds(1));
    // E3 comes at exactly 1000 ms, commits E1 to E3, and closes the group.
    add("E3");
    EXPECT_EQ(visibleToOthers(), 3) << "the write that finds the group a second old commits it, itself included";
    add("E4");
    clock.advance(std::chrono::milliseconds(999));
    // E4 opened a new group, and E5 is only 999 ms after it. Only commitAllOpenSessions makes both
    // visible, for 5 in all.
    add("E5");
    EXPECT_EQ(visibleToOthers(), 3) << "the next write opened a new group, aged from its own first write";
    commitAllOpenSessions();
    EXPECT_EQ(visibleToOthers(), 5);
    rs.Close();
}

}  // namespace dbaccess::suite
