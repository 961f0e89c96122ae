// The provider errors of the Access engine, in one place: each failure the engine reports is a
// dbaccess::Error carrying one provider record whose number is Jet's own for the same case, so a
// recovery routine sees the numbers it would see from Jet. Every text is Spanish, as a Spanish
// operator's system shows Jet's errors, and every text that concerns a file names it; no text ever
// holds the password.
#pragma once

#include "dbaccess/Error.h"

#include <string>

namespace dbaccess::mdb {

namespace jet {
constexpr long CannotFindFile = 3024;
constexpr long ReadOnly = 3027;
constexpr long NotValidPassword = 3031;
constexpr long CannotFindTable = 3078;
constexpr long FieldNotRecognized = 3070;
constexpr long SyntaxError = 3075;
constexpr long UnrecognizedFormat = 3343;
constexpr long TypeMismatch = 3464;
constexpr long ReaderFailed = 3049;  // the file cannot be read (damaged)
}  // namespace jet

// The engine's name in ProviderError::source when no provider name is known.
inline constexpr const char* kEngineSource = "Motor de Access";

Error accessError(long native, std::string sqlState, std::string description, std::string source);

// "'<path>'", the way the engine names a file in its messages.
std::string quotedFile(const std::string& path);

// Why a system call failed, in the operator's words ("no tiene permiso para leerlo"), for an errno.
std::string systemReason(int error);

}  // namespace dbaccess::mdb
