#include "transfer/DestinationFields.h"

#include "connect/CatalogLookups.h"
#include "transfer/FieldRules.h"

namespace transfer {

bool DestinationFields::exists(dbaccess::Recordset& destRows, const QString& name) {
    Entry& e = entries_[name];
    if (!e.exists) e.exists = connecting::ExisteCampo(destRows, name);
    return *e.exists;
}

dbaccess::Value DestinationFields::autoIncrement(dbaccess::Recordset& destRows, const QString& name) {
    Entry& e = entries_[name];
    if (!e.autoIncrement)
        e.autoIncrement = field(destRows, name).properties().Item(fieldRules::kAutoIncrementProperty).value();
    return *e.autoIncrement;
}

DestinationFields::Known DestinationFields::known(const QString& name) const {
    const auto it = entries_.constFind(name);
    if (it == entries_.constEnd()) return {};
    return {it->exists, it->autoIncrement, it->position};
}

dbaccess::Field& DestinationFields::field(dbaccess::Recordset& destRows, const QString& name) {
    dbaccess::Fields& fields = destRows.fields();
    Entry& e = entries_[name];
    if (e.position >= 0) return fields.Item(static_cast<std::int16_t>(e.position));
    dbaccess::Field& found = fields.Item(name.toStdString());
    for (std::int16_t i = 0; i < fields.Count(); ++i) {
        if (&fields.Item(i) == &found) {
            e.position = i;
            break;
        }
    }
    return found;
}

}  // namespace transfer
