#include "dbaccess/mdb/DecryptedCopy.h"

#include "dbaccess/mdb/AccessErrors.h"
#include "dbaccess/mdb/FileHeader.h"
#include "dbaccess/mdb/WholeTransfer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace dbaccess::mdb {

namespace {

constexpr std::size_t kPagesPerBlock = 256;

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    return transferWhole(size, [&](std::size_t done, std::size_t left) { return ::write(fd, bytes + done, left); });
}

}  // namespace

UniqueFd decryptedCopy(const std::string& path, const PageDecryptor& pages, std::size_t pageSize,
                       const std::string& source) {
    auto fail = [&](const std::string& why) {
        return accessError(jet::ReaderFailed, "HY000",
                           "No se puede descifrar el archivo " + quotedFile(path) + ": " + why + ".", source);
    };
    UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) throw fail(systemReason(errno));
    UniqueFd out(::memfd_create("exportador-mdb-descifrado", MFD_CLOEXEC));
    if (!out) throw fail(systemReason(errno));
    std::vector<std::uint8_t> block(kPagesPerBlock * pageSize);
    for (std::uint32_t first = 0;; first += kPagesPerBlock) {
        const ssize_t got = ::pread(in.get(), block.data(), block.size(),
                                    static_cast<off_t>(first) * static_cast<off_t>(pageSize));
        if (got < 0) throw fail(systemReason(errno));
        const std::size_t whole = static_cast<std::size_t>(got) / pageSize;  // a partial last page is left out
        for (std::size_t i = 0; i < whole; ++i) {
            std::uint8_t* page = block.data() + i * pageSize;
            const auto number = static_cast<std::uint32_t>(first + i);
            if (number == 0)
                clearPageKey(page, pageSize);
            else if (!pages.decrypt(number, page, pageSize))
                throw fail("la página " + std::to_string(number) + " no se puede descifrar");
        }
        if (!writeAll(out.get(), block.data(), whole * pageSize)) throw fail(systemReason(errno));
        if (static_cast<std::size_t>(got) < block.size()) break;
    }
    return out;
}

}  // namespace dbaccess::mdb
