#include "transfer/SqlNames.h"

#include "dbaccess/Connection.h"
#include "dbaccess/Value.h"

#include <memory>
#include <string>

namespace transfer {

QString quotedFor(support::DataLink& link, const QString& name) {
    return QString::fromStdString(link.Connection().session().quoteIdentifier(name.toStdString()));
}

QString sourceTableText(support::DataLink& sourceLink, const QString& name) {
    bool plain = !name.isEmpty();
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) plain = false;
    return plain ? name : QStringLiteral("SELECT * FROM ") + quotedFor(sourceLink, name);
}

QString destinationTableSpelling(support::DataLink& destLink, const QString& table) {
    const std::string wanted = table.toStdString();
    // Only the rows that may carry the name, in the whole catalogue's order: the first of them that
    // equals it is the whole catalogue's first.
    const std::unique_ptr<dbaccess::Recordset> catalogue =
        destLink.Connection().OpenSchemaForName(dbaccess::adSchemaTables, wanted);
    while (!catalogue->BOF() && !catalogue->EOF()) {
        const dbaccess::Value& name = catalogue->fields().Item(std::string("TABLE_NAME")).value();
        if (!name.isNull() && dbaccess::equalsNoCase(name.toText(), wanted))
            return QString::fromStdString(name.toText());
        catalogue->MoveNext();
    }
    return table;
}

QString fieldSpelling(dbaccess::Recordset& rows, const QString& name) {
    const std::string wanted = name.toStdString();
    dbaccess::Fields& fields = rows.fields();
    for (std::int16_t i = 0; i < fields.Count(); ++i)
        if (dbaccess::equalsNoCase(fields.Item(i).Name(), wanted)) return QString::fromStdString(fields.Item(i).Name());
    return name;
}

}  // namespace transfer
