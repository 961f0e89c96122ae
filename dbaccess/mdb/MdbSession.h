// A session on one Access file, and the cursors it hands out. Reads go to reader processes of the
// session's pool: a reader that a damaged table brings down takes only that one read with it, the
// next read starts a fresh one, and a cursor dropped early simply ends its reader. One table's read
// may be asked ahead (TableReadAhead), so that the reader works while the program commits. Writes
// are refused with a provider error: Access is only ever a source here.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/mdb/FileHeader.h"
#include "dbaccess/mdb/TableReadAhead.h"
#include "dbaccess/mdb/WorkerPool.h"

namespace dbaccess::mdb {

class MdbSession : public Session {
public:
    // `readable`, when valid, is a decrypted copy of `file` that the readers read instead.
    MdbSession(std::string file, std::string provider, FileHeader header, WorkerOptions options,
               UniqueFd readable = {});
    ~MdbSession() override;

    std::unique_ptr<Cursor> tables() override;
    std::unique_ptr<Cursor> query(const std::string& sql, const std::vector<Value>& params) override;
    std::string quoteIdentifier(std::string_view name) const override;
    std::string translateSql(const std::string& sql) const override;
    // A whole table's rows (or TOP n of them) as its definition records them; nothing for a
    // filtered read, which only reading the rows could count.
    std::optional<long long> countRows(const std::string& translatedSql) override;
    void readAhead(const std::string& table) noexcept override { readAhead_.ask(table); }
    void dropReadAhead() noexcept override { readAhead_.drop(); }
    std::vector<std::string> primaryKey(const std::string& table) override;
    void insertRow(const std::string& table, const std::vector<std::string>& columns,
                   const std::vector<Value>& values) override;
    long updateRow(const std::string& table, const std::vector<std::string>& setColumns,
                   const std::vector<Value>& setValues, const std::vector<std::string>& keyColumns,
                   const std::vector<Value>& keyValues) override;
    void commit() override {}
    bool broken() const override { return false; }
    // A cursor reads a pipe from a reader process of the session's own pool.
    bool readsOnAnotherThread() const override { return true; }

private:
    [[noreturn]] void refuseWrite(const std::string& table) const;
    std::string file_;
    std::string provider_;
    FileHeader header_;
    std::shared_ptr<WorkerPool> readers_;
    TableReadAhead readAhead_;
};

}  // namespace dbaccess::mdb
