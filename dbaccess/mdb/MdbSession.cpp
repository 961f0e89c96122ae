#include "dbaccess/mdb/MdbSession.h"

#include "dbaccess/mdb/AccessErrors.h"
#include "dbaccess/mdb/ObjectCatalogue.h"
#include "dbaccess/mdb/SourceQuery.h"
#include "dbaccess/mdb/WorkerCursor.h"
#include "dbaccess/sql/Quoting.h"

namespace dbaccess::mdb {

MdbSession::MdbSession(std::string file, std::string provider, FileHeader header, WorkerOptions options,
                       UniqueFd readable)
    : file_(std::move(file)),
      provider_(std::move(provider)),
      header_(std::move(header)),
      readers_(std::make_shared<WorkerPool>(std::move(options), file_, provider_, std::move(readable))),
      readAhead_(readers_) {
    registerOpenSession(this);
}

MdbSession::~MdbSession() {
    readAhead_.drop();
    readers_->close();
    unregisterOpenSession(this);
}

std::unique_ptr<Cursor> MdbSession::tables() {
    readAhead_.drop();  // its reader holds an answer this request must not read
    WorkerCursor objects(readers_, wire::RequestKind::Objects, "", "listar sus tablas", "MSysObjects");
    std::vector<CatalogueEntry> entries;
    std::vector<Value> row;
    while (objects.next(row)) {
        if (row.size() != 3 || row[0].type() != ValueType::Text || row[1].type() != ValueType::Integer ||
            row[2].type() != ValueType::Integer)
            continue;
        if (auto type = catalogueType(static_cast<long>(row[1].asInteger()), static_cast<long>(row[2].asInteger())))
            entries.push_back({row[0].asText(), *type});
    }
    return catalogueCursor(std::move(entries));
}

std::unique_ptr<Cursor> MdbSession::query(const std::string& sql, const std::vector<Value>& params) {
    SourceQuery q = parseSourceQuery(sql, params, provider_);
    std::unique_ptr<WorkerCursor> rows = readAhead_.open(q.table);
    rows->narrow(std::move(q.where), sql, q.top);
    return rows;
}

std::optional<long long> MdbSession::countRows(const std::string& translatedSql) {
    // Only for the progress bar: whatever goes wrong (a text that is not a plain read, a table the
    // reader cannot open, a reader that dies) leaves the bar without a total. The count comes with
    // the table's rows, so the read is opened here and kept, with any failure it met, for the
    // query that follows, which meets the failure where a failed open is met.
    try {
        const SourceQuery q = parseSourceQuery(translatedSql, {}, provider_);
        if (q.where) return std::nullopt;
        std::optional<long long> rows = readAhead_.recordedRows(q.table);
        if (!rows || *rows < 0) return std::nullopt;
        if (q.top && static_cast<unsigned long long>(*rows) > *q.top) rows = static_cast<long long>(*q.top);
        return rows;
    } catch (...) {
        return std::nullopt;
    }
}

std::string MdbSession::quoteIdentifier(std::string_view name) const {
    return sql::quoteName(name, sql::QuoteStyle::Brackets);
}

std::string MdbSession::translateSql(const std::string& sql) const { return translateSourceText(sql); }

std::vector<std::string> MdbSession::primaryKey(const std::string& table) {
    readAhead_.drop();
    WorkerCursor keys(readers_, wire::RequestKind::Keys, table, "leer la clave principal de la tabla '" + table + "'",
                      table);
    std::vector<std::string> out;
    std::vector<Value> row;
    while (keys.next(row))
        if (row.size() == 1 && row[0].type() == ValueType::Text) out.push_back(row[0].asText());
    return out;
}

void MdbSession::refuseWrite(const std::string& table) const {
    throw accessError(jet::ReadOnly, "HY000",
                      "No se puede actualizar '" + table + "': el archivo de Access " + quotedFile(file_) +
                          " está abierto solo para lectura; solo puede ser origen.",
                      provider_);
}

void MdbSession::insertRow(const std::string& table, const std::vector<std::string>&, const std::vector<Value>&) {
    refuseWrite(table);
}

long MdbSession::updateRow(const std::string& table, const std::vector<std::string>&, const std::vector<Value>&,
                           const std::vector<std::string>&, const std::vector<Value>&) {
    refuseWrite(table);
}

}  // namespace dbaccess::mdb
