#include "dbaccess/mdb/TableReadAhead.h"

namespace dbaccess::mdb {

std::string TableReadAhead::activity(const std::string& table) { return "leer la tabla '" + table + "'"; }

void TableReadAhead::ask(const std::string& table) noexcept {
    if (table_ == table) return;
    drop();
    try {
        std::unique_ptr<WorkerProcess> worker = pool_->takeIdle();
        if (!worker) return;
        worker->request(wire::RequestKind::Rows, table, activity(table));
        asked_ = std::move(worker);
        table_ = table;
    } catch (...) {
        // The reader is gone (it is ended with the exception); the open meets that itself.
        drop();
    }
}

void TableReadAhead::openAhead(const std::string& table) {
    if (table_ != table) {
        drop();
        table_ = table;
    }
    if (opened_ || failure_) return;
    try {
        if (!asked_) {
            asked_ = pool_->acquire();
            asked_->request(wire::RequestKind::Rows, table, activity(table));
        }
        opened_ = std::make_unique<WorkerCursor>(pool_, std::move(asked_), table);
    } catch (const Error& e) {
        asked_.reset();
        failure_ = e;
    }
}

std::optional<long long> TableReadAhead::recordedRows(const std::string& table) {
    openAhead(table);
    return opened_ ? opened_->recordedRows() : std::nullopt;
}

std::unique_ptr<WorkerCursor> TableReadAhead::open(const std::string& table) {
    if (table_ != table) drop();
    openAhead(table);
    std::unique_ptr<WorkerCursor> cursor = std::move(opened_);
    std::optional<Error> failure = std::move(failure_);
    drop();
    if (failure) throw std::move(*failure);
    return cursor;
}

void TableReadAhead::drop() noexcept {
    table_.reset();
    asked_.reset();
    opened_.reset();
    failure_.reset();
}

}  // namespace dbaccess::mdb
