// Opening sessions of the PostgreSQL engine on libpq: "Servidor" holds a libpq URI
// (postgresql://… or postgres://…), which may name host, port, database, user and options;
// "Base de Datos", "Usuario" and "PassWord" fill the database, user and password as on every
// engine, overriding what the URI says.
#pragma once

#include "dbaccess/Engine.h"

#include <memory>
#include <string_view>

namespace dbaccess::pg {

// True when `server` is a libpq URI (the scheme in any case).
bool isLibpqUri(std::string_view server);

std::unique_ptr<Session> openSession(const ConnectSettings& settings);

}  // namespace dbaccess::pg
