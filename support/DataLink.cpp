#include "support/DataLink.h"

#include "dbaccess/Engine.h"
#include "dbaccess/Secrets.h"

namespace support {

namespace {

std::string namePrefix(LinkRole role) {
    switch (role) {
        case LinkRole::Source: return "Conexión de origen: ";
        case LinkRole::Destination: return "Conexión de destino: ";
        case LinkRole::Unnamed: break;
    }
    return {};
}

}  // namespace

DataLink::DataLink(Dialogs& dialogs, LinkRole role) : dialogs_(dialogs), role_(role) {}

bool DataLink::Connected() const {
    auto& conn = const_cast<dbaccess::Connection&>(connection_);
    return conn.IsOpen() && !conn.session().broken();
}

dbaccess::ConnectSettings DataLink::settings() const {
    dbaccess::ConnectSettings s;
    s.provider = Provider.toStdString();
    s.server = Server.toStdString();
    s.database = Database.toStdString();
    s.user = User.toStdString();
    s.password = Password.toStdString();
    return s;
}

void DataLink::Connect(std::int16_t /*mode*/, std::int32_t /*options*/) {
    dbaccess::ConnectSettings s = settings();
    s.accessMode = false;
    open(s);
}

void DataLink::ConnectFile() {
    dbaccess::ConnectSettings s = settings();
    s.server.clear();
    s.user.clear();
    s.accessMode = accessMode_;
    open(s);
}

void DataLink::open(const dbaccess::ConnectSettings& s) {
    try {
        // A session that broke is let go before a new one opens; a failure of its last commit is
        // reported (the connection is closed all the same, so the next try opens afresh).
        if (connection_.IsOpen()) connection_.Close();
        dialogs_.runBlocking([&] { connection_.Open(s); });
    } catch (const dbaccess::Error& e) {
        throw connectFailure(e, s.password);
    }
}

// Engines keep passwords out of their messages; this makes sure of it before a failure leaves the
// session, in the error and in the connection's Errors alike. The first record is the one a
// message shows, so it and the error carry the connection's name; the others stay as they came.
dbaccess::Error DataLink::connectFailure(const dbaccess::Error& e, const std::string& password) {
    const std::string prefix = namePrefix(role_);
    std::vector<dbaccess::ProviderError> records = e.providerErrors();
    for (auto& r : records) r.description = dbaccess::withoutSecret(r.description, password);
    if (!records.empty()) {
        records.front().description.insert(0, prefix);
        connection_.errors().replace(records);
    }
    dbaccess::Error clean(e.number(), prefix + dbaccess::withoutSecret(e.description(), password), e.source(),
                          std::move(records));
    clean.stampConnection(e.connectionId());
    return clean;
}

void DataLink::OpenRecordset(const QString& source, dbaccess::Recordset& recordset, int cursorType, int lockType,
                             std::int32_t options, const std::vector<dbaccess::Value>& params) {
    recordset.Open(source.toStdString(), connection_, cursorType, lockType, options, params);
}

void DataLink::CloseRecordset(dbaccess::Recordset& recordset) { recordset.Close(); }

std::optional<long long> DataLink::CountRows(const QString& source) {
    if (!connection_.IsOpen()) return std::nullopt;
    try {
        dbaccess::Session& session = connection_.session();
        if (session.broken()) return std::nullopt;
        return session.countRows(session.translateSql(source.toStdString()));
    } catch (...) {
        return std::nullopt;  // a count is only for show: without one the bar just moves
    }
}

void DataLink::readAhead(const QString& table) {
    if (connection_.IsOpen()) connection_.session().readAhead(table.toStdString());
}

void DataLink::dropReadAhead() {
    if (connection_.IsOpen()) connection_.session().dropReadAhead();
}

QString DataLink::Jet40Provider() const {
    return QString::fromUtf8(dbaccess::kJet40Provider.data(), static_cast<qsizetype>(dbaccess::kJet40Provider.size()));
}

QString DataLink::Jet35Provider() const {
    return QString::fromUtf8(dbaccess::kJet35Provider.data(), static_cast<qsizetype>(dbaccess::kJet35Provider.size()));
}

QString DataLink::SqlProvider() const {
    return QString::fromUtf8(dbaccess::kSqlProvider.data(), static_cast<qsizetype>(dbaccess::kSqlProvider.size()));
}

}  // namespace support
