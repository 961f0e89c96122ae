#include "dbaccess/odbc/DuplicateLookupPlan.h"

namespace dbaccess::odbc {

std::optional<std::size_t> placeOfColumn(const std::string& name, const std::vector<std::string>& columns) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return i;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (equalsNoCase(columns[i], name)) return i;
    return std::nullopt;
}

std::optional<DuplicateLookupPlan> DuplicateLookupPlan::of(const std::vector<std::string>& columns,
                                                           const std::vector<std::string>& keys,
                                                           const ColumnSet& requiredWithoutDefault) {
    if (keys.empty()) return std::nullopt;
    DuplicateLookupPlan plan;
    for (const std::string& k : keys) {
        const auto at = placeOfColumn(k, columns);
        if (!at) return std::nullopt;
        plan.keyAt.push_back(*at);
    }
    for (const std::string& required : requiredWithoutDefault)
        if (!placeOfColumn(required, columns)) return std::nullopt;
    return plan;
}

void DuplicateLookupPlan::keyValues(const RowBatch& batch, std::vector<Value>& out) const {
    out.clear();
    out.reserve(batch.rows() * keyAt.size());
    for (std::size_t r = 0; r < batch.rows(); ++r)
        for (std::size_t at : keyAt) out.push_back(batch.at(r, at));
}

}  // namespace dbaccess::odbc
