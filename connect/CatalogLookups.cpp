#include "connect/CatalogLookups.h"

#include "support/SpaceTrim.h"
#include "dbaccess/Connection.h"
#include "dbaccess/Error.h"
#include "dbaccess/Value.h"

#include <limits>
#include <memory>
#include <string>

namespace connecting {

bool ExisteTabla(support::DataLink& destLink, const QString& Tabla) {
    // Every catalogue entry counts, whatever its type: a view or a system table of that name
    // answers true just as a table does. Names are bare, so an owner-qualified name never matches.
    // The catalogue is asked only for the rows that may carry the name, and every row it gives is
    // still compared here, so the answer is the one the whole catalogue would give.
    const std::string wanted = Tabla.toStdString();
    const std::unique_ptr<dbaccess::Recordset> catalogue =
        destLink.Connection().OpenSchemaForName(dbaccess::adSchemaTables, wanted);
    if (catalogue->BOF()) return false;
    while (!catalogue->EOF()) {
        const dbaccess::Value& name = catalogue->fields().Item(std::string("Table_Name")).value();
        if (!name.isNull() && dbaccess::equalsNoCase(name.toText(), wanted)) return true;
        catalogue->MoveNext();
    }
    return false;
}

bool ExisteCampo(dbaccess::Recordset& Lrcs, const QString& Campo) {
    // The last index is a 16-bit number; a count it cannot hold is an overflow for the caller.
    // (Fields::Count is itself 16-bit, so the layer fails first for such a recordset.)
    const long lastIndex = static_cast<long>(Lrcs.fields().Count()) - 1;
    if (lastIndex > std::numeric_limits<std::int16_t>::max() || lastIndex < std::numeric_limits<std::int16_t>::min())
        throw dbaccess::Error(dbaccess::errc::Overflow, "Desbordamiento", "ExisteCampo");
    const std::string wanted = Campo.toStdString();
    const std::string_view wantedTrimmed = support::trimSpaces(wanted);
    for (long i = 0; i <= lastIndex; ++i) {
        const std::string& name = Lrcs.fields().Item(static_cast<std::int16_t>(i)).Name();
        if (dbaccess::equalsNoCase(support::trimSpaces(name), wantedTrimmed)) return true;
    }
    return false;
}

}  // namespace connecting
