// The destination changed by someone else while a run goes from table to table: every table's
// lookups must see the destination as it is when that table starts, however the lookups before it
// were answered and whatever the session kept from them. Another connection creates, drops or
// re-creates the second table just before the run first looks for it.
#include "TransferFixture.h"

#include <cctype>

namespace transfer_tests {
namespace {

struct MidRunCase {
    const char* name;
    std::vector<const char*> destBefore;  // the destination's tables when the run starts
    const char* change;                   // run by another connection before the second table's lookups
    QStringList entries;                  // List1, every entry selected
    QStringList messages;                 // every message box's text, in order
    const char* destQuery;                // read back from the destination afterwards
    QStringList destRows;
    friend void PrintTo(const MidRunCase& c, std::ostream* os) { *os << c.name; }
};

class DestinationChangedMidRun : public TransferTest, public testing::WithParamInterface<MidRunCase> {};

TEST_P(DestinationChangedMidRun, EachTableMeetsTheDestinationAsItIsThen) {
    const MidRunCase& c = GetParam();
    source->exec({"CREATE TABLE A (ID INTEGER, NOMBRE TEXT)", "INSERT INTO A VALUES (1, 'a uno'), (2, 'a dos')",
                  "CREATE TABLE B (ID INTEGER, NOMBRE TEXT)", "INSERT INTO B VALUES (7, 'b siete'), (8, 'b ocho')"});
    for (const char* sql : c.destBefore) dest->exec({sql});
    connect(c.entries);
    for (int i = 0; i < c.entries.size(); ++i) select({i});
    // A table found looks at the catalogue twice (does it exist, how is it spelled), a missing one
    // once: with a first table found, the third look is the second table's first.
    destSession->onCatalogue = [&](int look) {
        if (look == 3) dest->exec({c.change});
    };
    importar();

    QStringList shown;
    for (const Shown& m : messages()) shown << m.text;
    EXPECT_EQ(shown, c.messages);
    EXPECT_TRUE(errorDialogs().empty());
    EXPECT_EQ(dest->rows(c.destQuery), c.destRows);
}

const QString kFinished = QStringLiteral("Finalizado");
const QString kMissingB = QStringLiteral("La tabla B no existe en la base de datos de destino");

INSTANTIATE_TEST_SUITE_P(
    Cases, DestinationChangedMidRun,
    testing::Values(MidRunCase{"created",
                               {"CREATE TABLE A (ID INTEGER, NOMBRE TEXT)"},
                               "CREATE TABLE B (ID INTEGER, NOMBRE TEXT)",
                               {"A", "B"},
                               {kFinished, kFinished},
                               "SELECT ID, NOMBRE FROM B ORDER BY ID",
                               {"7|b siete", "8|b ocho"}},
                    MidRunCase{"created in another spelling",
                               {"CREATE TABLE A (ID INTEGER, NOMBRE TEXT)"},
                               "CREATE TABLE b (id INTEGER, nombre TEXT)",
                               {"A", "B"},
                               {kFinished, kFinished},
                               "SELECT name FROM sqlite_master WHERE name LIKE 'b'",
                               {"b"}},
                    MidRunCase{"dropped",
                               {"CREATE TABLE A (ID INTEGER, NOMBRE TEXT)", "CREATE TABLE B (ID INTEGER, NOMBRE TEXT)"},
                               "DROP TABLE B",
                               {"A", "B"},
                               {kFinished, kMissingB},
                               "SELECT count(*) FROM A",
                               {"2"}},
                    MidRunCase{"re-created with other columns",
                               {"CREATE TABLE A (ID INTEGER, NOMBRE TEXT)", "CREATE TABLE B (ID INTEGER, VIEJO TEXT)"},
                               "DROP TABLE B; CREATE TABLE B (NOMBRE TEXT, ID INTEGER, NUEVO TEXT DEFAULT 'n')",
                               {"A", "B"},
                               {kFinished, kFinished},
                               "SELECT * FROM B ORDER BY ID",
                               {"b siete|7|n", "b ocho|8|n"}},
                    // The same table twice: the second time it is a new table of the same name, with other
                    // columns, though everything about the first was just asked and written.
                    MidRunCase{"the same table again, re-created with other columns",
                               {"CREATE TABLE A (ID INTEGER, NOMBRE TEXT)"},
                               "DROP TABLE A; CREATE TABLE A (NOMBRE TEXT, OTRO TEXT, ID INTEGER)",
                               {"A", "A"},
                               {kFinished, kFinished},
                               "SELECT * FROM A ORDER BY ID",
                               {"a uno|NULL|1", "a dos|NULL|2"}},
                    // Missing at its first turn: the change comes at the next table's second look.
                    MidRunCase{"missing, then created before its next turn",
                               {"CREATE TABLE A (ID INTEGER, NOMBRE TEXT)"},
                               "CREATE TABLE B (ID INTEGER, NOMBRE TEXT)",
                               {"B", "A", "B"},
                               {kMissingB, kFinished, kFinished},
                               "SELECT ID, NOMBRE FROM B ORDER BY ID",
                               {"7|b siete", "8|b ocho"}},
                    MidRunCase{"the same table again, dropped",
                               {"CREATE TABLE A (ID INTEGER, NOMBRE TEXT)"},
                               "DROP TABLE A",
                               {"A", "A"},
                               {kFinished, QStringLiteral("La tabla A no existe en la base de datos de destino")},
                               "SELECT count(*) FROM sqlite_master WHERE name = 'A'",
                               {"0"}}),
    [](const testing::TestParamInfo<MidRunCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
}  // namespace transfer_tests
