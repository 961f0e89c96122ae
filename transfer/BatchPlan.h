// Where each source field goes in a batched copy. The row-by-row copy asks, for every field of
// every row, whether the destination has it, whether it is auto-increment and where it is; once a
// row has gone through that walk without a failure, every answer is known and does not change
// while DestRows stays open. The plan is built from those answers only — it never asks the
// destination anything, so it can never fail where the row-by-row copy would not — and says, for
// each destination field a row sets, which source field fills it and whether a null there becomes
// 0 (the "CABIMPORTE" rule). Fields the destination lacks and auto-increment fields are not in it,
// exactly as the row-by-row copy passes them over.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/Recordset.h"
#include "transfer/DestinationFields.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace transfer {

class BatchPlan {
public:
    struct Cell {
        std::int16_t source;  // the source field's position
        bool zeroWhenNull;    // the destination field gets 0 for a null source value
    };

    // The plan for `sourceRows`' fields as `destFields` knows them; nullopt when some answer is
    // not known yet (the row-by-row copy has not asked it without failing).
    static std::optional<BatchPlan> fromKnownAnswers(const DestinationFields& destFields,
                                                     dbaccess::Recordset& sourceRows);

    // The destination field positions a row sets, in the order of the cells.
    const std::vector<std::int16_t>& positions() const { return positions_; }
    const std::vector<Cell>& cells() const { return cells_; }

    // Fills `batch` with `rows` held source rows (HeldRow 0 to rows − 1), one cell per position.
    void fill(dbaccess::Recordset& sourceRows, std::size_t rows, dbaccess::RowBatch& batch) const;

private:
    std::vector<std::int16_t> positions_;
    std::vector<Cell> cells_;
};

}  // namespace transfer
