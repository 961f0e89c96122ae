// What the field copy needs to know about the destination recordset for each source field: does
// the destination have a field of that name, is it an auto-increment field, where is it, and is the
// source field one whose null is written as 0. The answers do not change while the two recordsets
// stay open, so each is learned once, kept by the source field's position, and read back for every
// later row without looking at a name again: the field copy of a row is a walk over a vector.
// Only answers are remembered: a lookup that fails is tried again the next time, so failures reach
// the recovery exactly as often as without the memory.
//
// The memory belongs to one pair of opened recordsets: `forget` is called whenever DestRows is
// opened (again), which happens after SourceRows is opened for a table.
#pragma once

#include "dbaccess/Recordset.h"
#include "dbaccess/Value.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace transfer {

class DestinationFields {
public:
    // DestRows was opened (again): everything learned is forgotten.
    void forget() {
        entries_.clear();
        layout_.reset();
        layoutNoted_ = false;
    }
    // DestRows was opened again on other rows of the same table (MA_CUENTAS, MA_CUENTASADIC): what
    // was learned stays when it has the same fields, in the same order, with the same
    // "isautoincrement" values, since every answer depends on nothing else; otherwise it is
    // forgotten.
    void reopened(dbaccess::Recordset& destRows);

    // The name of the source field at `position` (asked of SourceRows at every call, so a failing
    // recordset fails here as it would when read; the name itself is converted once).
    const QString& sourceName(dbaccess::Recordset& sourceRows, std::int16_t position);
    // ExisteCampo(DestRows, name of the source field at `position`); the name must be learned.
    bool exists(dbaccess::Recordset& destRows, std::int16_t position);
    // The value of the "isautoincrement" property of the destination field of that name.
    const dbaccess::Value& autoIncrement(dbaccess::Recordset& destRows, std::int16_t position);
    // The destination field of that name (by name, without regard to case).
    dbaccess::Field& field(dbaccess::Recordset& destRows, std::int16_t position);
    // Whether a null value of the source field at `position` is written as 0.
    bool zeroWhenNull(std::int16_t position) const { return entries_[static_cast<std::size_t>(position)].zeroWhenNull; }

    // What has been learned about the source field at `position` so far, without asking anything.
    struct Known {
        std::optional<bool> exists;
        std::optional<dbaccess::Value> autoIncrement;
        int position = -1;  // the destination field's position
        bool zeroWhenNull = false;
    };
    Known known(std::int16_t position) const;

private:
    struct Entry {
        std::optional<QString> name;
        bool zeroWhenNull = false;
        std::optional<bool> exists;
        std::optional<dbaccess::Value> autoIncrement;
        int position = -1;
    };
    Entry& entry(std::int16_t position) { return entries_[static_cast<std::size_t>(position)]; }
    // DestRows' field names and "isautoincrement" values, taken when the first answer is learned.
    struct Layout {
        std::vector<std::string> names;
        std::vector<dbaccess::Value> autoIncrement;
        bool operator==(const Layout&) const = default;
    };
    static std::optional<Layout> layoutOf(dbaccess::Recordset& destRows);
    void noteLayout(dbaccess::Recordset& destRows) {
        if (layoutNoted_) return;
        layoutNoted_ = true;
        layout_ = layoutOf(destRows);
    }
    std::vector<Entry> entries_;
    std::optional<Layout> layout_;
    bool layoutNoted_ = false;
};

}  // namespace transfer
