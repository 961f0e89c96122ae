// The row copy: which fields are written (missing and auto-increment fields are not, a null
// CABIMPORTE becomes 0), and the destination refusals the recovery decides without asking.
#include "TransferFixture.h"

namespace transfer_tests {
namespace {

TEST_F(TransferTest, NullCabimporteBecomesZeroInAnyCaseAndOtherNullsStayNull) {
    source->exec({"CREATE TABLE MV_CAB (NUMERO INTEGER, cabimporte REAL, OBS TEXT)",
                  "INSERT INTO MV_CAB VALUES (1, NULL, NULL), (2, 12.5, 'x')",
                  "CREATE TABLE MV_CAB2 (NUMERO INTEGER, CABIMPORTE REAL, OBS TEXT)",
                  "INSERT INTO MV_CAB2 VALUES (1, NULL, NULL)"});
    dest->exec({"CREATE TABLE MV_CAB (NUMERO INTEGER, CABIMPORTE REAL, OBS TEXT)",
                "CREATE TABLE MV_CAB2 (NUMERO INTEGER, CABIMPORTE REAL, OBS TEXT)"});
    connect({"MV_CAB", "MV_CAB2"});
    select({0, 1});
    importar();

    EXPECT_EQ(dest->rows("SELECT NUMERO, CABIMPORTE, OBS FROM MV_CAB ORDER BY NUMERO"),
              (QStringList{"1|0.0|NULL", "2|12.5|x"}));
    EXPECT_EQ(dest->rows("SELECT NUMERO, CABIMPORTE, OBS FROM MV_CAB2"), QStringList{"1|0.0|NULL"});
}

TEST_F(TransferTest, AutoIncrementAndMissingFieldsArePassedOverWithoutAMessage) {
    source->exec({"CREATE TABLE CLIENTES (ID INTEGER, NOMBRE TEXT, EXTRA TEXT, CIUDAD TEXT)",
                  "INSERT INTO CLIENTES VALUES (100, 'Ana', 'e1', 'Lima'), (200, 'Luis', 'e2', 'Quito')"});
    dest->exec({"CREATE TABLE CLIENTES (ID INTEGER PRIMARY KEY AUTOINCREMENT, NOMBRE TEXT, CIUDAD TEXT)",
                "INSERT INTO CLIENTES (NOMBRE, CIUDAD) VALUES ('previo', 'Cuzco')"});
    connect({"CLIENTES"});
    select({0});
    importar();

    EXPECT_EQ(dest->rows("SELECT ID, NOMBRE, CIUDAD FROM CLIENTES ORDER BY ID"),
              (QStringList{"1|previo|Cuzco", "2|Ana|Lima", "3|Luis|Quito"}));
    EXPECT_TRUE(errorDialogs().empty());
    const Account a = onlyAccount();
    EXPECT_EQ(a.inserted, 2);
    EXPECT_TRUE(a.text.contains("Campos del origen que el destino no tiene: EXTRA")) << a.text.toStdString();
}

// Rows the destination refuses — a missing mandatory value (515; the refused row's last field is
// in the destination, so that field is set to null), or a CHECK — are passed over without asking,
// counted, named by row number with the provider's message, and the following rows arrive.
struct RefusalCase {
    const char* name;
    const char* sourceCreate;
    const char* sourceRows;
    const char* destCreate;
    const char* table;
    const char* readBack;
    QStringList arrived;
    int read, inserted, refused;
    QStringList accountHolds;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class DestinationRefusalTest : public TransferTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DestinationRefusalTest, IsPassedOverSilentlyAndCounted) {
    const RefusalCase& c = GetParam();
    source->exec({c.sourceCreate, c.sourceRows});
    dest->exec({c.destCreate});
    connect({c.table});
    select({0});
    importar();

    EXPECT_TRUE(errorDialogs().empty());
    EXPECT_EQ(dest->rows(c.readBack), c.arrived);
    const Account a = onlyAccount();
    EXPECT_EQ(a.read, c.read);
    EXPECT_EQ(a.inserted, c.inserted);
    EXPECT_EQ(a.refused, c.refused);
    for (const QString& part : c.accountHolds) EXPECT_TRUE(a.text.contains(part)) << a.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, DestinationRefusalTest,
    ::testing::Values(
        RefusalCase{"MissingMandatoryValue",
                    "CREATE TABLE CLIENTES (ID INTEGER, OBS TEXT, NOMBRE TEXT)",
                    "INSERT INTO CLIENTES VALUES (1, 'a', 'Ana'), (2, 'b', NULL), (3, 'c', 'Eva')",
                    "CREATE TABLE CLIENTES (ID INTEGER PRIMARY KEY, OBS TEXT, NOMBRE TEXT NOT NULL)",
                    "CLIENTES",
                    "SELECT ID, OBS, NOMBRE FROM CLIENTES ORDER BY ID",
                    {"1|a|Ana", "3|c|Eva"},
                    3,
                    2,
                    1,
                    {"fila 2: ", "NOMBRE"}},  // the provider's message names the column
        RefusalCase{"CheckConstraint",
                    "CREATE TABLE ARTICULOS (CODIGO TEXT, PRECIO REAL)",
                    "INSERT INTO ARTICULOS VALUES ('A1', 10), ('A2', -5), ('A3', 7), ('A4', -1), ('A5', 3)",
                    "CREATE TABLE ARTICULOS (CODIGO TEXT, PRECIO REAL CHECK (PRECIO >= 0))",
                    "ARTICULOS",
                    "SELECT CODIGO FROM ARTICULOS ORDER BY CODIGO",
                    {"A1", "A3", "A5"},
                    5,
                    3,
                    2,
                    {"fila 2: ", "fila 4: "}}),
    [](const auto& info) { return std::string(info.param.name); });

// The refused row stays pending and the next AddNew saves it first: when the destination takes
// it then, it counts as inserted, not as refused.
TEST_F(TransferTest, RefusedRowThatTheNextAddNewSavesCountsAsInserted) {
    source->exec({"CREATE TABLE ARTICULOS (CODIGO TEXT)", "INSERT INTO ARTICULOS VALUES ('A1'), ('A2'), ('A3')"});
    dest->exec({"CREATE TABLE ARTICULOS (CODIGO TEXT)"});
    connect({"ARTICULOS"});
    select({0});
    destSession->insertFailure = {1, {{40001, "40001", "interbloqueo, intente de nuevo", "SQLite"}}};
    importar();

    EXPECT_TRUE(errorDialogs().empty());
    EXPECT_EQ(dest->rows("SELECT CODIGO FROM ARTICULOS ORDER BY CODIGO"), (QStringList{"A1", "A2", "A3"}));
    const Account a = onlyAccount();
    EXPECT_EQ(a.inserted, 3);
    EXPECT_EQ(a.refused, 0);
    EXPECT_FALSE(a.text.contains("interbloqueo")) << a.text.toStdString();
}

}  // namespace
}  // namespace transfer_tests
