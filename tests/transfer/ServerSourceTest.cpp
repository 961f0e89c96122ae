// A server source reached through ODBC (here SQLite's own ODBC driver, so no server is needed):
// the list entry is handed over as the bare table name and the session quotes it for its own SQL.
// A name quoted twice is a table that does not exist, and nothing would be copied.
#include "TransferFixture.h"
#include "tests/common/Prerequisites.h"

#include <QFile>

namespace transfer_tests {
namespace {

constexpr const char* kSqliteOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

TEST_F(TransferTest, AServerSourceOpensEveryTableByItsBareName) {
    if (!QFile::exists(QString::fromLatin1(kSqliteOdbcDriver)))
        SKIP_WITHOUT_PREREQUISITE("SQLite's ODBC driver is not installed at " << kSqliteOdbcDriver);
    source->exec({"CREATE TABLE CLIENTES (ID INTEGER, NOMBRE TEXT)",
                  "CREATE TABLE MV_ASIENTOS (ID INTEGER, FECHA TEXT)",
                  "INSERT INTO CLIENTES VALUES (1, 'Ana'), (2, 'Luis')",
                  "INSERT INTO MV_ASIENTOS VALUES (1, '2003-01-31'), (2, '2003-02-01')"});
    dest->exec(
        {"CREATE TABLE CLIENTES (ID INTEGER, NOMBRE TEXT)", "CREATE TABLE MV_ASIENTOS (ID INTEGER, FECHA TEXT)"});

    dbaccess::ConnectSettings server;
    server.provider = std::string(dbaccess::kSqlProvider);
    server.server = std::string("Driver=") + kSqliteOdbcDriver;
    server.database = source->path().toStdString();
    objects.SourceLink().Connection().Open(server);
    objects.DestLink().Connection().Open(sqliteSpec(dest->path()));
    form.list.AddItem("CLIENTES");
    form.list.AddItem("MV_ASIENTOS");
    select({0, 1});
    form.fields.set("FechaDesde", "01/02/2003");
    importar();

    EXPECT_TRUE(errorDialogs().empty());
    EXPECT_EQ(dest->rows("SELECT NOMBRE FROM CLIENTES ORDER BY ID"), (QStringList{"Ana", "Luis"}));
    EXPECT_EQ(dest->rows("SELECT ID FROM MV_ASIENTOS"), QStringList{"2"});
}

}  // namespace
}  // namespace transfer_tests
