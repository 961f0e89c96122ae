// What a batch's duplicate lookup (DuplicateLookup.cpp) sends besides its text: where the batch
// holds each key column, and the lookup's parameters, row after row, each row's key values in the
// key's own order (which need not be the batch's column order). A batch that leaves out a key
// column has nothing to be looked up by; one that leaves out a column that takes no null and has no
// default has every row refused before its key is met. Neither is looked up.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/odbc/ServerMadeColumns.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace dbaccess::odbc {

struct DuplicateLookupPlan {
    std::vector<std::size_t> keyAt;  // the place of each key column among the batch's columns, in key order

    // Names are matched as spelled, else without regard to case. nullopt: not to be looked up.
    static std::optional<DuplicateLookupPlan> of(const std::vector<std::string>& columns,
                                                 const std::vector<std::string>& keys,
                                                 const ColumnSet& requiredWithoutDefault);
    // The lookup's parameters for `batch`, written over `out`.
    void keyValues(const RowBatch& batch, std::vector<Value>& out) const;
};

// The place of `name` among `columns`: as spelled, else without regard to case; nullopt if absent.
std::optional<std::size_t> placeOfColumn(const std::string& name, const std::vector<std::string>& columns);

}  // namespace dbaccess::odbc
