#include "dbaccess/mdb/AccessErrors.h"

#include <cerrno>

namespace dbaccess::mdb {

Error accessError(long native, std::string sqlState, std::string description, std::string source) {
    if (source.empty()) source = kEngineSource;
    return providerFailure({ProviderError{native, std::move(sqlState), std::move(description), std::move(source)}});
}

std::string quotedFile(const std::string& path) { return "'" + path + "'"; }

std::string systemReason(int error) {
    switch (error) {
        case EACCES:
        case EPERM: return "no tiene permiso para leerlo";
        case ENOENT: return "no existe";
        case EISDIR: return "es una carpeta";
        case EMFILE:
        case ENFILE: return "hay demasiados archivos abiertos";
        case ENOMEM: return "no hay memoria suficiente";
        case EIO: return "error de entrada/salida del disco";
        default: return "error del sistema " + std::to_string(error);
    }
}

}  // namespace dbaccess::mdb
