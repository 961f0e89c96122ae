#include "dbaccess/Connection.h"

#include "dbaccess/Recordset.h"

#include <atomic>

namespace dbaccess {

namespace {
constexpr const char* kSource = "Connection";

Error closedError() {
    return Error(errc::ObjectClosed, "No se permite realizar la operación si el objeto está cerrado.", kSource);
}
}  // namespace

namespace {
std::uint64_t newConnectionId() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}
}  // namespace

Connection::Connection() : id_(newConnectionId()) {}

Connection::~Connection() {
    if (!session_) return;
    unregisterOpenSession(session_.get());
    // A destructor cannot report; the session's own destructor commits what it still holds.
    session_.reset();
}

void Connection::Open(const ConnectSettings& settings) {
    if (session_)
        throw Error(errc::ObjectOpen, "No se permite realizar la operación si el objeto está abierto.", kSource);
    try {
        OpenWith(openSession(settings));
    } catch (Error& e) {
        recordFailure(e);
        throw;
    }
}

void Connection::OpenWith(std::unique_ptr<Session> session) {
    if (session_)
        throw Error(errc::ObjectOpen, "No se permite realizar la operación si el objeto está abierto.", kSource);
    if (!session)
        throw Error(
            errc::InvalidArgument,
            "Los argumentos son incorrectos, están fuera del intervalo permitido o están en conflicto con otros: no hay ninguna sesión en la que abrir la conexión.",
            kSource);
    session_ = std::move(session);
    registerOpenSession(session_.get());
}

void Connection::Close() {
    if (!session_) throw closedError();
    std::unique_ptr<Session> closing = std::move(session_);
    unregisterOpenSession(closing.get());
    try {
        closing->commit();
    } catch (Error& e) {
        // The connection is closed either way; the failed commit is still reported.
        recordFailure(e);
        closing.reset();
        throw;
    }
}

bool Connection::IsOpen() const { return session_ != nullptr; }

namespace {

void requireTablesSchema(int schema) {
    if (schema != adSchemaTables)
        throw Error(
            errc::InvalidArgument,
            "Los argumentos son incorrectos, están fuera del intervalo permitido o están en conflicto con otros: solo está disponible el esquema de las tablas (adSchemaTables).",
            kSource);
}

}  // namespace

std::unique_ptr<Recordset> Connection::OpenSchema(int schema) {
    if (!session_) throw closedError();
    requireTablesSchema(schema);
    auto rs = std::make_unique<Recordset>();
    rs->OpenOnCursor(*this, call([](Session& s) { return s.tables(); }));
    return rs;
}

std::unique_ptr<Recordset> Connection::OpenSchemaForName(int schema, const std::string& tableName) {
    if (!session_) throw closedError();
    requireTablesSchema(schema);
    auto rs = std::make_unique<Recordset>();
    rs->OpenOnCursor(*this, call([&](Session& s) { return s.tablesPossiblyNamed(tableName); }));
    return rs;
}

Session& Connection::session() {
    if (!session_) throw closedError();
    return *session_;
}

void Connection::recordFailure(Error& e) {
    e.stampConnection(id_);
    if (!e.providerErrors().empty()) errors_.replace(e.providerErrors());
}

}  // namespace dbaccess
