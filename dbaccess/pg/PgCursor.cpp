#include "dbaccess/pg/PgCursor.h"

#include <utility>

namespace dbaccess::pg {

PgCursor::PgCursor(std::shared_ptr<PgConnection> conn, std::vector<ColumnInfo> columns, std::vector<ColumnKind> kinds,
                   bool streaming)
    : conn_(std::move(conn)), columns_(std::move(columns)), kinds_(std::move(kinds)), streaming_(streaming) {
    if (streaming_) conn_->setStreaming([this] { drainAside(); });
}

PgCursor::~PgCursor() {
    if (!streaming_) return;
    // Dropped half read: the server is asked to stop and what it sent meanwhile is thrown away.
    if (PGcancel* cancel = PQgetCancel(conn_->raw())) {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }
    finishStream();
}

void PgCursor::finishStream() {
    streaming_ = false;
    conn_->stopStreaming();
    while (PGresult* r = PQgetResult(conn_->raw())) PQclear(r);
}

bool PgCursor::readRow(std::vector<Value>& row) {
    Result result(PQgetResult(conn_->raw()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE) {
        row.resize(columns_.size());
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const int c = static_cast<int>(i);
            if (PQgetisnull(result.get(), 0, c))
                row[i] = Value();
            else
                decodeField(kinds_[i],
                            std::string_view(PQgetvalue(result.get(), 0, c),
                                             static_cast<std::size_t>(PQgetlength(result.get(), 0, c))),
                            row[i]);
        }
        return true;
    }
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        finishStream();
        return false;
    }
    Error failure = conn_->failure(result.get(), "PQgetResult");
    result.reset();
    finishStream();
    throw failure;
}

void PgCursor::drainAside() {
    // Called by the connection (which has stopped watching this cursor) before another statement.
    try {
        std::vector<Value> row;
        while (streaming_ && readRow(row)) aside_.push_back(row);
    } catch (const Error& failure) {
        asideFailure_ = failure;
    }
    streaming_ = false;
}

bool PgCursor::next(std::vector<Value>& row) {
    if (!aside_.empty()) {
        row = std::move(aside_.front());
        aside_.pop_front();
        return true;
    }
    if (asideFailure_) {
        Error failure = std::move(*asideFailure_);
        asideFailure_.reset();
        throw failure;
    }
    if (!streaming_) return false;
    return readRow(row);
}

}  // namespace dbaccess::pg
