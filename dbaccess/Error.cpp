#include "dbaccess/Error.h"

#include <atomic>

namespace dbaccess {

namespace {
std::atomic<ErrorWatcher> watcher{nullptr};
}  // namespace

void watchErrors(ErrorWatcher w) { watcher.store(w); }

Error::Error(long number, std::string description, std::string source, std::vector<ProviderError> providerErrors)
    : number_(number),
      description_(std::move(description)),
      source_(std::move(source)),
      providerErrors_(std::move(providerErrors)) {
    if (const ErrorWatcher w = watcher.load()) w(*this);
}

Error providerFailure(std::vector<ProviderError> records) {
    std::string description = records.empty() ? "El proveedor informó de un error." : records.front().description;
    std::string source = records.empty() ? "Proveedor" : records.front().source;
    return Error(errc::ProviderFailure, std::move(description), std::move(source), std::move(records));
}

Error misuse(const std::string& what, std::string source) {
    return Error(errc::LayerMisuse, "Error interno del programa: " + what, std::move(source));
}

bool reportsLostConnection(const ProviderError& record) {
    return record.sqlState == "08S01" || record.sqlState == "08003" || record.nativeError == native::WritesLost;
}

bool reportsLostConnection(const Error& failure) {
    for (const ProviderError& r : failure.providerErrors())
        if (reportsLostConnection(r)) return true;
    return false;
}

bool reportsDatabaseUnwritable(const Error& failure) {
    for (const ProviderError& r : failure.providerErrors())
        if (reportsLostConnection(r) || r.cannotStore || r.sqlState.rfind("53", 0) == 0 || r.sqlState == "25006")
            return true;
    return false;
}

const ProviderError& Errors::Item(long index) const {
    if (index < 0 || index >= Count())
        throw Error(errc::ItemNotFound,
                    "No se encontró el elemento en la colección que corresponde al nombre o al ordinal solicitado.",
                    "Errors");
    return items_[static_cast<std::size_t>(index)];
}

}  // namespace dbaccess
