#include "dbaccess/odbc/OdbcDiagnostics.h"

#include "dbaccess/Secrets.h"
#include "dbaccess/odbc/WideText.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>

namespace dbaccess::odbc {

std::vector<ProviderError> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<ProviderError> records;
    for (SQLSMALLINT number = 1;; ++number) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        WideString text(512, 0);
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, number, state, &native, text.data(),
                                      static_cast<SQLSMALLINT>(text.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(static_cast<std::size_t>(length) + 1, 0);
            rc = SQLGetDiagRecW(handleType, handle, number, state, &native, text.data(),
                                static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        ProviderError record;
        record.nativeError = native;
        record.sqlState = fromWide(state, 5);
        record.description = fromWide(text.data(), std::min<std::size_t>(static_cast<std::size_t>(length), text.size()));
        record.source = std::string(kProviderSource);
        records.push_back(std::move(record));
    }
    return records;
}

void hideSecret(std::vector<ProviderError>& records, std::string_view secret) {
    for (ProviderError& r : records) r.description = withoutSecret(std::move(r.description), secret);
}

bool reportsLostLink(const std::vector<ProviderError>& records) {
    return std::any_of(records.begin(), records.end(),
                       [](const ProviderError& r) { return r.sqlState == "08S01" || r.sqlState == "08003"; });
}

Error failureFrom(std::vector<ProviderError> records, std::string_view call) {
    if (records.empty()) {
        ProviderError generic;
        generic.sqlState = "HY000";
        generic.description = "The ODBC driver reported a failure of " + std::string(call) + " without a message";
        generic.source = std::string(kProviderSource);
        records.push_back(std::move(generic));
    }
    return providerFailure(std::move(records));
}

}  // namespace dbaccess::odbc
