// Turning a failed ODBC call into the program's errors. Every diagnostic record of the handle is
// read (SQLSTATE, native number, the driver's text), in the driver's order, and becomes one
// ProviderError; the dialect then gives the refusals the transfer decides about the layer's
// numbers (Dialect::mapNativeNumbers). A record also tells whether the link to the server is gone
// (SQLSTATE 08S01, 08003), or that the server's certificate was not trusted: Microsoft's ODBC
// driver 18 encrypts by default and validates the certificate, so a server with the usual
// self-signed certificate is refused. Certificates stay validated (nothing is trusted silently);
// the refusal instead gets, after the driver's own text, what the operator can do about it.
#pragma once

#include "dbaccess/Error.h"

#include <sql.h>

#include <string>
#include <string_view>
#include <vector>

namespace dbaccess::odbc {

inline constexpr std::string_view kProviderSource = "ODBC";

// Every diagnostic record of `handle`; empty when it has none.
std::vector<ProviderError> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// Replaces every occurrence of `secret` (a password) in the records' texts, in case a driver
// echoes part of a connection string (dbaccess/Secrets.h).
void hideSecret(std::vector<ProviderError>& records, std::string_view secret);

// True when a record says that the connection to the server is lost.
bool reportsLostLink(const std::vector<ProviderError>& records);

// True when a connect failure says the server's certificate could not be validated.
bool reportsUntrustedCertificate(const std::vector<ProviderError>& records);
// Adds to the first record, after the driver's text, how to connect anyway (in Spanish), naming
// `driver` in the example connection string.
void addCertificateAdvice(std::vector<ProviderError>& records, const std::string& driver);

// The Error thrown for `records` (a generic record naming `call` when the driver gave none).
Error failureFrom(std::vector<ProviderError> records, std::string_view call);

}  // namespace dbaccess::odbc
