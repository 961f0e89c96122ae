#include "tests/odbc/FakeTdsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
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

void putLittle16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
void putLittle32(std::vector<unsigned char>& out, unsigned long v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}
void putUcs2(std::vector<unsigned char>& out, const std::string& ascii) {
    for (char c : ascii) putLittle16(out, static_cast<unsigned char>(c));
}

// DONE: status, current command, row count (8 bytes from TDS 7.2 on).
void putDone(std::vector<unsigned char>& out, unsigned status, unsigned long long rows = 0) {
    out.push_back(0xFD);
    putLittle16(out, status);
    putLittle16(out, 0xC1);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>((rows >> (8 * i)) & 0xFF));
}

// Sends `payload` as one reply packet (type 4), the server's process id 55 in the header.
bool sendReply(int fd, const std::vector<unsigned char>& payload) {
    std::vector<unsigned char> packet = {0x04, 0x01, 0, 0, 0x00, 55, 0x01, 0x00};
    packet.insert(packet.end(), payload.begin(), payload.end());
    packet[2] = static_cast<unsigned char>(packet.size() >> 8);
    packet[3] = static_cast<unsigned char>(packet.size() & 0xFF);
    return write(fd, packet.data(), packet.size()) == static_cast<ssize_t>(packet.size());
}

std::vector<unsigned char> loginAccepted() {
    std::vector<unsigned char> out;
    const std::string product = "Microsoft SQL Server";
    out.push_back(0xAD);
    putLittle16(out, static_cast<unsigned>(10 + 2 * product.size()));
    out.push_back(0x01);                              // accepted, SQL interface
    out.insert(out.end(), {0x74, 0x00, 0x00, 0x04});  // TDS 7.4
    out.push_back(static_cast<unsigned char>(product.size()));
    putUcs2(out, product);
    out.insert(out.end(), {0x10, 0x00, 0x00, 0x00});  // version 16
    putDone(out, 0x0000);
    return out;
}

// One int column, with one row holding `value` or with none; named ID and an identity column
// when `identity`. The DONE token that ends it is the caller's.
void putNumberRows(std::vector<unsigned char>& out, std::optional<long> value, bool identity = false) {
    out.push_back(0x81);  // COLMETADATA
    putLittle16(out, 1);
    putLittle32(out, 0);                           // user type
    putLittle16(out, identity ? 0x0010 : 0x0000);  // flags: fIdentity
    out.push_back(0x38);                           // INT4
    out.push_back(identity ? 2 : 0);               // name
    if (identity) putUcs2(out, "ID");
    if (value) {
        out.push_back(0xD1);  // ROW
        putLittle32(out, static_cast<unsigned long>(*value));
    }
}

std::vector<unsigned char> numberResult(std::optional<long> value, bool identity = false) {
    std::vector<unsigned char> out;
    putNumberRows(out, value, identity);
    putDone(out, 0x0010, value ? 1 : 0);  // DONE_COUNT
    return out;
}

// What SQL Server sends for sp_executesql of "INSERT …; SELECT SCOPE_IDENTITY()": one DONEINPROC
// per statement (more to come, with a count), the procedure's return status, and DONEPROC.
std::vector<unsigned char> insertThenNumber(long value) {
    std::vector<unsigned char> out;
    auto doneInProc = [&](unsigned long long rows) {
        putDone(out, 0x0011, rows);  // DONE_MORE | DONE_COUNT
        out[out.size() - 13] = 0xFF;
    };
    doneInProc(1);
    putNumberRows(out, value);
    doneInProc(1);
    out.push_back(0x79);  // RETURNSTATUS
    putLittle32(out, 0);
    putDone(out, 0x0000);
    out[out.size() - 13] = 0xFE;  // DONEPROC
    return out;
}

std::vector<unsigned char> errorResult(long number) {
    const std::string text = "Mensaje de prueba del servidor";
    std::vector<unsigned char> body;
    putLittle32(body, static_cast<unsigned long>(number));
    body.push_back(1);   // state
    body.push_back(14);  // class
    putLittle16(body, static_cast<unsigned>(text.size()));
    putUcs2(body, text);
    body.push_back(0);     // server name
    body.push_back(0);     // procedure name
    putLittle32(body, 1);  // line
    std::vector<unsigned char> out = {0xAA};
    putLittle16(out, static_cast<unsigned>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    putDone(out, 0x0002);  // DONE_ERROR
    return out;
}

// A result of text and number columns, ended by a DONE with its count of rows.
std::vector<unsigned char> rowsResult(const std::vector<TdsColumn>& columns,
                                      const std::vector<std::vector<std::optional<std::string>>>& rows) {
    std::vector<unsigned char> out;
    out.push_back(0x81);  // COLMETADATA
    putLittle16(out, static_cast<unsigned>(columns.size()));
    for (const TdsColumn& c : columns) {
        putLittle32(out, 0);       // user type
        putLittle16(out, 0x0001);  // flags: nullable
        if (c.text) {
            out.push_back(0xE7);  // NVARCHAR
            putLittle16(out, 512);
            out.insert(out.end(), {0x09, 0x04, 0xD0, 0x00, 0x34});  // collation
        } else {
            out.push_back(0x26);  // INTN
            out.push_back(4);
        }
        out.push_back(static_cast<unsigned char>(c.name.size()));
        putUcs2(out, c.name);
    }
    for (const auto& row : rows) {
        out.push_back(0xD1);  // ROW
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::optional<std::string>& v = i < row.size() ? row[i] : std::nullopt;
            if (columns[i].text) {
                if (!v) {
                    putLittle16(out, 0xFFFF);
                    continue;
                }
                putLittle16(out, static_cast<unsigned>(2 * v->size()));
                putUcs2(out, *v);
            } else if (!v) {
                out.push_back(0);
            } else {
                out.push_back(4);
                putLittle32(out, static_cast<unsigned long>(std::stol(*v)));
            }
        }
    }
    putDone(out, 0x0010, rows.size());  // DONE_COUNT
    return out;
}

// A procedure call's one statement that changed `rows` rows: DONEINPROC with its count, the
// procedure's return status, DONEPROC.
std::vector<unsigned char> insertedRows(long rows) {
    std::vector<unsigned char> out;
    putDone(out, 0x0011, static_cast<unsigned long long>(rows));  // DONE_MORE | DONE_COUNT
    out[out.size() - 13] = 0xFF;
    out.push_back(0x79);  // RETURNSTATUS
    putLittle32(out, 0);
    putDone(out, 0x0000);
    out[out.size() - 13] = 0xFE;  // DONEPROC
    return out;
}

// A request's payload across packets, up to the one marked last.
bool readRequest(int fd, unsigned char& type, std::vector<unsigned char>& payload) {
    payload.clear();
    for (;;) {
        unsigned char header[8];
        if (!readExactly(fd, header, sizeof header)) return false;
        type = header[0];
        const std::size_t length = (static_cast<std::size_t>(header[2]) << 8) | header[3];
        if (length < 8) return false;
        std::vector<unsigned char> part(length - 8);
        if (!readExactly(fd, part.data(), part.size())) return false;
        payload.insert(payload.end(), part.begin(), part.end());
        if (header[1] & 0x01) return true;
    }
}

// The same for "SET …; INSERT …; SET …": only the INSERT reports a count.
std::vector<unsigned char> setInsertSet() {
    std::vector<unsigned char> out;
    auto doneInProc = [&](unsigned status, unsigned long long rows) {
        putDone(out, status, rows);
        out[out.size() - 13] = 0xFF;
    };
    doneInProc(0x0001, 0);
    doneInProc(0x0011, 1);
    doneInProc(0x0001, 0);
    out.push_back(0x79);  // RETURNSTATUS
    putLittle32(out, 0);
    putDone(out, 0x0000);
    out[out.size() - 13] = 0xFE;  // DONEPROC
    return out;
}

}  // namespace

FakeTdsServer::FakeTdsServer() : FakeTdsServer(TdsAnswer()) {}

FakeTdsServer::FakeTdsServer(TdsAnswer answer, int clients) : answer_(std::move(answer)), clients_(clients) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, clients_);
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
    std::vector<std::thread> served;
    for (int i = 0; i < clients_; ++i) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, kWaitMilliseconds) <= 0) break;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) break;
        served.emplace_back([this, client] { serveClient(client); });
    }
    for (std::thread& t : served) t.join();
}

void FakeTdsServer::serveClient(int client) {
    unsigned char type = 0;
    std::vector<unsigned char> payload;
    // PRELOGIN (0x12), answered with an empty option list: no encryption, go on to the login.
    if (readPacket(client, type, payload) && type == 0x12) {
        const unsigned char reply[] = {0x04, 0x01, 0x00, 0x09, 0x00, 0x00, 0x01, 0x00, 0xFF};
        if (write(client, reply, sizeof reply) == static_cast<ssize_t>(sizeof reply) &&
            readPacket(client, type, payload) && type == 0x10 && payload.size() >= 94) {
            // LOGIN7: offset/length pairs from byte 36 on: host, user, password, app, server,
            // extension, library, language, database.
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!login_)
                    login_ = TdsLogin{field(payload, 40, false), field(payload, 44, true), field(payload, 68, false)};
            }
            if (answer_ && sendReply(client, loginAccepted())) serveBatches(client);
        }
    }
    close(client);
}

std::vector<std::string> FakeTdsServer::batches() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return batches_;
}

void FakeTdsServer::serveBatches(int client) {
    unsigned char type = 0;
    std::vector<unsigned char> payload;
    while (readRequest(client, type, payload)) {
        if (type == 0x06) {  // attention: the client gave up waiting
            std::vector<unsigned char> done;
            putDone(done, 0x0020);
            if (!sendReply(client, done)) return;
            continue;
        }
        if (type == 0x0E && payload.size() >= 6) {
            // A transaction manager request (how FreeTDS begins, commits and rolls back): recorded
            // as "TM BEGIN", "TM COMMIT" or "TM ROLLBACK", and done.
            const std::size_t headers = payload[0] | (payload[1] << 8) | (payload[2] << 16) |
                                        (static_cast<std::size_t>(payload[3]) << 24);
            const unsigned request = headers + 1 < payload.size() ? little16(payload, headers) : 0;
            const std::string name = request == 5   ? "BEGIN"
                                     : request == 7 ? "COMMIT"
                                     : request == 8 ? "ROLLBACK"
                                                    : std::to_string(request);
            std::lock_guard<std::mutex> lock(mutex_);
            batches_.push_back("TM " + name);
        }
        if (type != 0x01 && type != 0x03) {  // transaction requests and the like: done
            std::vector<unsigned char> done;
            putDone(done, 0x0000);
            if (!sendReply(client, done)) return;
            continue;
        }
        // SQL batch: the headers' total length first, then the text in UTF-16. A remote procedure
        // call (a prepared statement's execution) carries its text and parameters in UTF-16 among
        // other bytes: its ASCII characters are enough to tell which statement it is.
        if (payload.size() < 4) return;
        const std::size_t headers = payload[0] | (payload[1] << 8) | (payload[2] << 16) |
                                    (static_cast<std::size_t>(payload[3]) << 24);
        std::string text;
        if (type == 0x01) {
            for (std::size_t i = headers; i + 1 < payload.size(); i += 2) text += static_cast<char>(payload[i]);
        } else {
            // Its UTF-16 strings need not start at an even offset: both alignments are read.
            text = "RPC";
            for (std::size_t start : {headers, headers + 1}) {
                text += ' ';
                for (std::size_t i = start; i + 1 < payload.size(); i += 2)
                    if (payload[i + 1] == 0 && payload[i] >= 0x20 && payload[i] < 0x7F)
                        text += static_cast<char>(payload[i]);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            batches_.push_back(text);
        }
        const TdsReply reply = answer_(text);
        std::vector<unsigned char> out;
        switch (reply.kind) {
            case TdsReply::Kind::Done: putDone(out, 0x0000); break;
            case TdsReply::Kind::Number: out = numberResult(reply.value); break;
            case TdsReply::Kind::NoRows: out = numberResult(std::nullopt); break;
            case TdsReply::Kind::NumberedTable: out = numberResult(std::nullopt, true); break;
            case TdsReply::Kind::InsertThenNumber: out = insertThenNumber(reply.value); break;
            case TdsReply::Kind::SetInsertSet: out = setInsertSet(); break;
            case TdsReply::Kind::Error: out = errorResult(reply.value); break;
            case TdsReply::Kind::Rows: out = rowsResult(reply.columns, reply.rows); break;
            case TdsReply::Kind::Inserted: out = insertedRows(reply.value); break;
            case TdsReply::Kind::Silence: continue;
        }
        if (!sendReply(client, out)) return;
    }
}

}  // namespace odbctest
