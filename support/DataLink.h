// One database session: the connection texts the window writes (provider, server, database, user,
// password, Access mode), the connection they open, and the opening and closing of recordsets on
// it. The connection object exists from the start, closed until Connect or ConnectFile opens it.
// Connected reports false once the session's connection is known to be broken, so that
// "Conectar al Servidor" opens it again. The password never appears in an error or a message.
//
// The window has two sessions whose failures read alike ("cannot open the database …"), so a link
// knows which of them it is, and a failed connect says so before the engine's or driver's own
// words ("Conexión de destino: …"); otherwise an empty "Base de Datos" could be either frame's.
#pragma once

#include "dbaccess/Connection.h"
#include "dbaccess/Recordset.h"
#include "support/Dialogs.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace support {

// Which of the window's two sessions a link is; Unnamed links (tests, tools) add nothing to errors.
enum class LinkRole { Unnamed, Source, Destination };

class DataLink {
public:
    explicit DataLink(Dialogs& dialogs, LinkRole role = LinkRole::Unnamed);
    LinkRole Role() const { return role_; }

    bool Connected() const;
    void setAccessMode(bool on) { accessMode_ = on; }
    bool AccessMode() const { return accessMode_; }
    dbaccess::Connection& Connection() { return connection_; }

    QString Provider, Server, Database, User, Password;

    // Opens a server session from the texts (the two numbers are accepted and not used). The
    // blocking open runs through Dialogs::runBlocking so the window keeps painting.
    void Connect(std::int16_t mode, std::int32_t options);
    // Opens the Access file named in Database with Provider, Password and AccessMode.
    void ConnectFile();

    void OpenRecordset(const QString& source, dbaccess::Recordset& recordset, int cursorType, int lockType,
                       std::int32_t options, const std::vector<dbaccess::Value>& params = {});
    void CloseRecordset(dbaccess::Recordset& recordset);
    // How many rows OpenRecordset(source) would give, when the engine can tell in a moment (see
    // dbaccess::Session::countRows); nothing when it cannot or the connection is not open. Never
    // fails and never touches the connection's Errors.
    std::optional<long long> CountRows(const QString& source);
    // Tells the session that the next recordset will be opened on `table`, so that an engine that
    // reads through a reader of its own can ask it now (see dbaccess::Session::readAhead);
    // dropReadAhead withdraws it. Neither fails nor touches the connection's Errors, nor changes
    // what any recordset reads.
    void readAhead(const QString& table);
    void dropReadAhead();

    QString Jet40Provider() const;
    QString Jet35Provider() const;
    QString SqlProvider() const;

private:
    dbaccess::ConnectSettings settings() const;
    void open(const dbaccess::ConnectSettings& s);
    dbaccess::Error connectFailure(const dbaccess::Error& e, const std::string& password);
    Dialogs& dialogs_;
    LinkRole role_;
    dbaccess::Connection connection_;
    bool accessMode_ = false;
};

}  // namespace support
