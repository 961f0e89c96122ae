// One open libpq connection and what every statement on it needs: the one place where a failed
// call becomes an Error, and the one result that may be in flight at a time.
//
// A failure carries the server's SQLSTATE and primary message (with its detail) as a provider
// record; every text that leaves passes through withoutSecret for the password, whether it was
// typed in its field or written in the URI. A connection that libpq finds gone (PQstatus bad, a
// server that hung up mid-statement, SQLSTATE class 08) is reported as SQLSTATE 08S01, the
// state every layer above reads as a lost link; the server's own text stays in the description.
//
// libpq serves one query at a time. A cursor streams its rows in single-row mode; when another
// statement needs the connection before the cursor is done, the cursor's remaining rows are read
// into memory first (`yield`), so the cursor goes on from there and the statement runs at once.
// That is rare (a lookup on a connection whose table is being read); the copy reads its source and
// writes its destination on two connections.
#pragma once

#include "dbaccess/Error.h"

#include <libpq-fe.h>

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbaccess::pg {

inline constexpr const char* kSource = "PostgreSQL";

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PgConnection {
public:
    // Connects to the libpq URI `uri` with the database, user and password given apart (each
    // overriding the URI's own when not empty). Throws the server's refusal, the password out of it.
    PgConnection(const std::string& uri, const std::string& database, const std::string& user,
                 const std::string& password);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PGconn* raw() const { return conn_; }

    // The Error for a failed call: from `result` when the server answered, else from the
    // connection's own message (`call` names what was being done).
    Error failure(const PGresult* result, std::string_view call) const;
    // Throws unless `result` has status `wanted` (PGRES_COMMAND_OK, PGRES_TUPLES_OK, …).
    Result checked(PGresult* result, ExecStatusType wanted, std::string_view call) const;

    // Runs a statement (or several, ';'-separated) without parameters and without rows wanted.
    void execute(const std::string& sql);
    // Runs a parameterised statement (text parameters, nullptr for null) and returns its result.
    Result executeParams(const std::string& sql, const std::vector<const char*>& params,
                         ExecStatusType wanted = PGRES_TUPLES_OK);

    // Before any statement: a cursor that still streams reads its rows aside first.
    void makeReady();
    // A cursor that streams: `drain` reads every row it has left into the cursor's own memory.
    void setStreaming(std::function<void()> drain) { streaming_ = std::move(drain); }
    void stopStreaming() { streaming_ = nullptr; }

    // True once a call found the connection gone.
    bool lost() const { return lost_ || PQstatus(conn_) == CONNECTION_BAD; }
    // The transaction state as libpq last saw it (no round trip).
    PGTransactionStatusType transactionStatus() const { return PQtransactionStatus(conn_); }

    // `text` with every password this connection knows hidden.
    std::string scrubbed(std::string text) const;

private:
    PGconn* conn_ = nullptr;
    std::vector<std::string> secrets_;
    std::function<void()> streaming_;
    mutable bool lost_ = false;
};

}  // namespace dbaccess::pg
