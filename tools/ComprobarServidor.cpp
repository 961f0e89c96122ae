// comprobar-servidor: connects to a SQL Server exactly as the program connects to its destination
// and checks, one line each, what the program assumes of that server and driver (see "Checking a
// SQL Server before the first export" in README.md). It leaves nothing behind: its tables are
// temporary or made inside a transaction that is rolled back.
//
//   comprobar-servidor [--tabla TABLA] SERVIDOR BASE [USUARIO]
//
// SERVIDOR is what the operator types in "Servidor" (a name, or a "Driver=…"/"DSN=…" string). The
// password is read from the environment variable EXPORTADOR_CLAVE or, when it is not set and a
// user is given, from standard input (without echo on a terminal), never from the command line,
// where every user of the machine could read it.
#include "tools/CheckReport.h"
#include "tools/ServerChecks.h"
#include "tools/ServerProbe.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Uso: comprobar-servidor [--tabla TABLA] SERVIDOR BASE [USUARIO]\n"
    "  La contraseña se toma de la variable EXPORTADOR_CLAVE o, si no está, se pide por la entrada estándar.\n";

std::string readPassword() {
    if (const char* given = std::getenv("EXPORTADOR_CLAVE")) return given;
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "Contraseña: ");
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    return password;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string table;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--tabla" && i + 1 < argc) {
            table = argv[++i];
        } else if (argument == "--ayuda" || argument == "-h" || argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() < 2 || positional.size() > 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    dbaccess::ConnectSettings settings;
    settings.provider = std::string(dbaccess::kSqlProvider);
    settings.server = positional[0];
    settings.database = positional[1];
    if (positional.size() == 3) {
        settings.user = positional[2];
        settings.password = readPassword();
    }

    servercheck::CheckReport report;
    try {
        servercheck::ServerProbe first(settings);
        report.ok("Conexión con " + settings.server + ", base " + settings.database);
    } catch (const dbaccess::Error& failure) {
        report.fail("Conexión con " + settings.server + ", base " + settings.database, failure);
        return 1;
    }
    // Each group of checks gets a connection of its own: whatever one group leaves behind (a
    // transaction the driver could not end, autocommit off, a statement the driver gave up on)
    // goes with its connection and never changes what the next group finds.
    using namespace servercheck;
    const auto group = [&](const std::string& what, const std::function<void(const ServerProbe&)>& checks) {
        std::unique_ptr<ServerProbe> probe;
        try {
            probe = std::make_unique<ServerProbe>(settings);
        } catch (const dbaccess::Error& failure) {
            report.fail("Conexión para " + what, failure);
            return;
        }
        checks(*probe);
    };
    group("los datos del servidor", [&](const ServerProbe& p) { checkServerFacts(p, report); });
    group("el punto de guardado", [&](const ServerProbe& p) { checkSavepointAfterAutocommitOff(p, report); });
    group("los lotes", [&](const ServerProbe& p) { checkParameterLimit(p, report); });
    group("los tipos", [&](const ServerProbe& p) { checkTypesAndValues(p, report); });
    group("el catálogo", [&](const ServerProbe& p) { checkCataloguePatterns(p, report); });
    group("las claves repetidas", [&](const ServerProbe& p) { checkDuplicateLookup(p, report); });
    group("el número de la fila", [&](const ServerProbe& p) { checkInsertReply(p, report); });
    group("el fin de las transacciones", [&](const ServerProbe& p) { checkTransactionEnders(p, settings, report); });
    group("la cancelación", [&](const ServerProbe& p) { checkCancelHalfRead(p, report); });
    if (!table.empty())
        group("los permisos", [&](const ServerProbe& p) { checkTablePermissions(p, report, table); });
    group("la limpieza", [&](const ServerProbe& p) { checkNothingLeft(p, report); });
    return report.failures() == 0 ? 0 : 1;
}
