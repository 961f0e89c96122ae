// An Access file as the source of "Importar": the columns its reader leaves out (an attachment
// field, a column of a type the reader does not know) are named in the table's account, the other
// columns are copied, and the progress bar gets the table's row count as its total.
#include "TransferFixture.h"

#include "dbaccess/mdb/MdbEngine.h"
#include "tests/common/Prerequisites.h"

#include <chrono>
#include <thread>

namespace transfer_tests {
namespace {

class AccessSourceTest : public TransferTest {
protected:
    // Connects the Access test file `file` as the source and the SQLite file as the destination.
    bool connectAccess(const char* file, const QString& table) {
        const QDir fixtures(QStringLiteral(ACCESS_FIXTURES_DIR));
        if (!fixtures.exists(QString::fromUtf8(file))) return false;
        dbaccess::ConnectSettings access;
        access.provider = std::string(dbaccess::kJet40Provider);
        access.database = fixtures.filePath(QString::fromUtf8(file)).toStdString();
        access.accessMode = true;
        objects.SourceLink().Connection().OpenWith(dbaccess::mdb::openSession(access));
        objects.DestLink().Connection().OpenWith(dbaccess::openSession(sqliteSpec(dest->path())));
        form.list.AddItem(table);
        select({0});
        return true;
    }
};

TEST_F(AccessSourceTest, ColumnsTheAccessReaderLeavesOutAreNamedInTheAccount) {
    dest->exec({"CREATE TABLE Table1 (ID INTEGER, Comment TEXT, Attachments TEXT)"});
    if (!connectAccess("ace/attachments.accdb", "Table1"))
        SKIP_WITHOUT_ACCESS_FIXTURES("no Access test files in " ACCESS_FIXTURES_DIR);
    importar();

    EXPECT_EQ(dest->rows("SELECT ID, Comment, Attachments FROM Table1 ORDER BY ID"),
              (QStringList{"1|0 Attachments|NULL", "2|1 Attachment|NULL", "3|3 Attachments|NULL"}));
    const Account a = onlyAccount();
    EXPECT_EQ(a.inserted, 3);
    EXPECT_EQ(dialogs.totals(), std::vector<long long>{3});  // the bar's total, from the table's definition
    EXPECT_TRUE(a.text.contains(QStringLiteral(
        "Campo omitido: Attachments (campo multivalor, de datos adjuntos o de historial de versiones: no se copia)")))
        << a.text.toStdString();
}

}  // namespace
}  // namespace transfer_tests

namespace transfer_tests {
namespace {

// Date/Time Extended reaches a destination that keeps nine fraction digits (SQLite's text) whole,
// to the 100 ns; an ordinary date before 1899 with a time keeps its day and its time.
TEST_F(AccessSourceTest, ExtendedDatesArriveWithEveryTick) {
    dest->exec({"CREATE TABLE Table1 (ID INTEGER, Field1 TEXT, DateExt TEXT, DateNormal TEXT, DateExtStr TEXT, "
                "DateNormalCalc TEXT)"});
    if (!connectAccess("ace/extDateTestV2019.accdb", "Table1"))
        SKIP_WITHOUT_ACCESS_FIXTURES("no Access test files in " ACCESS_FIXTURES_DIR);
    importar();
    EXPECT_EQ(dest->rows("SELECT ID, DateExt, DateNormal FROM Table1 WHERE ID IN (6, 7, 8) ORDER BY ID"),
              (QStringList{"6|2021-06-14 22:45:12.3456789|2021-06-14 22:45:12",
                           "7|1765-06-14 12:45:00|1765-06-14 12:45:00",
                           "8|0100-06-14 12:45:00.1234567|0100-06-14 12:45:00"}));
    EXPECT_EQ(onlyAccount().inserted, 9);
}

}  // namespace
}  // namespace transfer_tests

namespace transfer_tests {
namespace {

// The Access reader's cursor read on the second thread while the destination writes (a pipe from
// the reader process): the same rows, in the same order, as read in turn.
TEST_F(AccessSourceTest, TheReaderGivesTheSameRowsReadWhileWriting) {
    const QDir fixtures(QStringLiteral(ACCESS_FIXTURES_DIR));
    if (!fixtures.exists(QStringLiteral("testIndexCodesV1997.mdb")))
        SKIP_WITHOUT_ACCESS_FIXTURES("no Access test files in " ACCESS_FIXTURES_DIR);
    dest->exec({"CREATE TABLE Table1 (name TEXT, data TEXT)"});
    dbaccess::ConnectSettings access;
    access.provider = std::string(dbaccess::kJet40Provider);
    access.database = fixtures.filePath(QStringLiteral("testIndexCodesV1997.mdb")).toStdString();
    access.accessMode = true;
    auto source = std::make_unique<FaultySession>(dbaccess::mdb::openSession(access));
    FaultySession* watch = source.get();
    objects.SourceLink().Connection().OpenWith(std::move(source));
    auto destination = std::make_unique<FaultySession>(dbaccess::openSession(sqliteSpec(dest->path())));
    // Every batch waits a moment, as a server would, so the reader's rows come on the other thread.
    destination->onBatch = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    objects.DestLink().Connection().OpenWith(std::move(destination));
    form.list.AddItem(QStringLiteral("Table1"));
    select({0});

    QStringList copies[2];
    for (const transfer::SourceReading way : {transfer::SourceReading::WhileWriting, transfer::SourceReading::InTurn}) {
        reading = way;
        importar();
        const bool inTurn = way == transfer::SourceReading::InTurn;
        copies[inTurn ? 1 : 0] = dest->rows("SELECT name, data FROM Table1 ORDER BY rowid");
        dest->exec({"DELETE FROM Table1"});
        if (!inTurn) {
            EXPECT_GT(watch->fetchesOnAnotherThread(), 0);
        }
    }
    EXPECT_EQ(copies[0].size(), 275);
    EXPECT_EQ(copies[0], copies[1]);
}

}  // namespace
}  // namespace transfer_tests
