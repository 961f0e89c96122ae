// One database connection in the manner of ADO: closed until opened, open on exactly one engine
// session, closed again by Close (which fails with 3704 when it is not open). Its `Errors` hold
// the provider errors of the latest failed provider operation done through it or through a
// recordset on it. OpenSchema(adSchemaTables) returns a recordset over the catalogue. Every
// failure that leaves a provider operation done through it carries its id (Error::connectionId).
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/Error.h"

#include <cstdint>
#include <memory>

namespace dbaccess {

class Recordset;

enum SchemaEnum { adSchemaTables = 20 };

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens a session for `settings`. Fails with 3705 when already open; a provider failure fills Errors.
    void Open(const ConnectSettings& settings);
    // Opens on a session that is already open (tests use it to put a scripted session behind a
    // connection). Same bookkeeping as Open: 3705 when already open.
    void OpenWith(std::unique_ptr<Session> session);
    // Commits pending writes and closes. Fails with 3704 when not open.
    void Close();
    bool IsOpen() const;

    Errors& errors() { return errors_; }

    // This connection's identity in the failures raised through it (Error::connectionId); never 0
    // and never reused within the process.
    std::uint64_t id() const { return id_; }

    // The catalogue rowset: columns TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE.
    // Only adSchemaTables is supported (3001 otherwise); 3704 when closed.
    std::unique_ptr<Recordset> OpenSchema(int schema);
    // The same rowset narrowed to the rows whose TABLE_NAME may equal `tableName` without regard to
    // case (Session::tablesPossiblyNamed): every such row is there, a few others may be.
    std::unique_ptr<Recordset> OpenSchemaForName(int schema, const std::string& tableName);

    // The open session (3704 when closed). For the layer's own objects.
    Session& session();

    // Runs `op` against the session; a provider failure it throws replaces Errors before it
    // propagates, and a broken session is noticed. Every provider call of the layer goes through here.
    template <class Op>
    auto call(Op&& op) -> decltype(op(std::declval<Session&>()));

private:
    void recordFailure(Error& e);
    const std::uint64_t id_;
    std::unique_ptr<Session> session_;
    Errors errors_;
};

template <class Op>
auto Connection::call(Op&& op) -> decltype(op(std::declval<Session&>())) {
    Session& s = session();
    try {
        return op(s);
    } catch (Error& e) {
        recordFailure(e);
        throw;
    }
}

}  // namespace dbaccess
