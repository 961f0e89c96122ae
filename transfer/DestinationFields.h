// What the field copy needs to know about the destination recordset for a source field: does the
// destination have a field of that name, is it an auto-increment field, and where is it. The
// answers do not change while the destination recordset stays open, so each is learned once per
// opened DestRows instead of once per field of every row. Only answers are remembered: a lookup
// that fails is tried again the next time, so failures reach the recovery exactly as often as
// without the memory.
#pragma once

#include "dbaccess/Recordset.h"
#include "dbaccess/Value.h"

#include <QHash>
#include <QString>

#include <optional>

namespace transfer {

class DestinationFields {
public:
    // DestRows was opened (again): everything learned is forgotten.
    void forget() { entries_.clear(); }

    // ExisteCampo(DestRows, name).
    bool exists(dbaccess::Recordset& destRows, const QString& name);
    // The value of the destination field's "isautoincrement" property.
    dbaccess::Value autoIncrement(dbaccess::Recordset& destRows, const QString& name);
    // The destination field of that name (by name, without regard to case).
    dbaccess::Field& field(dbaccess::Recordset& destRows, const QString& name);

    // What has been learned about a field so far, without asking the destination anything.
    struct Known {
        std::optional<bool> exists;
        std::optional<dbaccess::Value> autoIncrement;
        int position = -1;
    };
    Known known(const QString& name) const;

private:
    struct Entry {
        std::optional<bool> exists;
        std::optional<dbaccess::Value> autoIncrement;
        int position = -1;
    };
    QHash<QString, Entry> entries_;
};

}  // namespace transfer
