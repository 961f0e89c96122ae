// The later Access formats (.accdb) on real files: the values their newer column types hold, the
// multi-valued attachment field that has no value of its own in the row, and files whose pages
// are encrypted with Office's encryption: read with the right password, refused as "not a valid
// password" with a wrong one.
#include "dbaccess/mdb/AccessErrors.h"
#include "tests/mdb/AccessFixtures.h"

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
        {"ace/V2010_with-password.accdb", "password", true},        // agile: AES, SHA-512
        {"ace/office-agile-4.2.accdb", "password", true},           // CryptoAPI: RC4, SHA-1
        {"ace/V2010_with-password.accdb", "Password", false},       // passwords keep their case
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
