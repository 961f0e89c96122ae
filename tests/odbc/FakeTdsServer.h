// A loopback TCP port that answers just enough of SQL Server's protocol (TDS) for a client to send
// its login, and records what the login carried: the user, the password and the database as the
// driver understood them from the connection string. That is the only way to see, without a SQL
// Server, what FreeTDS makes of a value the program wrote. The port then closes, so the client's
// connect fails at once. One client is served; the wait for it is bounded.
#pragma once

#include <optional>
#include <string>
#include <thread>

namespace odbctest {

struct TdsLogin {
    std::string user, password, database;
};

class FakeTdsServer {
public:
    FakeTdsServer();
    ~FakeTdsServer();
    FakeTdsServer(const FakeTdsServer&) = delete;
    FakeTdsServer& operator=(const FakeTdsServer&) = delete;

    int port() const { return port_; }
    // Waits for the served client (at most a few seconds) and gives its login, if one arrived.
    std::optional<TdsLogin> login();

private:
    void serve();
    int listener_ = -1;
    int port_ = 0;
    std::optional<TdsLogin> login_;
    std::thread thread_;
};

}  // namespace odbctest
