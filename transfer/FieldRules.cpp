#include "transfer/FieldRules.h"

namespace transfer::fieldRules {

namespace {
bool isOneOf(const QString& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}
}  // namespace

bool writesField(const dbaccess::Value& autoIncrement) {
    if (autoIncrement.type() == dbaccess::ValueType::Boolean) return !autoIncrement.asBoolean();
    if (autoIncrement.type() == dbaccess::ValueType::Integer) return autoIncrement.asInteger() == 0;
    return false;
}

bool zeroWhenNull(const QString& field) { return isOneOf(field, {"CABIMPORTE"}); }

const dbaccess::Value& zero() {
    static const dbaccess::Value value = dbaccess::Value::integer(0);
    return value;
}

bool isDatedTable(const QString& table) { return isOneOf(table, {"V_MV_STOCK", "V_MV_CPTE", "MV_ASIENTOS"}); }

bool updatesExistingRow(const QString& table) { return isOneOf(table, {"MA_CUENTAS", "MA_CUENTASADIC"}); }

}  // namespace transfer::fieldRules
