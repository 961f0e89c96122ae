// ExisteTabla and ExisteCampo on a real SQLite destination, and on scripted sessions for what a
// real engine does not give: the same name under two owners, null names, a recordset without
// fields, a catalogue that fails part-way.
#include "connect/CatalogLookups.h"
#include "support/ScriptedDialogs.h"
#include "tests/connect/FakeCatalogSession.h"
#include "tests/common/SqliteFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace connect_tests {
namespace {

using connecting::ExisteCampo;
using connecting::ExisteTabla;
using dbaccess::Value;
using testing_support::runSqlite;

class SqliteDestination : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QString path = dir_.filePath("destino.db");
        runSqlite(path,
                  {"CREATE TABLE CLIENTES (CODIGO INTEGER PRIMARY KEY AUTOINCREMENT, IMPORTE REAL, \" NOTA \" TEXT)",
                   "CREATE TABLE OTRA (X INTEGER)", "CREATE VIEW RESUMEN AS SELECT CODIGO FROM CLIENTES",
                   "INSERT INTO CLIENTES (IMPORTE) VALUES (1.5)"});
        dest.Provider = dest.SqlProvider();
        dest.Database = path;
        dest.Connect(0, 3);
    }

    QTemporaryDir dir_;
    support::ScriptedDialogs dialogs;
    support::DataLink dest{dialogs};
};

struct NameCase {
    const char* name;
    bool exists;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << "\" " << (c.exists ? "exists" : "absent"); }

class ExisteTablaOnSqlite : public SqliteDestination, public testing::WithParamInterface<NameCase> {};

TEST_P(ExisteTablaOnSqlite, AnswersForWholeBareNamesIgnoringCase) {
    const QString tabla = QString::fromUtf8(GetParam().name);
    EXPECT_EQ(ExisteTabla(dest, tabla), GetParam().exists);
}

INSTANTIATE_TEST_SUITE_P(Names, ExisteTablaOnSqlite,
                         testing::Values(NameCase{"CLIENTES", true}, NameCase{"clientes", true},
                                         NameCase{"Clientes", true}, NameCase{"RESUMEN", true},  // a view counts
                                         NameCase{"sqlite_sequence", true},  // so does a system table
                                         NameCase{"CLIENTES ", false}, NameCase{" CLIENTES", false},
                                         NameCase{"dbo.CLIENTES", false}, NameCase{"main.CLIENTES", false},
                                         NameCase{"CLIENTE", false}, NameCase{"", false}));

class ScriptedDestination : public testing::Test {
protected:
    void SetUp() override {
        auto s = std::make_unique<FakeCatalogSession>();
        session = s.get();
        dest.Connection().OpenWith(std::move(s));
    }
    support::ScriptedDialogs dialogs;
    support::DataLink dest{dialogs};
    FakeCatalogSession* session = nullptr;
};

TEST_F(ScriptedDestination, ExisteTablaStopsAtTheFirstMatchAndPassesLaterFailuresToTheCaller) {
    // CLIENTES under two owners, then a row the engine cannot deliver.
    ScriptedRows rows = catalogueOf({{Value(), Value::text("TABLE")},
                                     {Value::text("CLIENTES"), Value::text("TABLE")},
                                     {Value::text("clientes"), Value::text("TABLE")}});
    rows.rows[1][1] = Value::text("dbo");
    rows.rows[2][1] = Value::text("ventas");
    rows.failAtRow = 3;
    rows.failure = {{-5, "", "fila ilegible", "motor"}};
    session->catalogue = rows;

    EXPECT_TRUE(ExisteTabla(dest, "Clientes"));
    try {
        ExisteTabla(dest, "");  // the null name is never equal, not even to empty text
        FAIL() << "expected the provider failure of the unreadable row";
    } catch (const dbaccess::Error& e) {
        ASSERT_EQ(e.providerErrors().size(), 1u);
        EXPECT_EQ(e.providerErrors()[0].nativeError, -5);
    }
    EXPECT_EQ(session->catalogueRequests, 2);  // nothing is cached between calls
}

TEST_F(ScriptedDestination, ExisteTablaIsFalseForAnEmptyCatalogue) {
    session->catalogue = catalogueOf({});
    EXPECT_FALSE(ExisteTabla(dest, "CLIENTES"));
    EXPECT_FALSE(ExisteTabla(dest, ""));
}

class ExisteCampoOnSqlite : public SqliteDestination, public testing::WithParamInterface<NameCase> {};

TEST_P(ExisteCampoOnSqlite, TrimsBlanksOnBothSidesAndIgnoresCase) {
    dbaccess::Recordset rows;
    dest.OpenRecordset("SELECT TOP 1 * FROM CLIENTES", rows, dbaccess::adOpenDynamic, dbaccess::adLockOptimistic, -1);
    const QString campo = QString::fromUtf8(GetParam().name);
    EXPECT_EQ(ExisteCampo(rows, campo), GetParam().exists);
}

INSTANTIATE_TEST_SUITE_P(Names, ExisteCampoOnSqlite,
                         testing::Values(NameCase{"IMPORTE", true}, NameCase{"importe", true},
                                         NameCase{" importe", true}, NameCase{"importe  ", true},
                                         NameCase{"codigo", true},
                                         NameCase{"nota", true},  // the field " NOTA " is trimmed too
                                         NameCase{"IMPORTES", false}, NameCase{"\timporte", false},
                                         NameCase{"IMP", false}, NameCase{"", false}));

TEST_F(ScriptedDestination, ExisteCampoIsFalseForARecordsetWithoutFields) {
    session->queryResult = ScriptedRows{};
    dbaccess::Recordset rows;
    rows.Open("SELECT nada", dest.Connection(), dbaccess::adOpenForwardOnly, dbaccess::adLockReadOnly, -1);
    ASSERT_EQ(rows.fields().Count(), 0);
    EXPECT_FALSE(ExisteCampo(rows, ""));
    EXPECT_FALSE(ExisteCampo(rows, "CODIGO"));
}

// Either lookup asked of something not open fails with the closed-object error, for the calling
// step's recovery to decide.
TEST(CatalogLookups, FailWithTheClosedObjectErrorOnWhatIsNotOpen) {
    support::ScriptedDialogs dialogs;
    support::DataLink notOpen{dialogs};
    dbaccess::Recordset closed;
    const struct {
        const char* lookup;
        std::function<void()> ask;
    } cases[] = {
        {"ExisteTabla on a destination not open", [&] { ExisteTabla(notOpen, "CLIENTES"); }},
        {"ExisteCampo on a closed recordset", [&] { ExisteCampo(closed, "CODIGO"); }},
    };
    for (const auto& c : cases) {
        try {
            c.ask();
            ADD_FAILURE() << c.lookup << ": expected a failure";
        } catch (const dbaccess::Error& e) {
            EXPECT_EQ(e.number(), dbaccess::errc::ObjectClosed) << c.lookup;
        }
    }
}

}  // namespace
}  // namespace connect_tests
