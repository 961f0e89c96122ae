// The parameters a batch's duplicate lookup sends with its text: each row's key values in the
// key's order, row after row, matching the markers of Dialect::duplicateLookupSql one for one; and
// the batches that are not looked up at all.
#include "dbaccess/odbc/DuplicateLookupPlan.h"
#include "dbaccess/odbc/OdbcDialect.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dbaccess::odbc {
namespace {

TEST(DuplicateLookupPlan, SendsEachRowsKeyInTheKeysOrder) {
    // The batch's columns in the source's order; the key (CUENTA, LINEA) in the table's order.
    const std::vector<std::string> columns = {"NOMBRE", "linea", "Cuenta", "IMPORTE"};
    const auto plan = DuplicateLookupPlan::of(columns, {"CUENTA", "LINEA"}, ColumnSet{"NOMBRE"});
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->keyAt, (std::vector<std::size_t>{2, 1}));

    std::vector<Value> cells;
    for (int r = 0; r < 3; ++r) {
        cells.push_back(Value::text("nombre " + std::to_string(r)));
        cells.push_back(Value::integer(10 + r));
        cells.push_back(Value::text("C" + std::to_string(r)));
        cells.push_back(Value::integer(100 * r));
    }
    RowBatch batch;
    batch.columns = columns.size();
    for (const Value& v : cells) batch.cells.push_back(&v);
    std::vector<Value> sent = {Value::text("stale")};
    plan->keyValues(batch, sent);
    const std::vector<Value> expected = {Value::text("C0"),  Value::integer(10), Value::text("C1"),
                                         Value::integer(11), Value::text("C2"),  Value::integer(12)};
    EXPECT_EQ(sent, expected);

    const Dialect ss(Backend::SqlServer);
    const std::string sql = ss.duplicateLookupSql("[MOVS]", {"[CUENTA]", "[LINEA]"}, batch.rows());
    EXPECT_EQ(static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?')), sent.size());
}

TEST(DuplicateLookupPlan, IsNotMadeForABatchThatLeavesOutAKeyOrARequiredColumn) {
    const std::vector<std::string> columns = {"ID", "NOMBRE"};
    EXPECT_FALSE(DuplicateLookupPlan::of(columns, {}, {}).has_value()) << "no primary key";
    EXPECT_FALSE(DuplicateLookupPlan::of(columns, {"ID", "LINEA"}, {}).has_value()) << "a key column left out";
    EXPECT_FALSE(DuplicateLookupPlan::of(columns, {"ID"}, ColumnSet{"CODIGO"}).has_value())
        << "a column that takes no null and has no default left out";
    EXPECT_TRUE(DuplicateLookupPlan::of(columns, {"id"}, ColumnSet{"nombre"}).has_value());
}

}  // namespace
}  // namespace dbaccess::odbc
