#include "dbaccess/mdb/MdbEngine.h"

#include "dbaccess/mdb/AccessErrors.h"
#include "dbaccess/mdb/FileHeader.h"
#include "dbaccess/mdb/MdbSession.h"
#include "dbaccess/mdb/DecryptedCopy.h"
#include "dbaccess/mdb/OfficeEncryption.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace dbaccess::mdb {

namespace {

FileHeader readHeader(const std::string& path, const std::string& provider) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw accessError(jet::CannotFindFile, "HY024", "No se encuentra el archivo " + quotedFile(path) + ".",
                          provider);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int e = errno;
        throw accessError(jet::CannotFindFile, "HY000",
                          "No se puede abrir el archivo " + quotedFile(path) + ": " + systemReason(e) + ".", provider);
    }
    std::vector<std::uint8_t> page(4096);
    in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()));
    FileHeader header;
    if (!parseFileHeader(page.data(), static_cast<std::size_t>(in.gcount()), header) ||
        static_cast<std::size_t>(info.st_size) < 2 * header.pageSize())
        throw accessError(jet::UnrecognizedFormat, "HY000",
                          "Formato de base de datos no reconocido " + quotedFile(path) +
                              ": no es un archivo de base de datos de Access.",
                          provider);
    return header;
}

}  // namespace

std::unique_ptr<Session> openSession(const ConnectSettings& settings) { return openSession(settings, WorkerOptions{}); }

std::unique_ptr<Session> openSession(const ConnectSettings& settings, const WorkerOptions& options) {
    const std::string& provider = settings.provider;
    const std::string& file = settings.database;
    if (provider != kJet35Provider && provider != kJet40Provider)
        throw accessError(jet::UnrecognizedFormat, "HY000",
                          "El proveedor '" + provider + "' no abre archivos de Access; use '" +
                              std::string(kJet35Provider) + "' o '" + std::string(kJet40Provider) + "'.",
                          kEngineSource);
    FileHeader header = readHeader(file, provider);
    if (provider == kJet35Provider && !header.isJet3())
        throw accessError(jet::UnrecognizedFormat, "HY000",
                          "Formato de base de datos no reconocido " + quotedFile(file) + ": es un archivo " +
                              header.formatName() + ", que el proveedor Jet 3.5 no puede abrir.",
                          provider);
    // Encrypted pages: the header's verifier tells a wrong password, and the right one decrypts
    // the file into a copy the readers read. A header this program does not understand leaves
    // nobody able to tell, so the operator hears what the file is, never that the password is wrong.
    if (header.encryption != PageEncryption::None) {
        const Unlocked unlocked = unlockOfficeEncryption(header.encryptionInfo.data(), header.encryptionInfo.size(),
                                                         settings.password, header.pageKey);
        if (unlocked.check == PasswordCheck::Wrong)
            throw accessError(jet::NotValidPassword, "28000",
                              "No es una contraseña válida para el archivo " + quotedFile(file) + ".", provider);
        if (unlocked.check == PasswordCheck::Unknown)
            throw accessError(jet::UnrecognizedFormat, "HY000",
                              "No se puede abrir el archivo " + quotedFile(file) + ": sus páginas están cifradas con " +
                                  header.encryptionName() +
                                  ", un método que este programa no lee. Quite la contraseña de la base de datos en "
                                  "Access y vuelva a intentarlo.",
                              provider);
        UniqueFd copy = decryptedCopy(file, *unlocked.pages, header.pageSize(), provider);
        header.password.clear();
        return std::make_unique<MdbSession>(file, provider, std::move(header), options, std::move(copy));
    }
    // A file without a password opens whatever the field holds, as with Jet. A mismatch is a wrong
    // password only when the first page holds together; a damaged one can show any "password".
    if (!header.password.empty() && header.password != settings.password) {
        if (!header.damage.empty())
            throw accessError(jet::UnrecognizedFormat, "HY000",
                              "El archivo " + quotedFile(file) + " está dañado: " + header.damage + ".", provider);
        throw accessError(jet::NotValidPassword, "28000",
                          "No es una contraseña válida para el archivo " + quotedFile(file) + ".", provider);
    }
    header.password.clear();  // checked; the session has no further use for it
    return std::make_unique<MdbSession>(file, provider, std::move(header), options);
}

}  // namespace dbaccess::mdb
