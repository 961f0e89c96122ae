// Damage made on purpose at known places of real files, and the sentence each gives: the file is
// named and called damaged, the place (table, column, catalogue, page map) is said where it is
// known, and the reader's own precise reason reaches the operator. A first page that no longer
// holds together is damage, never a wrong password.
#include "dbaccess/mdb/AccessErrors.h"
#include "tests/mdb/AccessFixtures.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>

using namespace dbaccess;
using namespace mdbtest;
namespace jet = dbaccess::mdb::jet;

namespace {

using Bytes = EditedCopy::Bytes;
using DamagedCopy = EditedCopy;

// The definition page of a table, from the catalogue's Id column.
std::size_t definitionPage(const std::string& file, const std::string& table) {
    auto s = openAccess(fixture(file));
    const Table objects = readAll(*s, "MSysObjects");
    for (const auto& row : objects.rows)
        if (row[static_cast<std::size_t>(objects.column("Name"))] == Value::text(table))
            return static_cast<std::size_t>(row[static_cast<std::size_t>(objects.column("Id"))].asInteger() & 0xffffff);
    ADD_FAILURE() << table << " is not in the catalogue of " << file;
    return 0;
}

// The first data page (type 1) whose owner field holds `owner`.
std::size_t firstDataPage(const Bytes& bytes, std::size_t pageSize, std::uint32_t owner) {
    for (std::size_t p = 1; p * pageSize < bytes.size(); ++p) {
        const std::uint8_t* at = bytes.data() + p * pageSize;
        const std::uint32_t o = static_cast<std::uint32_t>(at[4] | at[5] << 8 | at[6] << 16 | at[7] << 24);
        if (at[0] == 1 && o == owner) return p;
    }
    ADD_FAILURE() << "no data page with owner " << owner;
    return 0;
}

struct Refusal {
    std::string description;
    long native = 0;
};

// Opens, lists and reads every table; the first failure.
Refusal refusalOf(const std::string& path, const std::string& password = "") {
    try {
        auto s = openAccess(path, kJet40Provider, password);
        for (const auto& [name, type] : catalogue(*s))
            if (type == "TABLE") readAll(*s, name);
    } catch (const Error& e) {
        return {e.description(), e.providerErrors().empty() ? 0 : e.providerErrors().front().nativeError};
    }
    ADD_FAILURE() << "the damaged copy read without an error";
    return {};
}

}  // namespace

TEST(DamagedFileMessages, AFirstPageThatDoesNotHoldTogetherIsDamageNotAWrongPassword) {
    REQUIRE_ACCESS_FIXTURES();
    const struct {
        const char* file;
        const char* password;              // the right one
        std::vector<std::size_t> offsets;  // bytes of the first page, flipped
        const char* why;
    } cases[] = {
        // A file without a password whose field now holds a character, then garbage past its end.
        {"password_V2003_no-password.mdb", "", {0x42, 0x42 + 10}, "datos después de su final"},
        {"testV1997.mdb", "", {0x42, 0x42 + 5}, "datos después de su final"},           // the same in Jet 3
        {"password_V2003_with-password.mdb", "password", {0x79}, "fecha de creación"},  // the date that masks it
        {"password_V2003_no-password.mdb", "", {0x42, 0x44}, "caracteres de control"},
        // A fixed byte and a letter of the password: the password no longer matches.
        {"password_V2000_with-password.mdb", "password", {0x1a, 0x42}, "valores fijos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.offsets.front()));
        DamagedCopy copy(c.file, [&](Bytes& b) {
            for (std::size_t at : c.offsets) b[at] ^= at == 0x44 ? 0x01 : 0x21;
        });
        const Refusal r = refusalOf(copy.path(), c.password);
        EXPECT_EQ(r.native, jet::UnrecognizedFormat) << r.description;
        EXPECT_NE(r.description.find("El archivo '" + copy.path() + "' está dañado"), std::string::npos)
            << r.description;
        EXPECT_NE(r.description.find(c.why), std::string::npos) << r.description;
        EXPECT_EQ(r.description.find("contraseña válida"), std::string::npos) << r.description;
        EXPECT_EQ(r.description.find("'password'"), std::string::npos) << "never shows a password";
    }
}

TEST(DamagedFileMessages, AnEncryptionHeaderNotUnderstoodNeverBlamesThePassword) {
    REQUIRE_ACCESS_FIXTURES();
    constexpr std::size_t kEncryptionVersion = 0x29b;  // major, then minor, 16 bits each
    for (const char* file : {"ace/V2010_with-password.accdb", "ace/office-agile-4.2.accdb"})
        for (const char* password : {"password", "Zx9-clave"}) {
            SCOPED_TRACE(std::string(file) + " / '" + password + "'");
            DamagedCopy copy(file, [](Bytes& b) { b[kEncryptionVersion + 2] = 9; });  // version 4.9
            const Refusal r = refusalOf(copy.path(), password);
            EXPECT_EQ(r.native, jet::UnrecognizedFormat) << r.description;
            EXPECT_NE(r.description.find("'" + copy.path() + "'"), std::string::npos) << r.description;
            EXPECT_NE(r.description.find("cifradas con un cifrado de Office que no se reconoce"), std::string::npos)
                << r.description;
            EXPECT_EQ(r.description.find("contraseña válida"), std::string::npos) << r.description;
            EXPECT_EQ(r.description.find("Zx9-clave"), std::string::npos) << "never shows a password";
        }
}

TEST(DamagedFileMessages, EachDamageNamesFileAndPlace) {
    REQUIRE_ACCESS_FIXTURES();
    const std::size_t table1 = definitionPage("testV1997.mdb", "Table1");
    const std::size_t table2 = definitionPage("testV1997.mdb", "Table2");
    const std::size_t table3 = definitionPage("testV1997.mdb", "Table3");
    constexpr std::size_t kJet3Page = 2048, kJet4Page = 4096;
    const struct {
        const char* name;
        const char* file;
        std::function<void(Bytes&)> damage;
        std::vector<const char*> expected;
    } cases[] = {
        {"the long-value pages zeroed",
         "test2V2003.mdb",
         [](Bytes& b) {
             for (std::size_t p = 1; p * kJet4Page < b.size(); ++p)
                 if (std::equal(b.begin() + static_cast<std::ptrdiff_t>(p * kJet4Page + 4),
                                b.begin() + static_cast<std::ptrdiff_t>(p * kJet4Page + 8), "LVAL"))
                     std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(p * kJet4Page), kJet4Page, 0);
         },
         {"de la tabla 'MSP_PROJECTS'", "en la columna '", "valor largo"}},
        {"a variable column's offset in a row made to point backwards",
         "testV1997.mdb",
         [&](Bytes& b) {
             // Jet 3 keeps the row count at 8 and the rows' start offsets from 10 on; rows are stored
             // from the end of the page, so the first row ends where the second begins, and the
             // second row's last bytes are its variable-column offsets. Changing one makes a text
             // value's length negative.
             const std::size_t page = firstDataPage(b, kJet3Page, static_cast<std::uint32_t>(table1)) * kJet3Page;
             const std::size_t firstRow = (b[page + 10] | b[page + 11] << 8) & 0x1fff;
             b[page + firstRow - 4] ^= 0x80;
         },
         {"en la columna 'A' de la tabla 'Table1'", "fuera de su página"}},
        {"the catalogue's first data page zeroed",
         "testV1997.mdb",
         [](Bytes& b) {
             const std::size_t p = firstDataPage(b, kJet3Page, 2);
             std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(p * kJet3Page), kJet3Page, 0);
         },
         {"'MSysObjects'"}},
        // Table1 would read as the other table, whole: its definition names the other's page map.
        {"a definition page overwritten with another table's",
         "testV1997.mdb",
         [&](Bytes& b) {
             std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(table2 * kJet3Page), kJet3Page,
                         b.begin() + static_cast<std::ptrdiff_t>(table1 * kJet3Page));
         },
         {"'Table1'", "'Table2'", "mismo mapa de páginas"}},
        {"a definition page overwritten with an empty table's",
         "testV1997.mdb",
         [&](Bytes& b) {
             std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(table3 * kJet3Page), kJet3Page,
                         b.begin() + static_cast<std::ptrdiff_t>(table1 * kJet3Page));
         },
         {"'Table1'", "'Table3'", "mismo mapa de páginas"}},
        {"a catalogue entry pointing past the end",
         "testV1997.mdb",
         [&](Bytes& b) { b.resize(table1 * kJet3Page); },
         {"no es una definición de tabla"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DamagedCopy copy(c.file, c.damage);
        const Refusal r = refusalOf(copy.path());
        EXPECT_NE(r.description.find("El archivo '" + copy.path() + "' está dañado: "), std::string::npos)
            << r.description;
        for (const char* text : c.expected) EXPECT_NE(r.description.find(text), std::string::npos) << r.description;
        EXPECT_EQ(r.description.find("mal formada"), std::string::npos) << "the reader's own reason, not a vaguer one";
    }
}

// The row count a table definition records is not kept exact by Access itself (a file it wrote
// records 3 rows where its pages hold 4): whatever the count says, the pages decide, and no
// count is taken for damage.
TEST(DamagedFileMessages, ARecordedRowCountThatDisagreesWithThePagesIsNoDamage) {
    REQUIRE_ACCESS_FIXTURES();
    const std::size_t table1 = definitionPage("testV1997.mdb", "Table1");
    constexpr std::size_t kJet3Page = 2048, kRowCountAt = 12;
    auto original = openAccess(fixture("testV1997.mdb"));
    const Table expected = readAll(*original, "Table1");
    ASSERT_EQ(expected.rows.size(), 2u);
    for (const std::uint8_t recorded : {0, 1, 3, 200}) {
        SCOPED_TRACE("recorded count " + std::to_string(recorded));
        DamagedCopy copy("testV1997.mdb", [&](Bytes& b) {
            std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(table1 * kJet3Page + kRowCountAt), 4, 0);
            b[table1 * kJet3Page + kRowCountAt] = recorded;
        });
        auto s = openAccess(copy.path());
        EXPECT_EQ(readAll(*s, "Table1").rows, expected.rows);
    }
}

// Access reads a table's rows from the pages its map names. A page that still carries the table's
// id outside the map (released by a delete or a compaction, its old rows left in it) is no part
// of the table and no damage: files Access wrote hold such pages.
TEST(DamagedFileMessages, RowsOnAPageOutsideTheTablesMapAreNoPartOfIt) {
    REQUIRE_ACCESS_FIXTURES();
    const std::size_t table1 = definitionPage("testV1997.mdb", "Table1");
    constexpr std::size_t kJet3Page = 2048;
    auto original = openAccess(fixture("testV1997.mdb"));
    const Table expected = readAll(*original, "Table1");
    ASSERT_EQ(expected.rows.size(), 2u);
    DamagedCopy copy("testV1997.mdb", [&](Bytes& b) {
        const std::size_t page = firstDataPage(b, kJet3Page, static_cast<std::uint32_t>(table1));
        const Bytes rows(b.begin() + static_cast<std::ptrdiff_t>(page * kJet3Page),
                         b.begin() + static_cast<std::ptrdiff_t>((page + 1) * kJet3Page));
        b.insert(b.end(), rows.begin(), rows.end());
    });
    auto s = openAccess(copy.path());
    EXPECT_EQ(readAll(*s, "Table1").rows, expected.rows);
}
