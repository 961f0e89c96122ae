// The progress window's row total: the source is asked to count exactly the rows the copy will
// read (a dated table only those from "Fecha Desde:" on), and a count that fails leaves no trace:
// the same dialogs, the same rows copied, the same Errors lists as a run where it worked.
#include "TransferFixture.h"

namespace transfer_tests {
namespace {

struct TotalCase {
    const char* name;
    const char* table;
    const char* dateText;
    const char* countedSource;  // the text the count was asked about, as OpenRecordset took it
    long long total;
};

class SourceRowTotalTest : public TransferTest, public ::testing::WithParamInterface<TotalCase> {};

TEST_P(SourceRowTotalTest, CountsWhatTheCopyReads) {
    const TotalCase& c = GetParam();
    const std::string create = std::string("CREATE TABLE ") + c.table + " (NUMERO INTEGER, FECHA TEXT)";
    const std::string fill = std::string("INSERT INTO ") + c.table +
                             " VALUES (1, '2003-01-31'), (2, '2003-02-01'), (3, '2003-05-10'), (4, '2004-01-01')";
    source->exec({create.c_str(), fill.c_str()});
    dest->exec({create.c_str()});
    connect({c.table});
    select({0});
    form.fields.set("FechaDesde", c.dateText);
    importar();

    EXPECT_EQ(dialogs.totals(), std::vector<long long>{c.total});
    EXPECT_EQ(sourceSession->sqlCounted, std::vector<std::string>{c.countedSource});
    EXPECT_EQ(sourceSession->sqlSent, std::vector<std::string>{c.countedSource}) << "the count is of what is read";
    EXPECT_EQ(onlyAccount().read, c.total);
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceRowTotalTest,
                         ::testing::Values(TotalCase{"WholeTable", "CLIENTES", "01/02/2003", "CLIENTES", 4},
                                           TotalCase{"DatedTable", "MV_ASIENTOS", "01/02/2003",
                                                     R"(SELECT * FROM "MV_ASIENTOS" WHERE FECHA >= {d '2003-02-01'})",
                                                     3},
                                           TotalCase{"DatedTableWithoutDate", "V_MV_STOCK", "", "V_MV_STOCK", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two runs of the same table, one whose count fails (with or without provider records): apart from
// the total, everything the operator sees and the destination gets is the same.
TEST_F(TransferTest, AFailedCountChangesNothingButTheTotal) {
    const struct {
        const char* name;
        std::vector<dbaccess::ProviderError> records;
    } failures[] = {
        {"plain failure", {}},
        {"provider failure", {{1, "HY000", "sin permiso para contar", "SQLite"}}},
    };
    source->exec({"CREATE TABLE CLIENTES (CODIGO TEXT, NOMBRE TEXT)",
                  "INSERT INTO CLIENTES VALUES ('C1', 'Ana'), ('C2', 'Luis'), ('C2', 'otra vez')"});
    for (const auto& f : failures) {
        const QString destPath = dir.filePath(QString::fromUtf8(f.name).replace(' ', '_') + ".db");
        SqliteFile target(destPath);
        target.exec({"CREATE TABLE CLIENTES (CODIGO TEXT PRIMARY KEY, NOMBRE TEXT)"});
        struct Run {
            support::ScriptedDialogs dialogs;
            support::FormObjects objects{dialogs};
            FakeTransferForm form;
            FaultySession* source = nullptr;
        };
        auto runOnce = [&](Run& run, bool countFails) {
            auto faulty = std::make_unique<FaultySession>(dbaccess::openSession(sqliteSpec(this->source->path())));
            run.source = faulty.get();
            if (countFails) run.source->countFailure = {1, f.records};
            run.objects.SourceLink().Connection().OpenWith(std::move(faulty));
            run.objects.DestLink().Connection().OpenWith(dbaccess::openSession(sqliteSpec(destPath)));
            run.form.list.AddItem("CLIENTES");
            run.form.list.select(0);
            transfer::Command1_Click(run.form, run.objects);
            dbaccess::commitAllOpenSessions();
        };
        Run counted, failed;
        runOnce(counted, false);
        const QStringList afterCounted = target.rows("SELECT CODIGO, NOMBRE FROM CLIENTES ORDER BY CODIGO");
        target.exec({"DELETE FROM CLIENTES"});
        runOnce(failed, true);

        EXPECT_EQ(counted.dialogs.totals(), std::vector<long long>{3}) << f.name;
        EXPECT_TRUE(failed.dialogs.totals().empty()) << f.name;
        ASSERT_EQ(failed.dialogs.shown().size(), counted.dialogs.shown().size()) << f.name;
        for (std::size_t i = 0; i < counted.dialogs.shown().size(); ++i) {
            const Shown& a = counted.dialogs.shown()[i];
            const Shown& b = failed.dialogs.shown()[i];
            EXPECT_EQ(a.kind, b.kind) << f.name << " #" << i;
            EXPECT_EQ(a.text, b.text) << f.name << " #" << i;
            EXPECT_EQ(a.details, b.details) << f.name << " #" << i;
            EXPECT_EQ(a.line1 + a.line2 + a.line3, b.line1 + b.line2 + b.line3) << f.name << " #" << i;
        }
        EXPECT_EQ(target.rows("SELECT CODIGO, NOMBRE FROM CLIENTES ORDER BY CODIGO"), afterCounted) << f.name;
        EXPECT_EQ(failed.objects.SourceLink().Connection().errors().Count(), 0) << f.name;
        EXPECT_EQ(failed.objects.DestLink().Connection().errors().Count(),
                  counted.objects.DestLink().Connection().errors().Count())
            << f.name;
    }
}

}  // namespace
}  // namespace transfer_tests
