// The Office encryption an .accdb with a database password carries from Access 2010 on: every page
// but the first is encrypted, and the first page holds the encryption header. The header is the
// one Office documents use, so the password is checked the documented way: its verifier (a random
// value and its hash, both encrypted with a key derived from the password) decrypts and matches
// only with the right password. With the right password the pages decrypt one by one, each with a
// block key that is its page number mixed (XOR) with the file's page key kept in the first page.
//
// Two kinds of header are understood: "agile" (version 4.4, an XML description: a salted hash spun
// many times, AES in CBC mode, each page's IV the hash of the key salt and its block key) and
// CryptoAPI RC4 ("standard" versions 2.2 to 4.2 and 3.3: SHA-1 and RC4, each page with its own
// key). Any other header, or one that does not parse, is Unknown: nobody can then say whether the
// password is right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dbaccess::mdb {

enum class PasswordCheck { Right, Wrong, Unknown };

// Decrypts the pages of one file with the key the right password gave.
class PageDecryptor {
public:
    virtual ~PageDecryptor() = default;
    // Decrypts `page` (page number `number`, never the first) in place; false if the library refuses.
    virtual bool decrypt(std::uint32_t number, std::uint8_t* page, std::size_t size) const = 0;
};

struct Unlocked {
    PasswordCheck check = PasswordCheck::Unknown;
    std::unique_ptr<PageDecryptor> pages;  // set when check is Right
};

// `info` is the encryption header from its version on; `pageKey` the page key of the first page.
// `password` is UTF-8; it is a secret and goes nowhere but into the key derivation.
Unlocked unlockOfficeEncryption(const std::uint8_t* info, std::size_t size, const std::string& password,
                                std::uint32_t pageKey);

}  // namespace dbaccess::mdb
