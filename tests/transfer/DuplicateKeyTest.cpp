// Duplicate keys: discarded with "Ignorar Datos Duplicados"; without it, the existing row of
// MA_CUENTAS / MA_CUENTASADIC is updated (found by a bound value, so quotes, nulls and numbers
// are safe), and for other tables the row is written into the current destination row only when
// that is the very row it collides with.
#include "TransferFixture.h"

namespace transfer_tests {
namespace {

// Other tables: PK ID, unique CODIGO. Each case gives the destination's rows beforehand, the
// source rows, the option, and what the destination holds afterwards.
struct DuplicateCase {
    const char* name;
    int ignoreDuplicates;
    std::vector<const char*> destBefore;
    const char* sourceRows;
    QStringList expected;
    long inserted, updated, duplicates;
    friend void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }
};

class DuplicateTest : public TransferTest, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateTest, DecidesWithoutAskingAndNeverOverwritesAnUnrelatedRow) {
    const DuplicateCase& c = GetParam();
    source->exec({"CREATE TABLE STOCK (ID INTEGER, CODIGO TEXT, NOMBRE TEXT)",
                  (std::string("INSERT INTO STOCK VALUES ") + c.sourceRows).c_str()});
    dest->exec({"CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, CODIGO TEXT UNIQUE, NOMBRE TEXT)"});
    for (const char* row : c.destBefore) dest->exec({(std::string("INSERT INTO STOCK VALUES ") + row).c_str()});
    connect({"STOCK"});
    select({0});
    form.ignoreDuplicates = c.ignoreDuplicates;
    importar();

    EXPECT_TRUE(errorDialogs().empty());
    EXPECT_EQ(dest->rows("SELECT ID, CODIGO, NOMBRE FROM STOCK ORDER BY ID"), c.expected);
    const Account a = onlyAccount();
    EXPECT_EQ(a.inserted, c.inserted);
    EXPECT_EQ(a.updated, c.updated);
    EXPECT_EQ(a.duplicates, c.duplicates);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateTest,
    ::testing::Values(
        DuplicateCase{"OptionDiscardsTheRow",
                      1,
                      {"(2, 'B', 'viejo')"},
                      "(1, 'A', 'uno'), (2, 'B', 'nuevo'), (3, 'C', 'tres')",
                      {"1|A|uno", "2|B|viejo", "3|C|tres"},
                      2,
                      0,
                      1},
        // The second row collides with the row just written (same ID): that row takes its values.
        DuplicateCase{"SameKeyAsCurrentRowIsUpdated",
                      0,
                      {},
                      "(1, 'A', 'uno'), (1, 'B', 'otra vez uno')",
                      {"1|B|otra vez uno"},
                      1,
                      1,
                      0},
        // The second row collides on CODIGO with the current row, whose ID differs: writing into it
        // would turn row 1 into row 2. Nothing changes and the row is skipped.
        DuplicateCase{
            "OtherKeyThanCurrentRowIsSkipped", 0, {}, "(1, 'A', 'uno'), (2, 'A', 'dos')", {"1|A|uno"}, 1, 0, 1},
        // The collision is with a row that is not current (the destination's first row is): skipped.
        DuplicateCase{"CollisionWithAnotherRowIsSkipped",
                      0,
                      {"(1, 'X', 'primera')", "(5, 'E', 'cinco')"},
                      "(5, 'F', 'nuevo cinco')",
                      {"1|X|primera", "5|E|cinco"},
                      0,
                      0,
                      1},
        // The retry of the same-key row fails again (its CODIGO belongs to row 7): skipped after one retry.
        DuplicateCase{"RetryFailingAgainIsSkipped",
                      0,
                      {"(7, 'B', 'siete')"},
                      "(1, 'A', 'uno'), (1, 'B', 'uno bis'), (2, 'C', 'dos')",
                      {"1|A|uno", "2|C|dos", "7|B|siete"},
                      2,
                      0,
                      1}),
    [](const auto& info) { return std::string(info.param.name); });

// A duplicate the destination raises from AddNew (saving a row left pending by an earlier refusal)
// is the destination's as surely as one raised by Update: it meets the duplicate rule, silently.
TEST_F(TransferTest, DuplicateRaisedWhileAddNewSavesALeftoverRowMeetsTheDuplicateRule) {
    source->exec({"CREATE TABLE STOCK (CODIGO TEXT, NOMBRE TEXT)",
                  "INSERT INTO STOCK VALUES ('A', 'a'), ('B', 'b'), ('C', 'c')"});
    dest->exec(
        {"CREATE TABLE STOCK (CODIGO TEXT PRIMARY KEY, NOMBRE TEXT)", "INSERT INTO STOCK VALUES ('A', 'antes')"});
    connect({"STOCK"});
    select({0});
    form.ignoreDuplicates = 1;
    // Row A's first save is refused for another reason, so A stays pending and row B's AddNew
    // saves it first, meeting the real duplicate.
    destSession->insertFailure = {1, {{40001, "40001", "interbloqueo, intente de nuevo", "SQLite"}}};
    importar();

    EXPECT_TRUE(errorDialogs().empty());
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);
    EXPECT_EQ(dest->rows("SELECT CODIGO, NOMBRE FROM STOCK ORDER BY CODIGO"), (QStringList{"A|antes", "C|c"}));
    const Account a = onlyAccount();
    EXPECT_EQ(a.read, 3);
    EXPECT_EQ(a.inserted, 1);
    EXPECT_EQ(a.sumOfFates(), 3);
}

TEST_F(TransferTest, IgnoredDuplicateLeavesNoStaleErrorForALaterSourceFailure) {
    source->exec({"CREATE TABLE STOCK (ID INTEGER, NOMBRE TEXT)",
                  "INSERT INTO STOCK VALUES (1, 'uno'), (1, 'duplicado'), (2, 'dos'), (3, 'tres')"});
    dest->exec({"CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, NOMBRE TEXT)"});
    connect({"STOCK"});
    select({0});
    form.ignoreDuplicates = 1;
    sourceSession->failFetchNumber = 4;  // reading the fourth row fails, on the source
    sourceSession->fetchFailure = {1, {}};
    importar();  // Abort

    ASSERT_EQ(errorDialogs().size(), 1u);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(dest->rows("SELECT ID FROM STOCK ORDER BY ID"), (QStringList{"1", "2"}));
}

class MaCuentasTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        dest->exec({"CREATE TABLE MA_CUENTAS (CODIGO TEXT PRIMARY KEY, NOMBRE TEXT UNIQUE, SALDO NUMERIC)",
                    "INSERT INTO MA_CUENTAS VALUES ('1.1', 'Caja', 10), ('O''Brien', 'Cliente', 0)",
                    "CREATE TABLE MA_CUENTASADIC (CUENTA INTEGER PRIMARY KEY, DATO TEXT)",
                    "INSERT INTO MA_CUENTASADIC VALUES (7, 'viejo'), (8, 'ocho')"});
    }
};

TEST_F(MaCuentasTest, DuplicateUpdatesTheExistingRowFoundByItsFirstField) {
    source->exec({"CREATE TABLE ma_cuentas (CODIGO TEXT, NOMBRE TEXT, SALDO NUMERIC)",
                  "INSERT INTO ma_cuentas VALUES ('O''Brien', 'Cliente OB', 5), ('1.1', 'Caja chica', 20), "
                  "('2.2', 'Banco', 30)",
                  "CREATE TABLE MA_CUENTASADIC (CUENTA INTEGER, DATO TEXT)",
                  "INSERT INTO MA_CUENTASADIC VALUES (7, 'nuevo')"});
    connect({"ma_cuentas", "MA_CUENTASADIC"});
    select({0, 1});
    importar();

    EXPECT_TRUE(errorDialogs().empty());
    EXPECT_EQ(dest->rows("SELECT CODIGO, NOMBRE, SALDO FROM MA_CUENTAS ORDER BY CODIGO"),
              (QStringList{"1.1|Caja chica|20", "2.2|Banco|30", "O'Brien|Cliente OB|5"}));
    EXPECT_EQ(dest->rows("SELECT CUENTA, DATO FROM MA_CUENTASADIC ORDER BY CUENTA"),
              (QStringList{"7|nuevo", "8|ocho"}));
    const auto all = accounts();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].read, 3);
    EXPECT_EQ(all[0].updated, 2);
    EXPECT_EQ(all[0].inserted, 1);
    EXPECT_EQ(all[1].updated, 1);
    // The key was bound, never pasted: the query text carries a marker, not the value.
    const auto& sent = destSession->sqlSent;
    EXPECT_NE(std::find(sent.begin(), sent.end(), R"(SELECT * FROM "MA_CUENTAS" WHERE "CODIGO" = ?)"), sent.end());
    for (const std::string& sql : sent) EXPECT_EQ(sql.find("Brien"), std::string::npos) << sql;
}

// The duplicate lies in another key (NOMBRE): no row has the source's CODIGO, the re-opened
// DestRows has no current row, and writing the first field fails with an error of the layer,
// which the operator sees.
TEST_F(MaCuentasTest, DuplicateWithoutAnExistingRowForTheKeyGoesToTheErrorDialog) {
    source->exec({"CREATE TABLE MA_CUENTAS (CODIGO TEXT, NOMBRE TEXT, SALDO NUMERIC)",
                  "INSERT INTO MA_CUENTAS VALUES ('3.3', 'Caja', 1)"});
    connect({"MA_CUENTAS"});
    select({0});
    importar();  // Abort

    ASSERT_EQ(errorDialogs().size(), 1u);
    EXPECT_EQ(errorDialogs()[0].error.number, dbaccess::errc::NoCurrentRecord);
    EXPECT_EQ(dest->rows("SELECT COUNT(*) FROM MA_CUENTAS"), QStringList{"2"});
}

// The same with Ignore on every failed field write: nothing reaches the destination, and the
// account must say so rather than count the row as updated.
TEST_F(MaCuentasTest, IgnoredWritesIntoNoRowCountTheRowAsNotCopied) {
    source->exec({"CREATE TABLE MA_CUENTAS (CODIGO TEXT, NOMBRE TEXT, SALDO NUMERIC)",
                  "INSERT INTO MA_CUENTAS VALUES ('3.3', 'Caja', 1), ('4.4', 'Bancos', 2)"});
    connect({"MA_CUENTAS"});
    select({0});
    for (int field = 0; field < 3; ++field) dialogs.queueAnswer(support::mb::Ignore);
    importar();

    EXPECT_EQ(errorDialogs().size(), 3u);
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);
    EXPECT_EQ(dest->rows("SELECT CODIGO FROM MA_CUENTAS ORDER BY CODIGO"), (QStringList{"1.1", "4.4", "O'Brien"}));
    const Account a = onlyAccount();
    EXPECT_EQ(a.read, 2);
    EXPECT_EQ(a.inserted, 1);
    EXPECT_EQ(a.updated, 0);
    EXPECT_EQ(a.notCopied, 1);
}

}  // namespace
}  // namespace transfer_tests
