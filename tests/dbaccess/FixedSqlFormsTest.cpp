// The program writes a handful of fixed SQL forms (the bare table name, "SELECT * FROM …",
// "SELECT TOP 1 * FROM …", the dated "WHERE FECHA >= {d '…'}" and the bound "WHERE … = ?"). Every
// engine's translator meets the same table of them here, so a change to one engine's dialect that
// breaks a form the transfer relies on shows up beside what the other engines do with it.
#include "dbaccess/mdb/SourceQuery.h"
#include "dbaccess/odbc/OdbcDialect.h"
#include "dbaccess/sqlite/SqliteDialect.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dbaccess::odbc::Backend;
using dbaccess::odbc::Dialect;

struct Form {
    const char* what;
    std::string sql;                                      // as the transfer writes it (names quoted for the engine)
    std::string sqlite, sqlServer, postgres, sqliteOdbc;  // what each translator makes of it
};

TEST(FixedSqlForms, EveryEngineTranslatesEveryFormTheTransferWrites) {
    const Form forms[] = {
        {"bare name", "MV_ASIENTOS", R"(SELECT * FROM "MV_ASIENTOS")", "SELECT * FROM [MV_ASIENTOS]",
         R"(SELECT * FROM "MV_ASIENTOS")", R"(SELECT * FROM "MV_ASIENTOS")"},
        {"bare name with a quote", R"(Tabla "rara")", R"(SELECT * FROM "Tabla ""rara""")",
         R"(SELECT * FROM [Tabla "rara"])", R"(SELECT * FROM "Tabla ""rara""")", R"(SELECT * FROM "Tabla ""rara""")"},
        {"top 1", R"(SELECT TOP 1 * FROM "CLIENTES")", R"(SELECT * FROM "CLIENTES" LIMIT 1)",
         R"(SELECT TOP 1 * FROM "CLIENTES")", R"(SELECT * FROM "CLIENTES" LIMIT 1)",
         R"(SELECT * FROM "CLIENTES" LIMIT 1)"},
        {"dated", R"(SELECT * FROM "V_MV_STOCK" WHERE FECHA >= {d '2003-02-01'})",
         R"(SELECT * FROM "V_MV_STOCK" WHERE FECHA >= '2003-02-01')",
         R"(SELECT * FROM "V_MV_STOCK" WHERE FECHA >= '20030201')",
         R"(SELECT * FROM "V_MV_STOCK" WHERE FECHA >= {d '2003-02-01'})",
         R"(SELECT * FROM "V_MV_STOCK" WHERE FECHA >= {d '2003-02-01'})"},
        {"existing row", R"(SELECT * FROM "MA_CUENTAS" WHERE "CODIGO" = ?)",
         R"(SELECT * FROM "MA_CUENTAS" WHERE "CODIGO" = ?)", R"(SELECT * FROM "MA_CUENTAS" WHERE "CODIGO" = ?)",
         R"(SELECT * FROM "MA_CUENTAS" WHERE "CODIGO" = ?)", R"(SELECT * FROM "MA_CUENTAS" WHERE "CODIGO" = ?)"},
    };
    for (const Form& f : forms) {
        EXPECT_EQ(dbaccess::sqlite::translateSql(f.sql), f.sqlite) << f.what;
        EXPECT_EQ(Dialect(Backend::SqlServer).translateSql(f.sql), f.sqlServer) << f.what;
        EXPECT_EQ(Dialect(Backend::PostgreSql).translateSql(f.sql), f.postgres) << f.what;
        EXPECT_EQ(Dialect(Backend::Sqlite).translateSql(f.sql), f.sqliteOdbc) << f.what;
    }
}

// The Access engine reads the same forms (with its own bracket quoting) into a query of its own.
TEST(FixedSqlForms, TheAccessEngineReadsEveryFormTheTransferWrites) {
    using dbaccess::Value;
    const std::string source = "prueba.mdb";
    auto parse = [&](const std::string& text, std::vector<Value> params = {}) {
        return dbaccess::mdb::parseSourceQuery(dbaccess::mdb::translateSourceText(text), params, source);
    };
    EXPECT_EQ(parse("MV_ASIENTOS").table, "MV_ASIENTOS");
    EXPECT_FALSE(parse("MV_ASIENTOS").where);

    const auto top = parse("SELECT TOP 1 * FROM [CLIENTES]");
    EXPECT_EQ(top.table, "CLIENTES");
    EXPECT_EQ(top.top, 1u);

    const auto dated = parse("SELECT * FROM [V_MV_STOCK] WHERE FECHA >= {d '2003-02-01'}");
    EXPECT_EQ(dated.table, "V_MV_STOCK");
    ASSERT_TRUE(dated.where);
    EXPECT_EQ(dated.where->column, "FECHA");
    EXPECT_EQ(dated.where->op, dbaccess::mdb::CompareOp::GreaterOrEqual);
    EXPECT_EQ(dated.where->literal.type(), dbaccess::ValueType::DateTime);

    const auto existing = parse("SELECT * FROM [MA_CUENTAS] WHERE [CODIGO] = ?", {Value::text("A1")});
    ASSERT_TRUE(existing.where);
    EXPECT_EQ(existing.where->column, "CODIGO");
    EXPECT_EQ(existing.where->literal, Value::text("A1"));
}

}  // namespace
