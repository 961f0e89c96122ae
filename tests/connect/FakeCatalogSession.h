// A database session played from a script, for the catalogue rows a real engine cannot produce:
// a type written in lower case, a null type or name, a missing column, a provider error with a
// negative native number. Put behind a Connection with Connection::OpenWith.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/Error.h"

#include <memory>
#include <string>
#include <vector>

namespace connect_tests {

struct ScriptedRows {
    std::vector<dbaccess::ColumnInfo> columns;
    std::vector<std::vector<dbaccess::Value>> rows;
    // When >= 0, asking for the row of this index fails with `failure`.
    int failAtRow = -1;
    std::vector<dbaccess::ProviderError> failure;
};

inline std::vector<dbaccess::ColumnInfo> columnsNamed(const std::vector<std::string>& names) {
    std::vector<dbaccess::ColumnInfo> columns;
    for (const std::string& n : names) columns.push_back({n, "", "", std::nullopt});
    return columns;
}

// The four catalogue columns, one row per (name, type); a null Value stands for a null column.
inline ScriptedRows catalogueOf(const std::vector<std::pair<dbaccess::Value, dbaccess::Value>>& nameAndType) {
    ScriptedRows script{columnsNamed({"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}), {}, -1, {}};
    for (const auto& [name, type] : nameAndType) script.rows.push_back({{}, {}, name, type});
    return script;
}

class ScriptedCursor : public dbaccess::Cursor {
public:
    explicit ScriptedCursor(ScriptedRows script) : script_(std::move(script)) {}
    const std::vector<dbaccess::ColumnInfo>& columns() const override { return script_.columns; }
    bool next(std::vector<dbaccess::Value>& row) override {
        if (static_cast<int>(next_) == script_.failAtRow) throw dbaccess::providerFailure(script_.failure);
        if (next_ >= script_.rows.size()) return false;
        row = script_.rows[next_++];
        return true;
    }

private:
    ScriptedRows script_;
    std::size_t next_ = 0;
};

class FakeCatalogSession : public dbaccess::Session {
public:
    ScriptedRows catalogue;
    ScriptedRows queryResult;   // what every query returns
    int catalogueFailures = 0;  // the next n catalogue requests fail with `catalogueFailure`
    std::vector<dbaccess::ProviderError> catalogueFailure;
    int catalogueRequests = 0;

    std::unique_ptr<dbaccess::Cursor> tables() override {
        ++catalogueRequests;
        if (catalogueFailures > 0) {
            --catalogueFailures;
            throw dbaccess::providerFailure(catalogueFailure);
        }
        return std::make_unique<ScriptedCursor>(catalogue);
    }
    std::unique_ptr<dbaccess::Cursor> query(const std::string&, const std::vector<dbaccess::Value>&) override {
        return std::make_unique<ScriptedCursor>(queryResult);
    }
    std::string quoteIdentifier(std::string_view name) const override { return "\"" + std::string(name) + "\""; }
    std::string translateSql(const std::string& sql) const override { return sql; }
    std::vector<std::string> primaryKey(const std::string&) override { return {}; }
    void insertRow(const std::string&, const std::vector<std::string>&, const std::vector<dbaccess::Value>&) override {
        throw dbaccess::Error(dbaccess::errc::OperationNotAllowed, "read-only script", "FakeCatalogSession");
    }
    long updateRow(const std::string&, const std::vector<std::string>&, const std::vector<dbaccess::Value>&,
                   const std::vector<std::string>&, const std::vector<dbaccess::Value>&) override {
        throw dbaccess::Error(dbaccess::errc::OperationNotAllowed, "read-only script", "FakeCatalogSession");
    }
    void commit() override {}
    bool broken() const override { return false; }
};

}  // namespace connect_tests
