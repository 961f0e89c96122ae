// A loopback TCP port that answers just enough of SQL Server's protocol (TDS) for a client to send
// its login, and records what the login carried: the user, the password and the database as the
// driver understood them from the connection string. That is the only way to see, without a SQL
// Server, what FreeTDS makes of a value the program wrote. By default the port then closes, so the
// client's connect fails at once. Given an answer for SQL batches, it accepts the login instead
// (as "Microsoft SQL Server") and answers each batch as told — done, one number, a result without
// rows, an error of a given number, or nothing at all — recording every batch's text. One client is served
// unless told more (each on its own thread, so two connections of one program may wait on each other); every
// wait is bounded.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace odbctest {

struct TdsLogin {
    std::string user, password, database;
};

// A column of a result given back: a text (nvarchar) or a whole number (int).
struct TdsColumn {
    std::string name;
    bool text = true;
};

// How a batch is answered.
struct TdsReply {
    // NumberedTable: a result without rows whose one column, ID, is an identity column (a table's
    // shape). InsertThenNumber: a procedure call's two statements, one changing a row and one
    // giving back `value` (as "INSERT …; SELECT SCOPE_IDENTITY()" run through sp_executesql).
    // SetInsertSet: three statements, the middle one changing a row (an INSERT between two SETs).
    // Rows: a result of `columns` holding `rows` (a number as its digits; nullopt a null), as a
    // catalogue procedure or a query gives it. Inserted: a procedure call's statement that changed
    // `value` rows.
    enum class Kind {
        Done,
        Number,
        NoRows,
        NumberedTable,
        InsertThenNumber,
        SetInsertSet,
        Error,
        Silence,
        Rows,
        Inserted
    } kind = Kind::Done;
    long value = 0;  // the number given back, or the error's number
    std::vector<TdsColumn> columns = {};
    std::vector<std::vector<std::optional<std::string>>> rows = {};
};
using TdsAnswer = std::function<TdsReply(const std::string& sql)>;

class FakeTdsServer {
public:
    FakeTdsServer();
    explicit FakeTdsServer(TdsAnswer answer, int clients = 1);
    ~FakeTdsServer();
    FakeTdsServer(const FakeTdsServer&) = delete;
    FakeTdsServer& operator=(const FakeTdsServer&) = delete;

    int port() const { return port_; }
    // Waits for the served client (at most a few seconds) and gives its login, if one arrived.
    std::optional<TdsLogin> login();
    // The texts of the batches received so far, with FreeTDS's transaction requests as "TM BEGIN",
    // "TM COMMIT" and "TM ROLLBACK".
    std::vector<std::string> batches() const;

private:
    void serve();
    void serveClient(int client);
    void serveBatches(int client);
    TdsAnswer answer_;
    mutable std::mutex mutex_;
    std::vector<std::string> batches_;
    int listener_ = -1;
    int port_ = 0;
    int clients_ = 1;
    std::optional<TdsLogin> login_;
    std::thread thread_;
};

}  // namespace odbctest
