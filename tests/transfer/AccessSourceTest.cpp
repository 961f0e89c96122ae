// An Access file as the source of "Importar": the columns its reader leaves out (an attachment
// field, a column of a type the reader does not know) are named in the table's account, the other
// columns are copied, and the progress bar gets the table's row count as its total.
#include "TransferFixture.h"
#include "dbaccess/ReadingThread.h"

#include "dbaccess/mdb/MdbEngine.h"
#include "tests/common/Prerequisites.h"

#include <QFile>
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

// Several tables of one Access file in a row: before "Finalizado" commits a table, the source is
// told the next one, and the Access reader opens it meanwhile. What the operator meets must not
// move: a table that fails to open fails at its own open, after the table before it is finished
// and reported, with the words a run over that table alone gives.
class AccessReadAheadTest : public TransferTest {
protected:
    void connectFile(const std::string& path, const QStringList& tables) {
        dbaccess::ConnectSettings access;
        access.provider = std::string(dbaccess::kJet40Provider);
        access.database = path;
        access.accessMode = true;
        objects.SourceLink().Connection().OpenWith(dbaccess::mdb::openSession(access));
        objects.DestLink().Connection().OpenWith(dbaccess::openSession(sqliteSpec(dest->path())));
        for (const QString& t : tables) form.list.AddItem(t);
    }
    static std::string fixture(const char* file) { return std::string(ACCESS_FIXTURES_DIR) + "/" + file; }
    static bool fixturesThere() { return QFile::exists(QString::fromStdString(fixture("testIndexCodesV1997.mdb"))); }
    // Where in everything shown the first entry of `kind` (with `text`, when given) is; -1 if none.
    int placeOf(Shown::Kind kind, const QString& text = {}) const {
        const auto& all = dialogs.shown();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].kind == kind && (text.isNull() || all[i].text == text || all[i].line1 == text))
                return static_cast<int>(i);
        return -1;
    }
};

TEST_F(AccessReadAheadTest, ATableThatFailsToOpenFailsAtItsOwnOpenWithTheWordsOfARunOverItAlone) {
    if (!fixturesThere()) SKIP_WITHOUT_ACCESS_FIXTURES("no Access test files in " ACCESS_FIXTURES_DIR);
    dest->exec({"CREATE TABLE Table6 (name TEXT, data TEXT)", "CREATE TABLE Table11 (id INTEGER, data TEXT)"});
    connectFile(fixture("malformed/jet3_null_usage_map.mdb"), {"Table6", "Table11"});
    select({0, 1});
    dialogs.queueAnswer(support::mb::Abort);
    importar();

    ASSERT_EQ(accounts().size(), 1u);
    EXPECT_EQ(accounts()[0].inserted, 23);
    ASSERT_EQ(errorDialogs().size(), 1u);
    const support::ErrorReport met = errorDialogs()[0].error;
    EXPECT_TRUE(met.description.contains(QStringLiteral("la tabla 'Table11' no tiene un mapa de páginas válido")))
        << met.description.toStdString();
    // Table6 is finished and reported first; the failure comes once Table11 is being opened.
    const int finished = placeOf(Shown::Kind::MessageBox, QStringLiteral("Finalizado"));
    const int opening = placeOf(Shown::Kind::ProgressUpdate, QStringLiteral("Table11"));
    const int failed = placeOf(Shown::Kind::ErrorDialog);
    EXPECT_LT(finished, opening);
    EXPECT_LT(opening, failed);

    // The same table alone, in a run of its own: the same failure, word for word.
    form.list.selected = {false, true};
    dialogs.queueAnswer(support::mb::Abort);
    importar();
    ASSERT_EQ(errorDialogs().size(), 2u);
    const support::ErrorReport alone = errorDialogs()[1].error;
    EXPECT_EQ(alone.number, met.number);
    EXPECT_EQ(alone.description, met.description);
    EXPECT_EQ(alone.source, met.source);
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);
}

// A run that ends before it reaches the table it had asked ahead for (that table is missing at the
// destination) leaves nothing of it behind: the next run reads the file as it is then. Here the
// file is overwritten in place between the runs by a damaged copy of itself, whose Table11 no
// longer opens; an answer kept from the first run would copy the old rows instead.
TEST_F(AccessReadAheadTest, ARunThatStopsShortOfTheTableAskedAheadLeavesNoAnswerForTheNextRun) {
    if (!fixturesThere()) SKIP_WITHOUT_ACCESS_FIXTURES("no Access test files in " ACCESS_FIXTURES_DIR);
    const QString file = dir.filePath(QStringLiteral("origen.mdb"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(fixture("testIndexCodesV1997.mdb")), file));
    dest->exec({"CREATE TABLE Table6 (name TEXT, data TEXT)"});
    connectFile(file.toStdString(), {"Table6", "Table11"});
    select({0, 1});
    importar();
    ASSERT_EQ(accounts().size(), 1u);
    EXPECT_EQ(accounts()[0].inserted, 23);
    ASSERT_EQ(messages().size(), 2u);  // "Finalizado", then Table11 missing at the destination

    {
        QFile damaged(QString::fromStdString(fixture("malformed/jet3_null_usage_map.mdb")));
        QFile target(file);
        ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
        ASSERT_TRUE(target.open(QIODevice::ReadWrite));  // the same file, written over in place
        ASSERT_EQ(target.write(damaged.readAll()), damaged.size());
    }
    dest->exec({"CREATE TABLE Table11 (id INTEGER, data TEXT)"});
    form.list.selected = {false, true};
    dialogs.queueAnswer(support::mb::Abort);
    importar();
    EXPECT_EQ(dest->rows("SELECT count(*) FROM Table11"), QStringList{"0"});
    ASSERT_EQ(errorDialogs().size(), 1u);
    EXPECT_TRUE(errorDialogs()[0].error.description.contains(QStringLiteral("no tiene un mapa de páginas válido")))
        << errorDialogs()[0].error.description.toStdString();
}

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
    // Every batch waits, as behind a slow server, until the reading lent for it is over, so the
    // reader's rows come on the other thread however the machine runs.
    destination->onBatch = [] { dbaccess::ReadingThread::waitForReadings(); };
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
