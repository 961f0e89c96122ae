#include "dbaccess/mdb/ObjectCatalogue.h"

#include <QString>

#include <algorithm>

namespace dbaccess::mdb {

namespace {

constexpr long kTable = 1, kOdbcLink = 4, kQuery = 5, kAccessLink = 6;
constexpr unsigned long kSystemFlags = 0x80000002u;
// The query kind is kept in the low byte of the flags.
constexpr long kSelectQuery = 0, kCrosstabQuery = 16, kUnionQuery = 128;

class RowsCursor : public Cursor {
public:
    RowsCursor(std::vector<ColumnInfo> columns, std::vector<std::vector<Value>> rows)
        : columns_(std::move(columns)), rows_(std::move(rows)) {}
    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool next(std::vector<Value>& row) override {
        if (at_ >= rows_.size()) return false;
        row = std::move(rows_[at_++]);
        return true;
    }

private:
    std::vector<ColumnInfo> columns_;
    std::vector<std::vector<Value>> rows_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<std::string> catalogueType(long objectType, long flags) {
    switch (objectType) {
        case kTable: return (static_cast<unsigned long>(flags) & kSystemFlags) ? "SYSTEM TABLE" : "TABLE";
        case kAccessLink: return "LINK";
        case kOdbcLink: return "PASS-THROUGH";
        case kQuery: {
            const long kind = flags & 0xff;
            if (kind == kSelectQuery || kind == kCrosstabQuery || kind == kUnionQuery) return "VIEW";
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

std::unique_ptr<Cursor> catalogueCursor(std::vector<CatalogueEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const CatalogueEntry& a, const CatalogueEntry& b) {
        if (a.type != b.type) return a.type < b.type;
        return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) < 0;
    });
    std::vector<ColumnInfo> columns;
    for (const char* name : {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}) {
        ColumnInfo c;
        c.name = name;
        c.autoIncrement = false;
        columns.push_back(std::move(c));
    }
    std::vector<std::vector<Value>> rows;
    rows.reserve(entries.size());
    for (auto& e : entries)
        rows.push_back({Value(), Value(), Value::text(std::move(e.name)), Value::text(std::move(e.type))});
    return std::make_unique<RowsCursor>(std::move(columns), std::move(rows));
}

}  // namespace dbaccess::mdb
