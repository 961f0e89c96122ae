// A decrypted copy of an encrypted .accdb, for the reader processes to read as an ordinary file:
// every page decrypted with the key the right password gave, and the first page's page key set to
// zero so that nothing tries to decrypt it again. The copy lives in memory (an anonymous memory
// file), never on disk, and goes away with its descriptor; readers receive that descriptor, not a
// path anyone else could open.
#pragma once

#include "dbaccess/mdb/OfficeEncryption.h"
#include "dbaccess/mdb/UniqueFd.h"

#include <string>

namespace dbaccess::mdb {

// Throws the provider error (naming `path`, for `source`) when the file cannot be read or a page
// cannot be decrypted.
UniqueFd decryptedCopy(const std::string& path, const PageDecryptor& pages, std::size_t pageSize,
                       const std::string& source);

}  // namespace dbaccess::mdb
