// The walk over the selected entries and the per-table routine: which tables are handled and in
// what order, the missing-table message, the date rule, the progress lines, empty tables, two
// tables in one run, and cancel.
#include "TransferFixture.h"

namespace transfer_tests {
namespace {

class WalkTest : public TransferTest {
protected:
    // Six small tables A..F, each with one row, in source and destination.
    void sixTables() {
        for (const char* t : {"A", "B", "C", "D", "E", "F"}) {
            const std::string create = std::string("CREATE TABLE ") + t + " (ID INTEGER PRIMARY KEY, NOMBRE TEXT)";
            const std::string insert = std::string("INSERT INTO ") + t + " VALUES (1, 'fila de " + t + "')";
            source->exec({create.c_str(), insert.c_str()});
            dest->exec({create.c_str()});
        }
        connect({"A", "B", "C", "D", "E", "F"});
    }
};

TEST_F(WalkTest, HandlesSelectedEntriesInOrderAndStopsAfterTheLastSelected) {
    sixTables();
    select({1, 4});
    importar();

    EXPECT_EQ(shownOf(Shown::Kind::ProgressStart).size(), 2u);
    const auto boxes = messages();
    ASSERT_EQ(boxes.size(), 2u);
    for (const Shown& m : boxes) {
        EXPECT_EQ(m.text, "Finalizado");
        EXPECT_EQ(m.title, "Exportacion de Datos a SQL Server");
        EXPECT_EQ(m.style, support::mb::OkOnly);
    }
    EXPECT_EQ(progressLine1(), (QStringList{"B", "B - 0", "B - 0", "E", "E - 0", "E - 0"}));
    EXPECT_EQ(form.list.examined, (std::vector<int>{0, 1, 2, 3, 4})) << "entry 6 is never examined";
    EXPECT_EQ(dest->rows("SELECT NOMBRE FROM B"), QStringList{"fila de B"});
    EXPECT_EQ(dest->rows("SELECT NOMBRE FROM E"), QStringList{"fila de E"});
    EXPECT_TRUE(dest->rows("SELECT * FROM F").isEmpty());
    // Each table's recordsets were closed before the run ended.
    EXPECT_FALSE(objects.SourceRows().IsOpen());
    EXPECT_FALSE(objects.DestRows().IsOpen());
}

TEST_F(WalkTest, NothingSelectedShowsNothingAndOpensNothing) {
    sixTables();
    importar();
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_TRUE(sourceSession->sqlSent.empty());
    EXPECT_EQ(form.list.examined.size(), 0u) << "with no selection the entries are not even looked at";
}

TEST_F(WalkTest, UnreadableListEndsTheRunWhenPassedOverAndWorksWhenRetried) {
    sixTables();
    select({0});
    form.list.faults.fail("ListCount");
    dialogs.queueAnswer(support::mb::Ignore);
    importar();
    ASSERT_EQ(errorDialogs().size(), 1u);
    EXPECT_EQ(errorDialogs()[0].error.procedure, "Command1.click");
    EXPECT_TRUE(messages().empty()) << "without the entry count there is nothing to walk";

    dialogs.clear();
    form.list.faults.fail("ListCount");
    dialogs.queueAnswer(support::mb::Retry);
    importar();
    EXPECT_EQ(errorDialogs().size(), 1u);
    EXPECT_EQ(accounts().size(), 1u);
}

TEST_F(WalkTest, MissingTableIsReportedAndTheNextTableIsHandled) {
    source->exec({"CREATE TABLE CLIENTES (ID INTEGER)", "CREATE TABLE PRODUCTOS (ID INTEGER)",
                  "INSERT INTO PRODUCTOS VALUES (7)"});
    dest->exec({"CREATE TABLE PRODUCTOS (ID INTEGER)"});
    connect({"CLIENTES", "PRODUCTOS"});
    select({0, 1});
    importar();

    const auto boxes = messages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "La tabla CLIENTES no existe en la base de datos de destino");
    EXPECT_EQ(boxes[0].title, "Aviso al operador!!!");
    EXPECT_EQ(boxes[0].style, support::mb::Critical | support::mb::OkOnly);
    EXPECT_EQ(boxes[1].text, "Finalizado");
    // The missing table opened no progress window and no recordset.
    EXPECT_EQ(shownOf(Shown::Kind::ProgressStart).size(), 1u);
    EXPECT_EQ(sourceSession->sqlSent.size(), 1u);
    EXPECT_EQ(dest->rows("SELECT ID FROM PRODUCTOS"), QStringList{"7"});
}

// The date rule, case by case: which list entry, what the date field holds, what the source was
// opened on, and which rows arrived.
struct DateCase {
    const char* name;
    const char* entry;
    const char* dateText;
    const char* expectedSource;
    QStringList expectedRows;
    friend void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }
};

class DateRuleTest : public TransferTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateRuleTest, LimitsTheMovementTablesByDate) {
    const DateCase& c = GetParam();
    const std::string create = std::string("CREATE TABLE ") + c.entry + " (NUMERO INTEGER, FECHA TEXT)";
    const std::string fill = std::string("INSERT INTO ") + c.entry +
                             " VALUES (1, '2003-01-31'), (2, '2003-02-01'), (3, '2003-05-10')";
    source->exec({create.c_str(), fill.c_str()});
    dest->exec({create.c_str()});
    connect({c.entry});
    select({0});
    form.fields.set("FechaDesde", c.dateText);
    importar();

    ASSERT_FALSE(sourceSession->sqlSent.empty());
    EXPECT_EQ(sourceSession->sqlSent[0], c.expectedSource);
    const std::string readBack = std::string("SELECT NUMERO FROM ") + c.entry + " ORDER BY NUMERO";
    EXPECT_EQ(dest->rows(readBack.c_str()), c.expectedRows);
    EXPECT_TRUE(errorDialogs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateRuleTest,
    ::testing::Values(DateCase{"LowerCaseName",
                               "v_mv_stock",
                               "01/02/2003",
                               R"(SELECT * FROM "v_mv_stock" WHERE FECHA >= {d '2003-02-01'})",
                               {"2", "3"}},
                      DateCase{"BlanksOnly", "MV_ASIENTOS", "   ", "MV_ASIENTOS", {"1", "2", "3"}},
                      DateCase{"LeadingBlank",
                               "V_MV_CPTE",
                               " 01/02/2003",
                               R"(SELECT * FROM "V_MV_CPTE" WHERE FECHA >= {d '2003-02-01'})",
                               {"2", "3"}},
                      DateCase{"OtherTableIgnoresTheDate", "CLIENTES", "01/02/2003", "CLIENTES", {"1", "2", "3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever is typed that is not a date — no such day, out of range, ten digits, words, a quote
// meant for the SQL, digits of another script — reaches the error dialog quoting it, and the
// source is never opened on it (never a silent filter).
class InvalidDateTest : public TransferTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(InvalidDateTest, GoesToTheErrorDialog) {
    const QString typed = QString::fromUtf8(GetParam());
    source->exec(
        {"CREATE TABLE MV_ASIENTOS (NUMERO INTEGER, FECHA TEXT)", "INSERT INTO MV_ASIENTOS VALUES (1, '2003-01-31')"});
    dest->exec({"CREATE TABLE MV_ASIENTOS (NUMERO INTEGER, FECHA TEXT)"});
    connect({"MV_ASIENTOS"});
    select({0});
    form.fields.set("FechaDesde", typed);
    importar();  // no answer queued: Abort

    ASSERT_EQ(errorDialogs().size(), 1u);
    EXPECT_TRUE(errorDialogs()[0].error.description.contains(typed.trimmed()))
        << errorDialogs()[0].error.description.toStdString();
    EXPECT_TRUE(errorDialogs()[0].error.description.contains("no es una fecha válida"));
    EXPECT_EQ(errorDialogs()[0].error.procedure, "Command1.click");
    EXPECT_TRUE(messages().empty()) << "Abort ends the run: no Finalizado";
    EXPECT_TRUE(sourceSession->sqlSent.empty());
    EXPECT_EQ(dest->rows("SELECT count(*) FROM MV_ASIENTOS"), QStringList{"0"});
}

INSTANTIATE_TEST_SUITE_P(Typed, InvalidDateTest,
                         ::testing::Values("31/02/2003", "01/01/0000", "32/01/2024", "2024070112", "0107202400",
                                           "01/01/20245", "ayer", "01/01/2024' OR '1'='1", "01/01/2024}",
                                           "\u0661\u0662/\u0660\u0661/\u0662\u0660\u0662\u0664",
                                           "\uff10\uff11/\uff10\uff11/\uff12\uff10\uff12\uff14"));

TEST_F(TransferTest, ProgressLinesCountTheRowsFromZero) {
    copyMode = transfer::CopyMode::RowByRow;  // a line for every row
    source->exec({"CREATE TABLE CLIENTES (CODIGO TEXT, NOMBRE TEXT)",
                  "INSERT INTO CLIENTES VALUES ('  C1 ', 'Ana'), (NULL, 'Luis'), ('C3', 'Eva')"});
    dest->exec({"CREATE TABLE CLIENTES (CODIGO TEXT, NOMBRE TEXT)"});
    connect({"CLIENTES"});
    select({0});
    importar();

    const auto updates = shownOf(Shown::Kind::ProgressUpdate);
    ASSERT_EQ(updates.size(), 5u);
    EXPECT_EQ(shownOf(Shown::Kind::ProgressStart).at(0).text, "Exportacion de Access a SQL");
    EXPECT_EQ(updates[0].line1, "CLIENTES");
    EXPECT_EQ(updates[0].line2, "Abriendo los datos");
    EXPECT_EQ(updates[0].line3, "Llenando el Recordset, Aguarde por favor!!!");
    EXPECT_EQ(progressLine1(),
              (QStringList{"CLIENTES", "CLIENTES - 0", "CLIENTES - 0", "CLIENTES - 1", "CLIENTES - 2"}));
    for (std::size_t i = 1; i < updates.size(); ++i) EXPECT_EQ(updates[i].line2, "CODIGO");
    EXPECT_EQ(updates[1].line3, "C1");
    EXPECT_EQ(updates[2].line3, "C1");
    EXPECT_EQ(updates[3].line3, "");
    EXPECT_EQ(updates[4].line3, "C3");
    EXPECT_EQ(dest->rows("SELECT NOMBRE FROM CLIENTES ORDER BY rowid"), (QStringList{"Ana", "Luis", "Eva"}));
    const Account a = onlyAccount();
    EXPECT_EQ(a.read, 3);
    EXPECT_EQ(a.inserted, 3);
}

TEST_F(TransferTest, EmptySourceTableStillEndsWithFinalizado) {
    source->exec({"CREATE TABLE CLIENTES (ID INTEGER)"});
    dest->exec({"CREATE TABLE CLIENTES (ID INTEGER)"});
    connect({"CLIENTES"});
    select({0});
    dialogs.cancelFromUpdate(1);  // a cancel on a table without rows has no effect on it
    importar();

    EXPECT_EQ(progressLine1(), QStringList{"CLIENTES"});
    EXPECT_EQ(shownOf(Shown::Kind::ProgressFinish).size(), 1u);
    EXPECT_EQ(onlyAccount().read, 0);
    EXPECT_FALSE(objects.SourceRows().IsOpen());
    EXPECT_FALSE(objects.DestRows().IsOpen());
}

TEST_F(TransferTest, TwoTablesGetTwoProgressWindowsAndTwoMessages) {
    source->exec({"CREATE TABLE CLIENTES (ID INTEGER)", "INSERT INTO CLIENTES VALUES (1), (2)",
                  "CREATE TABLE \"Order Lines\" (ID INTEGER, \"Unit \"\"Price\"\"\" REAL)",
                  "INSERT INTO \"Order Lines\" VALUES (5, 9.5)"});
    dest->exec({"CREATE TABLE CLIENTES (ID INTEGER)",
                "CREATE TABLE \"order lines\" (ID INTEGER, \"unit \"\"price\"\"\" REAL)"});
    connect({"CLIENTES", "Order Lines"});
    select({0, 1});
    importar();

    std::vector<Shown::Kind> order;
    for (const Shown& s : dialogs.shown())
        if (s.kind != Shown::Kind::ProgressUpdate) order.push_back(s.kind);
    using K = Shown::Kind;
    EXPECT_EQ(order, (std::vector<K>{K::ProgressStart, K::ProgressFinish, K::MessageBox, K::ProgressStart,
                                     K::ProgressFinish, K::MessageBox}));
    ASSERT_EQ(accounts().size(), 2u);
    EXPECT_EQ(accounts()[0].inserted, 2);
    EXPECT_EQ(accounts()[1].inserted, 1);
    // Both messages read "Finalizado"; their details say which table each one closes, first.
    const QStringList tables{"CLIENTES", "Order Lines"};
    ASSERT_EQ(messages().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(messages()[i].text, "Finalizado");
        EXPECT_EQ(messages()[i].details.section('\n', 0, 0), "Tabla: " + tables[i]);
        EXPECT_EQ(messages()[i].details.section('\n', 1, 1).left(13), "Filas leídas:");
    }
    EXPECT_EQ(dest->rows("SELECT ID, \"unit \"\"price\"\"\" FROM \"order lines\""), QStringList{"5|9.5"});
}

// Cancel: which progress call answers it, and how many rows were saved before the run ended.
struct CancelCase {
    const char* name;
    int cancelFromUpdate;  // 1 is ShowOpening, 2 is ShowFirstRow, 3 is the first row's ShowRowProgress, …
    int rowsSaved;
    friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

class CancelTest : public TransferTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, EndsAfterTheFirstFieldOfTheRowWithoutSavingIt) {
    source->exec({"CREATE TABLE CLIENTES (ID INTEGER, NOMBRE TEXT)",
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
                  "INSERT INTO CLIENTES SELECT i, 'cliente ' || i FROM n",
                  "CREATE TABLE PRODUCTOS (ID INTEGER)", "INSERT INTO PRODUCTOS VALUES (1)"});
    dest->exec({"CREATE TABLE CLIENTES (ID INTEGER, NOMBRE TEXT)", "CREATE TABLE PRODUCTOS (ID INTEGER)"});
    connect({"CLIENTES", "PRODUCTOS"});
    select({0, 1});
    dialogs.cancelFromUpdate(GetParam().cancelFromUpdate);
    copyMode = transfer::CopyMode::RowByRow;  // the cancel seen after a row's first field
    importar();

    EXPECT_TRUE(messages().empty()) << "no Finalizado after a cancel";
    EXPECT_EQ(shownOf(Shown::Kind::ProgressStart).size(), 1u) << "the next selected table is not handled";
    EXPECT_EQ(shownOf(Shown::Kind::ProgressFinish).size(), 1u);
    EXPECT_EQ(dest->rows("SELECT COUNT(*) FROM CLIENTES"), QStringList{QString::number(GetParam().rowsSaved)});
    EXPECT_TRUE(objects.SourceRows().IsOpen());
    EXPECT_TRUE(objects.DestRows().IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelTest,
                         ::testing::Values(CancelCase{"WhileOpening", 1, 0}, CancelCase{"AtFirstRowLine", 2, 0},
                                           CancelCase{"AtRowTen", 12, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace transfer_tests
