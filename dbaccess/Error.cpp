#include "dbaccess/Error.h"

namespace dbaccess {

Error::Error(long number, std::string description, std::string source, std::vector<ProviderError> providerErrors)
    : number_(number),
      description_(std::move(description)),
      source_(std::move(source)),
      providerErrors_(std::move(providerErrors)) {}

Error providerFailure(std::vector<ProviderError> records) {
    std::string description = records.empty() ? "El proveedor informó de un error." : records.front().description;
    std::string source = records.empty() ? "Proveedor" : records.front().source;
    return Error(errc::ProviderFailure, std::move(description), std::move(source), std::move(records));
}

const ProviderError& Errors::Item(long index) const {
    if (index < 0 || index >= Count())
        throw Error(errc::ItemNotFound, "No se encontró el elemento en la colección que corresponde al nombre o al ordinal solicitado.",
                    "Errors");
    return items_[static_cast<std::size_t>(index)];
}

}  // namespace dbaccess
