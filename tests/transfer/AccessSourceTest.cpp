// An Access file as the source of "Importar": the columns its reader leaves out (an attachment
// field, a column of a type the reader does not know) are named in the table's account, and the
// other columns are copied.
#include "TransferFixture.h"

#include "dbaccess/mdb/MdbEngine.h"

namespace transfer_tests {
namespace {

TEST_F(TransferTest, ColumnsTheAccessReaderLeavesOutAreNamedInTheAccount) {
    const QDir fixtures(QStringLiteral(ACCESS_FIXTURES_DIR));
    if (!fixtures.exists("ace/attachments.accdb")) GTEST_SKIP() << "the Access test files are not in " ACCESS_FIXTURES_DIR;
    dbaccess::ConnectSettings access;
    access.provider = std::string(dbaccess::kJet40Provider);
    access.database = fixtures.filePath(QStringLiteral("ace/attachments.accdb")).toStdString();
    access.accessMode = true;
    objects.SourceLink().Connection().OpenWith(dbaccess::mdb::openSession(access));
    dest->exec({"CREATE TABLE Table1 (ID INTEGER, Comment TEXT, Attachments TEXT)"});
    objects.DestLink().Connection().OpenWith(dbaccess::openSession(sqliteSpec(dest->path())));
    form.list.AddItem(QStringLiteral("Table1"));
    select({0});
    importar();

    EXPECT_EQ(dest->rows("SELECT ID, Comment, Attachments FROM Table1 ORDER BY ID"),
              (QStringList{"1|0 Attachments|NULL", "2|1 Attachment|NULL", "3|3 Attachments|NULL"}));
    const Account a = onlyAccount();
    EXPECT_EQ(a.inserted, 3);
    EXPECT_TRUE(a.text.contains(QStringLiteral(
        "Campo omitido: Attachments (campo multivalor, de datos adjuntos o de historial de versiones: no se copia)")))
        << a.text.toStdString();
}

}  // namespace
}  // namespace transfer_tests
