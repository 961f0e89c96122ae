#include "dbaccess/mdb/OfficeEncryption.h"

#include <gcrypt.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace dbaccess::mdb {

namespace {

using Bytes = std::vector<std::uint8_t>;

void initialiseOnce() {
    static const bool ready = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)ready;
}

Bytes utf16le(const std::string& utf8) {
    const std::u16string text = QString::fromStdString(utf8).toStdU16String();
    Bytes out;
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xff));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

Bytes concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

Bytes hash(int algorithm, const Bytes& data) {
    Bytes out(gcry_md_get_algo_dlen(algorithm));
    gcry_md_hash_buffer(algorithm, out.data(), data.data(), data.size());
    return out;
}

// Decrypts `data` in place with `algorithm` in `mode`; false when the library refuses.
bool decryptWith(int algorithm, int mode, const Bytes& key, const Bytes& iv, Bytes& data) {
    gcry_cipher_hd_t h = nullptr;
    if (gcry_cipher_open(&h, algorithm, mode, 0) != 0) return false;
    bool ok = gcry_cipher_setkey(h, key.data(), key.size()) == 0 &&
              (iv.empty() || gcry_cipher_setiv(h, iv.data(), iv.size()) == 0) &&
              gcry_cipher_decrypt(h, data.data(), data.size(), nullptr, 0) == 0;
    gcry_cipher_close(h);
    return ok;
}

// The hash, cipher and sizes an element of the agile description names.
struct AgileParameters {
    int hash = 0, cipher = 0;
    unsigned keyBits = 0, blockSize = 0, hashSize = 0;
    Bytes salt;
};

bool readParameters(const QXmlStreamAttributes& attributes, AgileParameters& out) {
    auto text = [&](const char* name) { return attributes.value(QLatin1String(name)).toString(); };
    const QString hashName = text("hashAlgorithm");
    out.hash = hashName == "SHA512"   ? GCRY_MD_SHA512
               : hashName == "SHA384" ? GCRY_MD_SHA384
               : hashName == "SHA256" ? GCRY_MD_SHA256
               : hashName == "SHA1"   ? GCRY_MD_SHA1
                                      : 0;
    out.keyBits = text("keyBits").toUInt();
    out.blockSize = text("blockSize").toUInt();
    out.hashSize = text("hashSize").toUInt();
    out.cipher = out.keyBits == 128   ? GCRY_CIPHER_AES128
                 : out.keyBits == 192 ? GCRY_CIPHER_AES192
                 : out.keyBits == 256 ? GCRY_CIPHER_AES256
                                      : 0;
    const QByteArray salt = QByteArray::fromBase64(text("saltValue").toLatin1());
    out.salt.assign(salt.begin(), salt.end());
    return out.hash != 0 && out.cipher != 0 && text("cipherAlgorithm") == "AES" &&
           text("cipherChaining") == "ChainingModeCBC" && out.blockSize == 16 && !out.salt.empty() &&
           out.hashSize <= gcry_md_get_algo_dlen(out.hash);
}

// The hash of `salt` and `block`, cut or padded (with 0x36) to `size`: keys and IVs alike.
Bytes derive(int algorithm, const Bytes& salt, const Bytes& block, std::size_t size) {
    Bytes out = hash(algorithm, concat(salt, block));
    out.resize(size, 0x36);
    return out;
}

class AgilePages : public PageDecryptor {
public:
    AgilePages(Bytes key, AgileParameters keyData, std::uint32_t pageKey)
        : key_(std::move(key)), keyData_(std::move(keyData)), pageKey_(pageKey) {}
    bool decrypt(std::uint32_t number, std::uint8_t* page, std::size_t size) const override {
        if (size % keyData_.blockSize != 0) return false;
        const Bytes iv = derive(keyData_.hash, keyData_.salt, le32(number ^ pageKey_), keyData_.blockSize);
        Bytes bytes(page, page + size);
        if (!decryptWith(keyData_.cipher, GCRY_CIPHER_MODE_CBC, key_, iv, bytes)) return false;
        std::copy(bytes.begin(), bytes.end(), page);
        return true;
    }

private:
    Bytes key_;
    AgileParameters keyData_;
    std::uint32_t pageKey_;
};

class Rc4Pages : public PageDecryptor {
public:
    Rc4Pages(Bytes passwordHash, unsigned keyBits, std::uint32_t pageKey)
        : passwordHash_(std::move(passwordHash)), keyBits_(keyBits), pageKey_(pageKey) {}
    bool decrypt(std::uint32_t number, std::uint8_t* page, std::size_t size) const override {
        Bytes bytes(page, page + size);
        if (!decryptWith(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, keyFor(number ^ pageKey_), {}, bytes))
            return false;
        std::copy(bytes.begin(), bytes.end(), page);
        return true;
    }
    // The RC4 key of one block: the password's hash with the block number, cut to the key size (a
    // 40-bit key is used as 128 bits, zero-padded).
    Bytes keyFor(std::uint32_t block) const {
        Bytes key = hash(GCRY_MD_SHA1, concat(passwordHash_, le32(block)));
        key.resize(keyBits_ / 8);
        if (keyBits_ == 40) key.resize(16, 0);
        return key;
    }

private:
    Bytes passwordHash_;
    unsigned keyBits_;
    std::uint32_t pageKey_;
};

// Agile encryption: the key data and the password's key element of the XML description.
Unlocked unlockAgile(const std::uint8_t* xml, std::size_t size, const std::string& password, std::uint32_t pageKey) {
    QXmlStreamReader reader(QByteArray(reinterpret_cast<const char*>(xml), static_cast<qsizetype>(size)));
    AgileParameters keyData, passwordKey;
    bool haveKeyData = false, havePasswordKey = false;
    Bytes input, value, encryptedKey;
    unsigned spinCount = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        const auto attributes = reader.attributes();
        if (reader.name() == u"keyData") {
            haveKeyData = readParameters(attributes, keyData);
        } else if (reader.name() == u"encryptedKey" && !havePasswordKey) {
            havePasswordKey = readParameters(attributes, passwordKey);
            auto bytes = [&](const char* name) {
                const QByteArray b = QByteArray::fromBase64(attributes.value(QLatin1String(name)).toLatin1());
                return Bytes(b.begin(), b.end());
            };
            input = bytes("encryptedVerifierHashInput");
            value = bytes("encryptedVerifierHashValue");
            encryptedKey = bytes("encryptedKeyValue");
            spinCount = attributes.value(QLatin1String("spinCount")).toUInt();
        }
    }
    const unsigned block = passwordKey.blockSize;
    if (reader.hasError() || !haveKeyData || !havePasswordKey || spinCount > 10'000'000 || input.empty() ||
        input.size() % block != 0 || value.size() % block != 0 || value.size() < passwordKey.hashSize ||
        encryptedKey.size() % block != 0 || encryptedKey.size() < keyData.keyBits / 8)
        return {};

    const int algorithm = passwordKey.hash;
    Bytes h = hash(algorithm, concat(passwordKey.salt, utf16le(password)));
    for (std::uint32_t i = 0; i < spinCount; ++i) h = hash(algorithm, concat(le32(i), h));
    auto keyFor = [&](const Bytes& blockKey) { return derive(algorithm, h, blockKey, passwordKey.keyBits / 8); };
    Bytes ivFromSalt = passwordKey.salt;
    ivFromSalt.resize(block, 0x36);
    if (!decryptWith(passwordKey.cipher, GCRY_CIPHER_MODE_CBC, keyFor({0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79}),
                     ivFromSalt, input) ||
        !decryptWith(passwordKey.cipher, GCRY_CIPHER_MODE_CBC, keyFor({0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e}),
                     ivFromSalt, value))
        return {};
    input.resize(std::min<std::size_t>(input.size(), passwordKey.salt.size()));
    value.resize(passwordKey.hashSize);
    Bytes expected = hash(algorithm, input);
    expected.resize(passwordKey.hashSize);
    if (expected != value) return {PasswordCheck::Wrong, nullptr};

    if (!decryptWith(passwordKey.cipher, GCRY_CIPHER_MODE_CBC, keyFor({0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6}),
                     ivFromSalt, encryptedKey))
        return {};
    encryptedKey.resize(keyData.keyBits / 8);
    return {PasswordCheck::Right, std::make_unique<AgilePages>(std::move(encryptedKey), std::move(keyData), pageKey)};
}

std::uint32_t read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// CryptoAPI RC4: a binary header (its algorithm and key size), then the verifier.
Unlocked unlockCryptoApi(const std::uint8_t* info, std::size_t size, const std::string& password,
                         std::uint32_t pageKey) {
    constexpr std::uint32_t kRc4 = 0x6801, kSha1 = 0x8004;
    constexpr std::size_t kHeaderStart = 8;  // after the flags and the header's size
    if (size < kHeaderStart + 32) return {};
    const std::uint32_t headerSize = read32(info + 4);
    const std::uint8_t* header = info + kHeaderStart;
    if (headerSize < 32 || size < kHeaderStart + headerSize + 60) return {};
    const std::uint32_t algorithm = read32(header + 8), hashAlgorithm = read32(header + 12);
    std::uint32_t keyBits = read32(header + 16);
    if (keyBits == 0) keyBits = 40;
    if (algorithm != kRc4 || hashAlgorithm != kSha1 || keyBits < 40 || keyBits > 128 || keyBits % 8 != 0) return {};
    const std::uint8_t* verifier = header + headerSize;
    if (read32(verifier) != 16 || read32(verifier + 36) != 20) return {};  // salt and hash sizes
    const Bytes salt(verifier + 4, verifier + 20);
    Bytes encrypted(verifier + 20, verifier + 36);  // the verifier, then its hash, one RC4 stream
    encrypted.insert(encrypted.end(), verifier + 40, verifier + 60);

    auto pages = std::make_unique<Rc4Pages>(hash(GCRY_MD_SHA1, concat(salt, utf16le(password))), keyBits, pageKey);
    if (!decryptWith(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, pages->keyFor(0), {}, encrypted)) return {};
    const Bytes verifierValue(encrypted.begin(), encrypted.begin() + 16);
    const Bytes verifierHash(encrypted.begin() + 16, encrypted.end());
    if (hash(GCRY_MD_SHA1, verifierValue) != verifierHash) return {PasswordCheck::Wrong, nullptr};
    return {PasswordCheck::Right, std::move(pages)};
}

}  // namespace

Unlocked unlockOfficeEncryption(const std::uint8_t* info, std::size_t size, const std::string& password,
                                std::uint32_t pageKey) {
    if (size < 8) return {};
    initialiseOnce();
    const int major = info[0] | info[1] << 8, minor = info[2] | info[3] << 8;
    if (major == 4 && minor == 4) return unlockAgile(info + 8, size - 8, password, pageKey);  // after a reserved word
    if ((major >= 2 && major <= 4 && minor == 2) || (major == 3 && minor == 3))
        return unlockCryptoApi(info + 4, size - 4, password, pageKey);
    return {};
}

}  // namespace dbaccess::mdb
