/*
 * Converts the diagnostic records of an ODBC handle into ProviderError values and inspects them.
 * readDiagnostics collects the list. The other functions work on that list: they mask a secret,
 * test for a lost link or an untrusted certificate, append advice, and wrap the records into an
 * Error through providerFailure.
 */
#include "dbaccess/odbc/OdbcDiagnostics.h"

#include "dbaccess/Secrets.h"
#include "dbaccess/odbc/WideText.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>

namespace dbaccess::odbc {

std::vector<ProviderError> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<ProviderError> records;
    // Record numbers start at 1, and the loop stops at the first number that does not succeed,
    // which includes SQL_NO_DATA past the last record.
    for (SQLSMALLINT number = 1;; ++number) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        WideString text(512, 0);
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, number, state, &native, text.data(),
                                      static_cast<SQLSMALLINT>(text.size()), &length);
        // A message longer than the 512-unit buffer is fetched again with room for the reported
        // length plus the terminator. Example: a 700-unit message is truncated at first, then read
        // whole with 701 units.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(static_cast<std::size_t>(length) + 1, 0);
            rc = SQLGetDiagRecW(handleType, handle, number, state, &native, text.data(),
                                static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        ProviderError record;
        record.nativeError = native;
        // A SQLSTATE is five characters, and the sixth unit holds the terminator.
        record.sqlState = fromWide(state, 5);
        // The length is capped at the buffer, in case the second call still truncated.
        record.description = fromWide(text.data(),
                                      std::min<std::size_t>(static_cast<std::size_t>(length), text.size()));
        record.source = std::string(kProviderSource);
        records.push_back(std::move(record));
    }
    return records;
}

void hideSecret(std::vector<ProviderError>& records, std::string_view secret) {
    for (ProviderError& r : records) r.description = withoutSecret(std::move(r.description), secret);
}

bool reportsLostLink(const std::vector<ProviderError>& records) {
    // Driver records never carry the write group's own loss record, so this is the layer's test.
    return std::any_of(records.begin(), records.end(), [](const ProviderError& r) { return reportsLostConnection(r); });
}

namespace {
// Lowers ASCII letters only, leaving other bytes such as UTF-8 accents unchanged; the searches
// below use ASCII words.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}
}  // namespace

bool reportsUntrustedCertificate(const std::vector<ProviderError>& records) {
    // The driver's text is localised ("certificate", "certificado", "certificat", "Zertifikat");
    // SQLSTATE 08001 says the connection was never made.
    return std::any_of(records.begin(), records.end(), [](const ProviderError& r) {
        const std::string text = lowered(r.description);
        // Both conditions are required. For example, 08001 with "Certificado no válido" matches,
        // while a certificate word under any other SQLSTATE does not.
        return r.sqlState == "08001" &&
               (text.find("certif") != std::string::npos || text.find("zertifikat") != std::string::npos);
    });
}

void addCertificateAdvice(std::vector<ProviderError>& records, const std::string& driver) {
    // With no records there is nothing to append the advice to.
    if (records.empty()) return;
    const std::string name = driver.empty() ? "ODBC Driver 18 for SQL Server" : driver;
    records.front().description +=
        " — El servidor presenta un certificado en el que este equipo no confía (el controlador " + name +
        " cifra la conexión y valida el certificado). Para conectar de todos modos, escriba en \"Servidor\" una "
        "cadena como Driver={" +
        name +
        "};Server=SERVIDOR;TrustServerCertificate=yes (la conexión sigue cifrada, "
        "sin comprobar el certificado), o con Encrypt=Optional en lugar de TrustServerCertificate=yes si el "
        "servidor admite conexiones sin cifrar. Lo recomendable es instalar en el servidor un certificado en el "
        "que este equipo confíe. Véase \"Connecting\" en README.md.";
}

Error failureFrom(std::vector<ProviderError> records, std::string_view call) {
    // A driver can fail without leaving a record. A generic HY000 record naming the call keeps the
    // error from being empty.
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
