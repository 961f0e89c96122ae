#include "transfer/DestinationFields.h"

#include "connect/CatalogLookups.h"
#include "transfer/FieldRules.h"

namespace transfer {

const QString& DestinationFields::sourceName(dbaccess::Recordset& sourceRows, std::int16_t position) {
    dbaccess::Field& source = sourceRows.fields().Item(position);
    if (static_cast<std::size_t>(position) >= entries_.size()) entries_.resize(static_cast<std::size_t>(position) + 1);
    Entry& e = entry(position);
    if (!e.name) {
        e.name = QString::fromStdString(source.Name());
        e.zeroWhenNull = fieldRules::zeroWhenNull(*e.name);
    }
    return *e.name;
}

std::optional<DestinationFields::Layout> DestinationFields::layoutOf(dbaccess::Recordset& destRows) {
    try {
        Layout layout;
        dbaccess::Fields& fields = destRows.fields();
        for (std::int16_t i = 0; i < fields.Count(); ++i) {
            dbaccess::Field& f = fields.Item(i);
            layout.names.push_back(f.Name());
            layout.autoIncrement.push_back(f.properties().Item(fieldRules::kAutoIncrementProperty).value());
        }
        return layout;
    } catch (const dbaccess::Error&) {
        return std::nullopt;  // not known: a reopened DestRows is then learned afresh
    }
}

void DestinationFields::reopened(dbaccess::Recordset& destRows) {
    if (!layout_ || layoutOf(destRows) != layout_) forget();
}

bool DestinationFields::exists(dbaccess::Recordset& destRows, std::int16_t position) {
    Entry& e = entry(position);
    noteLayout(destRows);
    if (!e.exists) e.exists = connecting::ExisteCampo(destRows, *e.name);
    return *e.exists;
}

const dbaccess::Value& DestinationFields::autoIncrement(dbaccess::Recordset& destRows, std::int16_t position) {
    Entry& e = entry(position);
    if (!e.autoIncrement)
        e.autoIncrement = field(destRows, position).properties().Item(fieldRules::kAutoIncrementProperty).value();
    return *e.autoIncrement;
}

DestinationFields::Known DestinationFields::known(std::int16_t position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= entries_.size()) return {};
    const Entry& e = entries_[static_cast<std::size_t>(position)];
    if (!e.name) return {};
    return {e.exists, e.autoIncrement, e.position, e.zeroWhenNull};
}

dbaccess::Field& DestinationFields::field(dbaccess::Recordset& destRows, std::int16_t position) {
    dbaccess::Fields& fields = destRows.fields();
    Entry& e = entry(position);
    if (e.position >= 0) return fields.Item(static_cast<std::int16_t>(e.position));
    dbaccess::Field& found = fields.Item(e.name->toStdString());
    for (std::int16_t i = 0; i < fields.Count(); ++i) {
        if (&fields.Item(i) == &found) {
            e.position = i;
            break;
        }
    }
    return found;
}

}  // namespace transfer
