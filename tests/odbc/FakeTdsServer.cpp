#include "tests/odbc/FakeTdsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace odbctest {

namespace {

constexpr int kWaitMilliseconds = 10000;

bool readExactly(int fd, unsigned char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kWaitMilliseconds) <= 0) return false;
        const ssize_t n = read(fd, into + got, size - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// One TDS packet: type and payload (the 8-byte header taken off).
bool readPacket(int fd, unsigned char& type, std::vector<unsigned char>& payload) {
    unsigned char header[8];
    if (!readExactly(fd, header, sizeof header)) return false;
    type = header[0];
    const std::size_t length = (static_cast<std::size_t>(header[2]) << 8) | header[3];
    if (length < 8) return false;
    payload.assign(length - 8, 0);
    return readExactly(fd, payload.data(), payload.size());
}

std::uint16_t little16(const std::vector<unsigned char>& data, std::size_t at) {
    return static_cast<std::uint16_t>(data.at(at) | (data.at(at + 1) << 8));
}

// The login's field at `slot` (an offset/length pair in characters of UTF-16), as UTF-8 for the
// ASCII and Latin-1 texts the tests use. The password's bytes are scrambled by the protocol: each
// was nibble-swapped and XORed with 0xA5.
std::string field(const std::vector<unsigned char>& login, std::size_t slot, bool scrambled) {
    const std::size_t offset = little16(login, slot);
    const std::size_t characters = little16(login, slot + 2);
    std::u16string text;
    for (std::size_t i = 0; i < characters; ++i) {
        unsigned char bytes[2] = {login.at(offset + 2 * i), login.at(offset + 2 * i + 1)};
        if (scrambled)
            for (unsigned char& b : bytes) {
                b ^= 0xA5;
                b = static_cast<unsigned char>((b << 4) | (b >> 4));
            }
        text += static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
    }
    std::string utf8;
    for (char16_t c : text) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

}  // namespace

FakeTdsServer::FakeTdsServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 1);
    thread_ = std::thread([this] { serve(); });
}

FakeTdsServer::~FakeTdsServer() {
    if (thread_.joinable()) thread_.join();
    close(listener_);
}

std::optional<TdsLogin> FakeTdsServer::login() {
    if (thread_.joinable()) thread_.join();
    return login_;
}

void FakeTdsServer::serve() {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, kWaitMilliseconds) <= 0) return;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    unsigned char type = 0;
    std::vector<unsigned char> payload;
    // PRELOGIN (0x12), answered with an empty option list: no encryption, go on to the login.
    if (readPacket(client, type, payload) && type == 0x12) {
        const unsigned char reply[] = {0x04, 0x01, 0x00, 0x09, 0x00, 0x00, 0x01, 0x00, 0xFF};
        if (write(client, reply, sizeof reply) == static_cast<ssize_t>(sizeof reply) && readPacket(client, type, payload) &&
            type == 0x10 && payload.size() >= 94) {
            // LOGIN7: offset/length pairs from byte 36 on: host, user, password, app, server,
            // extension, library, language, database.
            login_ = TdsLogin{field(payload, 40, false), field(payload, 44, true), field(payload, 68, false)};
        }
    }
    close(client);
}

}  // namespace odbctest
