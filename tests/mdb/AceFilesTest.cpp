// The later Access formats (.accdb) on real files: the values their newer column types hold, the
// multi-valued attachment field that has no value of its own in the row, and files whose pages
// are encrypted with Office's encryption: read with the right password, refused as "not a valid
// password" with a wrong one.
#include "dbaccess/mdb/AccessErrors.h"
#include "dbaccess/mdb/WorkerCursor.h"
#include "tests/mdb/AccessFixtures.h"

#include <algorithm>
#include <cstdio>

using namespace dbaccess;
using namespace mdbtest;
namespace jet = dbaccess::mdb::jet;

TEST(AceValues, LargeNumberCurrencyAndLongTextReadAsTheirValues) {
    REQUIRE_ACCESS_FIXTURES();
    const struct {
        const char* file;
        const char* table;
        const char* column;
        Value expected;
    } cases[] = {
        {"ace/bigint.accdb", "Table", "Numeric", Value::integer(42)},  // an 8-byte integer, not its bytes
        {"ace/currency.accdb", "Table", "Money", Value::decimal({"42.0000"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto s = openAccess(fixture(c.file));
        const Table t = readAll(*s, c.table);
        ASSERT_EQ(t.rows.size(), 1u);
        ASSERT_GE(t.column(c.column), 0);
        EXPECT_EQ(t.rows[0][static_cast<std::size_t>(t.column(c.column))], c.expected)
            << t.rows[0][static_cast<std::size_t>(t.column(c.column))].toText();
    }
    auto s = openAccess(fixture("ace/longtext.accdb"));
    const Table t = readAll(*s, "Table1");
    ASSERT_EQ(t.rows.size(), 1u);
    const std::string text = t.rows[0][static_cast<std::size_t>(t.column("LongText"))].asText();
    EXPECT_EQ(text.size(), 5000u);
    EXPECT_EQ(text.rfind("Lorem ipsum dolor sit amet", 0), 0u);
}

TEST(AceValues, AnAttachmentFieldIsLeftOutOfTheRows) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("ace/attachments.accdb"));
    const Table t = readAll(*s, "Table1");
    // The row holds only the number of the field's list in a hidden table: no value to copy.
    ASSERT_EQ(t.columns.size(), 2u);
    EXPECT_EQ(t.columns[0].name, "ID");
    EXPECT_EQ(t.columns[1].name, "Comment");
    EXPECT_EQ(t.column("Attachments"), -1);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[1], (std::vector<Value>{Value::integer(2), Value::text("1 Attachment")}));
    // The reader names the field it leaves out and why.
    auto cursor = s->query(s->translateSql("Table1"), {});
    const auto* access = dynamic_cast<const dbaccess::mdb::WorkerCursor*>(cursor.get());
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(access->leftOutDetails().size(), 1u);
    EXPECT_EQ(access->leftOutDetails()[0].name, "Attachments");
    EXPECT_NE(access->leftOutDetails()[0].reason.find("datos adjuntos"), std::string::npos);
    // A filter on the left-out field is refused like any column the table does not have.
    const Error e = failureOf([&] { readAll(*s, "SELECT * FROM Table1 WHERE Attachments = 1"); });
    EXPECT_EQ(e.providerErrors().front().nativeError, jet::FieldNotRecognized);
}

TEST(AceEncryption, TheRightPasswordDecryptsAndAWrongOneIsCalledWrong) {
    REQUIRE_ACCESS_FIXTURES();
    const std::vector<std::vector<Value>> rows = {{Value::integer(1), Value::text("One")},
                                                  {Value::integer(2), Value::text("Two")},
                                                  {Value::integer(3), Value::text("Three")}};
    const struct {
        const char* file;
        const char* password;
        bool opens;
    } cases[] = {
        {"ace/V2010_with-password.accdb", "password", true},   // agile: AES, SHA-512
        {"ace/office-agile-4.2.accdb", "password", true},      // CryptoAPI: RC4, SHA-1
        {"ace/V2010_with-password.accdb", "Password", false},  // passwords keep their case
        {"ace/V2010_with-password.accdb", "", false},
        {"ace/office-agile-4.2.accdb", "Zx9-clave", false},
        {"ace/office-agile-4.2.accdb", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / '" + c.password + "'");
        if (c.opens) {
            auto s = openAccess(fixture(c.file), kJet40Provider, c.password);
            std::vector<std::string> tables;
            for (const auto& [name, type] : catalogue(*s))
                if (type == "TABLE") tables.push_back(name);
            EXPECT_EQ(tables, std::vector<std::string>{"Table1"});
            EXPECT_EQ(readAll(*s, "Table1").rows, rows);
            continue;
        }
        const Error e = failureOf([&] { openAccess(fixture(c.file), kJet40Provider, c.password); });
        EXPECT_EQ(e.number(), errc::ProviderFailure);
        ASSERT_FALSE(e.providerErrors().empty());
        EXPECT_EQ(e.providerErrors().front().nativeError, jet::NotValidPassword);
        EXPECT_NE(e.description().find("No es una contraseña válida"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find(fixture(c.file)), std::string::npos) << e.description();
        EXPECT_EQ(e.description().find("Zx9-clave"), std::string::npos) << "never shows a password";
    }
}

namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    return out;
}

const Value& cell(const Table& t, std::size_t row, const std::string& column) {
    const int c = t.column(column);
    EXPECT_GE(c, 0) << column;
    return t.rows.at(row).at(static_cast<std::size_t>(std::max(c, 0)));
}

// "M/d/yyyy" or "M/d/yyyy h:mm:ss.fffffff AM" as Access writes a Date/Time Extended value in text.
DateTime accessText(const std::string& text) {
    DateTime d;
    int fraction = 0;
    char half[3] = {};
    const int n = std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d.%7d %2s", &d.month, &d.day, &d.year, &d.hour, &d.minute,
                              &d.second, &fraction, half);
    EXPECT_TRUE(n == 3 || n == 8) << text;
    if (n == 8) {
        d.hasTime = true;
        if (d.hour == 12) d.hour = 0;
        if (std::string(half) == "PM") d.hour += 12;
        d.nanosecond = fraction * 100;
    }
    return d;
}

}  // namespace

// The file's writer reads 4 rows (ID 1 to 4) though the table definition records 3; every
// calculated column reads as the value Access stored for it, by its result type (the values are
// Jackcess's own assertions on this file).
TEST(AceValues, CalculatedColumnsReadAsTheirStoredResults) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("ace/calcFieldTestV2010.accdb"));
    const Table t = readAll(*s, "Table1");
    ASSERT_EQ(t.rows.size(), 4u);
    const auto dec = [](const char* text) { return Value::decimal({text}); };
    const struct {
        const char* column;
        std::vector<Value> values;  // rows 1 to 4
    } columns[] = {
        {"ID", {Value::integer(1), Value::integer(2), Value::integer(3), Value::integer(4)}},
        {"LastFirst",
         {Value::text("Wayne, Bruce"), Value::text("Simpson, Bart"), Value::text("Doe, John"),
          Value::text("User, Test")}},
        {"City", {Value::text("Gotham"), Value::text("Springfield"), Value::text("Nowhere"), Value::text("Hockessin")}},
        {"LastFirstLen", {Value::integer(12), Value::integer(13), Value::integer(9), Value::integer(10)}},
        {"Salary", {dec("1000000.0000"), dec("-1.0000"), dec("0.0000"), dec("100.0000")}},
        {"MonthlySalary",
         {dec("83333.3333"), dec("-0.0833"), dec("0.0000"), dec("8.3333")}},  // Currency under a Double
        {"IsRich",
         {Value::boolean(true), Value::boolean(false), Value::boolean(false),
          Value::boolean(false)}},  // Yes/No under an Integer
        {"AllNames",
         {Value::text("Wayne, Bruce=Wayne, Bruce"), Value::text("Simpson, Bart=Simpson, Bart"),
          Value::text("Doe, John=Doe, John"), Value::text("User, Test=User, Test")}},  // a memo result
        {"SalaryTest", {dec("1000000.0000"), dec("-1.0000"), dec("0.0000"), dec("100.0000")}},
        {"BoolTest", {Value::boolean(true), Value::boolean(true), Value::boolean(true), Value::boolean(true)}},
        {"Popularity", {dec("50.325000"), dec("-36.222200"), dec("0.012300"), dec("102030405060.654321")}},
        {"DecimalTest", {dec("50.325000"), dec("-36.222200"), dec("0.012300"), dec("102030405060.654321")}},
    };
    for (const auto& c : columns)
        for (std::size_t r = 0; r < 4; ++r)
            EXPECT_EQ(cell(t, r, c.column), c.values[r])
                << c.column << " row " << r + 1 << ": " << cell(t, r, c.column).toText();
    // Decimal results under a Double or Numeric definition, and a Single result: the values Access
    // stored for [Salary]/52, [Salary]*0.13/[DecimalTest] and
    // ([Salary]*[MonthlySalary]/[DecimalTest])*34.12342134 (its decimal arithmetic rounds on the
    // way, so the last digits of BigNumTest are not those of an exact quotient).
    const struct {
        const char* column;
        std::vector<Value> values;  // rows 1 to 4
    } results[] = {
        {"WeeklySalary", {dec("19230.7692307692"), dec("-0.0192307692307692"), dec("0"), dec("1.92307692307692")}},
        {"FloatTest",
         {Value::real(2583.2092f), Value::real(0.0035889593f), Value::real(0.0f), Value::real(1.274130e-10f)}},
        {"BigNumTest",
         {dec("56505085819.424791296572280180"), dec("-0.0784734499180612994241100748"), dec("0.00000000"),
          dec("0.0000002787019289824216980830")}},
    };
    for (const auto& c : results)
        for (std::size_t r = 0; r < 4; ++r)
            EXPECT_EQ(cell(t, r, c.column), c.values[r])
                << c.column << " row " << r + 1 << ": " << cell(t, r, c.column).toText();
    // A calculated column is offered as the type of its result, for a WHERE on it too (True is -1).
    const Table rich = readAll(*s, "SELECT * FROM Table1 WHERE IsRich = -1");
    ASSERT_EQ(rich.rows.size(), 1u);
    EXPECT_EQ(cell(rich, 0, "ID"), Value::integer(1));
}

// Date/Time Extended keeps its 100-ns ticks and reads as the text Access wrote beside it; the
// ordinary dates of the same rows before 1899-12-30 with a time (a negative day count with a
// positive fraction) read as the same day and time, to the second they hold.
TEST(AceValues, ExtendedDatesAndOldDatesWithATimeReadAsAccessWroteThem) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("ace/extDateTestV2019.accdb"));
    const Table t = readAll(*s, "Table1");
    ASSERT_EQ(t.rows.size(), 9u);
    int before1899 = 0, withTicks = 0;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        SCOPED_TRACE("ID " + cell(t, r, "ID").toText());
        const Value& ext = cell(t, r, "DateExt");
        const Value& text = cell(t, r, "DateExtStr");
        if (text.isNull()) {
            EXPECT_TRUE(ext.isNull());
            EXPECT_TRUE(cell(t, r, "DateNormal").isNull());
            EXPECT_TRUE(cell(t, r, "DateNormalCalc").isNull());
            continue;
        }
        ASSERT_EQ(ext.type(), ValueType::DateTime) << ext.toText();
        EXPECT_EQ(ext.asDateTime(), accessText(text.asText())) << ext.toText() << " vs " << text.asText();
        DateTime toTheSecond = ext.asDateTime();
        toTheSecond.nanosecond = 0;
        ASSERT_EQ(cell(t, r, "DateNormal").type(), ValueType::DateTime);
        EXPECT_EQ(cell(t, r, "DateNormal").asDateTime(), toTheSecond) << cell(t, r, "DateNormal").toText();
        EXPECT_EQ(cell(t, r, "DateNormalCalc"), cell(t, r, "DateNormal"));  // a calculated date: [DateNormal]
        before1899 += toTheSecond.year < 1899 && toTheSecond.hasTime;
        withTicks += ext.asDateTime().nanosecond % 1000000 != 0;
    }
    EXPECT_EQ(before1899, 3);
    EXPECT_EQ(withTicks, 2);  // .3456789 and .1234567: finer than a millisecond
}

// Text outside the Basic Multilingual Plane (UTF-16 surrogate pairs) in values and in names.
TEST(AceValues, CharactersBeyondTheBasicPlaneSurviveInValuesAndNames) {
    REQUIRE_ACCESS_FIXTURES();
    auto s = openAccess(fixture("ace/testEmoticonsV2010.accdb"));
    const Table t = readAll(*s, "data");
    ASSERT_EQ(t.rows.size(), 80u);
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const auto codePoint = static_cast<char32_t>(cell(t, r, "key").asInteger());
        EXPECT_GE(codePoint, 0x10000u);
        EXPECT_EQ(cell(t, r, "data"), Value::text("a" + utf8(codePoint) + "a")) << cell(t, r, "data").toText();
    }
    // The table and its column "data" renamed to "d😀a" (the same byte length): the table's name in
    // the catalogue, the column's in the table's definition.
    const std::string oldName("d\0a\0t\0a\0", 8);
    const std::string newName("d\0\x3d\xd8\x00\xde"
                              "a\0",
                              8);
    const auto renameOn = [&](EditedCopy::Bytes& b, std::uint8_t pageType, std::size_t firstPage) {
        constexpr std::size_t kPage = 4096;
        for (std::size_t p = firstPage; (p + 1) * kPage <= b.size(); ++p) {
            if (b[p * kPage] != pageType) continue;
            const auto page = b.begin() + static_cast<std::ptrdiff_t>(p * kPage);
            const auto at = std::search(page, page + kPage, oldName.begin(), oldName.end());
            if (at != page + kPage) {
                std::copy(newName.begin(), newName.end(), at);
                return;
            }
        }
        ADD_FAILURE() << "the name was not found";
    };
    EditedCopy renamed("ace/testEmoticonsV2010.accdb", [&](EditedCopy::Bytes& b) {
        renameOn(b, 0x01, 0);  // the catalogue's first data page comes first in the file
        renameOn(b, 0x02, 0);  // table definitions only
    });
    const std::string emoji = "d" + utf8(0x1F600) + "a";
    auto edited = openAccess(renamed.path());
    bool listed = false;
    for (const auto& [name, type] : catalogue(*edited)) listed |= name == emoji && type == "TABLE";
    EXPECT_TRUE(listed);
    const Table e = readAll(*edited, "[" + emoji + "]");
    ASSERT_EQ(e.columns.size(), 2u);
    EXPECT_EQ(e.columns[1].name, emoji);
    EXPECT_EQ(e.rows, t.rows);
}

// A column type this reader does not know (later versions of Access add them) leaves that column
// out of the rows and names it with the reason; the table is read and nothing is called damaged.
TEST(AceValues, AColumnOfAnUnknownTypeIsLeftOutAndNamed) {
    REQUIRE_ACCESS_FIXTURES();
    // The Money column's descriptor in the table definition: type 5 (currency), fixed, 8 bytes.
    EditedCopy unknown("ace/currency.accdb", [](EditedCopy::Bytes& b) {
        constexpr std::size_t kPage = 4096, kDescriptor = 25, kLengthAt = 23;
        for (std::size_t p = 0; (p + 1) * kPage <= b.size(); ++p) {
            if (b[p * kPage] != 0x02) continue;
            for (std::size_t at = p * kPage; at + kDescriptor <= (p + 1) * kPage; ++at)
                if (b[at] == 0x05 && b[at + kLengthAt] == 8 && b[at + kLengthAt + 1] == 0 && b[at + 5] == 1 &&
                    b[at + 6] == 0) {  // column number 1
                    b[at] = 0x46;
                    return;
                }
        }
        ADD_FAILURE() << "the Money column was not found";
    });
    auto s = openAccess(unknown.path());
    auto cursor = s->query(s->translateSql("Table"), {});
    ASSERT_EQ(cursor->columns().size(), 1u);
    EXPECT_EQ(cursor->columns()[0].name, "ID");
    std::vector<Value> row;
    ASSERT_TRUE(cursor->next(row));
    EXPECT_EQ(row, std::vector<Value>{Value::integer(1)});
    EXPECT_FALSE(cursor->next(row));
    const auto* access = dynamic_cast<const dbaccess::mdb::WorkerCursor*>(cursor.get());
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(access->leftOutDetails().size(), 1u);
    EXPECT_EQ(access->leftOutDetails()[0].name, "Money");
    EXPECT_EQ(access->leftOutDetails()[0].reason, "tipo 70 no admitido");
}
