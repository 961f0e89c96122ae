#include "transfer/BatchPlan.h"

#include "transfer/FieldRules.h"

#include <algorithm>

namespace transfer {

std::optional<BatchPlan> BatchPlan::fromKnownAnswers(const DestinationFields& destFields,
                                                     dbaccess::Recordset& sourceRows) {
    BatchPlan plan;
    dbaccess::Fields& fields = sourceRows.fields();
    const std::int16_t count = fields.Count();
    for (std::int16_t i = 0; i < count; ++i) {
        const DestinationFields::Known known = destFields.known(i);
        if (!known.exists) return std::nullopt;
        if (!*known.exists) continue;
        if (!known.autoIncrement) return std::nullopt;
        if (!fieldRules::writesField(*known.autoIncrement)) continue;
        if (known.position < 0) return std::nullopt;
        const Cell cell{i, known.zeroWhenNull};
        // Two source fields of one destination name: the later one's value is the one saved.
        const auto at = std::find(plan.positions_.begin(), plan.positions_.end(), known.position);
        if (at != plan.positions_.end()) {
            plan.cells_[static_cast<std::size_t>(at - plan.positions_.begin())] = cell;
        } else {
            plan.positions_.push_back(static_cast<std::int16_t>(known.position));
            plan.cells_.push_back(cell);
        }
    }
    return plan;
}

void BatchPlan::fill(dbaccess::Recordset& sourceRows, std::size_t rows, dbaccess::RowBatch& batch) const {
    batch.columns = cells_.size();
    batch.cells.clear();
    batch.cells.reserve(rows * cells_.size());
    for (std::size_t r = 0; r < rows; ++r) {
        const std::vector<dbaccess::Value>& row = sourceRows.HeldRow(r);
        for (const Cell& c : cells_) {
            const dbaccess::Value& v = row[static_cast<std::size_t>(c.source)];
            batch.cells.push_back(c.zeroWhenNull && v.isNull() ? &fieldRules::zero() : &v);
        }
    }
}

}  // namespace transfer
