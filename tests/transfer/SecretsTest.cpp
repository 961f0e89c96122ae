// No password ever reaches a text the program writes. Every failure the layer creates (through a
// watcher on dbaccess::Error) and every dialog text, title, detail and progress line is recorded
// while "Conectar al Servidor" and "Importar" run over the places a password travels: a PostgreSQL
// login with a wrong and a right password through psqlODBC and through the libpq engine, a password
// written into the ODBC string itself and into a postgresql:// URI (also one libpq cannot decode), a DSN
// that does not exist, a SQL Server name with a password FreeTDS cannot be given, Access files
// with a wrong database password, and SQLite (which ignores passwords). Then every recorded text is
// searched for every password used.
#include "TransferFixture.h"
#include "tests/common/Prerequisites.h"
#include "tests/connect/FakeConnectForm.h"
#include "tests/odbc/LiveServers.h"

#include "connect/Command2.h"

#include <QDir>

#include <mutex>

namespace transfer_tests {
namespace {

// Passwords holding every character with a meaning in a connection string, blanks and a letter
// outside ASCII, so that no quoting can hide them. None is a word a driver writes of its own.
const std::vector<std::string> kPasswords = {
    "Cl4ve;Secr}eta= ñ",  // the PostgreSQL role's password
    "Otr4;Mal}a=Clave",   // a wrong password for that role
    "Pwd{En}La;Cadena",   // written into the ODBC string by hand
    "DsnClave;}=X9",      // for a DSN that does not exist
    "Tds};Nunca9",        // "}" with ";": FreeTDS cannot be given it
    "AccessMal4;}Clave",  // a wrong Access database password
    "SqliteIgnora;}Q7",   // SQLite has no passwords
    "Uri:Mal4@/Clave%",   // a wrong password written into a postgresql:// URI (percent-encoded there)
    "UriRota%ZZ9Clave",   // a URI password libpq cannot decode, which its message would quote
};

// `text` percent-encoded for the user-info part of a URI.
QString percentEncoded(const std::string& text) {
    return QString::fromLatin1(QByteArray::fromStdString(text).toPercentEncoding());
}
const char* const kRole = "exportador_secreto";

std::mutex recordedMutex;
std::vector<std::string>& recorded() {
    static std::vector<std::string> texts;
    return texts;
}
void recordError(const dbaccess::Error& e) {
    std::lock_guard lock(recordedMutex);
    recorded().push_back(e.description());
    recorded().push_back(e.source());
    for (const dbaccess::ProviderError& r : e.providerErrors()) {
        recorded().push_back(r.description);
        recorded().push_back(r.source);
        recorded().push_back(r.sqlState);
    }
}

class SecretsTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        recorded().clear();
        dbaccess::watchErrors(&recordError);
    }
    void TearDown() override { dbaccess::watchErrors(nullptr); }

    // "Conectar al Servidor" with these fields, answering Abort to any error, keeping every text;
    // counts the press in failedConnects when it left either side unconnected.
    void press(const std::map<QString, QString>& fields, bool accessSource = false) {
        support::ScriptedDialogs seen;
        support::FormObjects fresh{seen};
        connect_tests::FakeConnectForm window;
        window.accessSource = accessSource;
        window.jet35 = false;
        for (const auto& [tag, text] : fields) window.fields.set(tag, text);
        connecting::Command2_Click(window, fresh);
        ++presses;
        if (!fresh.SourceLink().Connected() || !fresh.DestLink().Connected()) ++failedConnects;
        keep(seen);
    }
    void keep(const support::ScriptedDialogs& seen) {
        for (const Shown& s : seen.shown())
            for (const QString& t :
                 {s.text, s.title, s.details, s.error.description, s.error.source, s.line1, s.line2, s.line3})
                shownTexts << t;
    }
    // Every recorded text that holds a password.
    std::vector<std::string> leaks() const {
        std::vector<std::string> out;
        for (const std::string& password : kPasswords) {
            for (const std::string& text : recorded())
                if (text.find(password) != std::string::npos) out.push_back(text);
            for (const QString& text : shownTexts)
                if (text.contains(QString::fromStdString(password))) out.push_back(text.toStdString());
        }
        return out;
    }

    // Every password searched for in every text recorded, once exactly `failures` of the presses
    // failed to connect (a wrong password that was let in, or a connect that failed where it should
    // not, would leave the search over texts that prove nothing).
    void expectNoLeak(int failures) {
        std::cout << "[          ] " << presses << " connects (" << failedConnects << " failed), " << recorded().size()
                  << " error texts and " << shownTexts.size() << " dialog texts searched for " << kPasswords.size()
                  << " passwords" << std::endl;
        EXPECT_EQ(failedConnects, failures) << "the scenarios failed where they should, and only there";
        const std::vector<std::string> found = leaks();
        EXPECT_TRUE(found.empty()) << (found.empty() ? "" : found.front());
    }

    QStringList shownTexts;
    int presses = 0;
    int failedConnects = 0;
};

TEST_F(SecretsTest, NoPasswordReachesAnErrorOrADialog) {
    source->exec({"CREATE TABLE CUENTAS (CODIGO TEXT, NOMBRE TEXT)",
                  "INSERT INTO CUENTAS VALUES ('1', 'uno'), ('1', 'otra vez uno'), ('2', NULL)"});
    dest->exec({"CREATE TABLE CUENTAS (CODIGO TEXT PRIMARY KEY, NOMBRE TEXT NOT NULL)"});
    const QString sqlitePassword = QString::fromStdString(kPasswords[6]);

    // SQLite on both sides, a password typed anyway; then an import with a duplicate and a refusal.
    press({{"databaseori", source->path()},
           {"passwordori", sqlitePassword},
           {"database", dest->path()},
           {"password", sqlitePassword},
           {"usuario", "alguien"}});
    {
        support::ScriptedDialogs seen;
        support::FormObjects fresh{seen};
        connect_tests::FakeConnectForm window;
        window.fields.set("databaseori", source->path());
        window.fields.set("passwordori", sqlitePassword);
        window.fields.set("database", dest->path());
        window.fields.set("password", sqlitePassword);
        connecting::Command2_Click(window, fresh);
        FakeTransferForm importForm;
        importForm.list.AddItem("CUENTAS");
        importForm.list.AddItem("NO_EXISTE");
        importForm.list.select(0);
        importForm.list.select(1);
        transfer::Command1_Click(importForm, fresh, transfer::CopyMode::Batched);
        keep(seen);
    }

    // A DSN that does not exist, and a SQL Server whose password FreeTDS cannot carry.
    press({{"databaseori", source->path()},
           {"Server", "DSN=exportador_no_existe"},
           {"database", "x"},
           {"usuario", "u"},
           {"password", QString::fromStdString(kPasswords[3])}});
    press({{"databaseori", source->path()},
           {"Server", "Driver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;Server=127.0.0.1;Port=1"},
           {"database", "x"},
           {"usuario", "sa"},
           {"password", QString::fromStdString(kPasswords[4])}});

    expectNoLeak(2);  // the missing DSN and the SQL Server; SQLite connects whatever password is typed
}

TEST_F(SecretsTest, NoAccessDatabasePasswordReachesAnErrorOrADialog) {
    const QDir fixtures(QStringLiteral(ACCESS_FIXTURES_DIR));
    if (!fixtures.exists()) SKIP_WITHOUT_ACCESS_FIXTURES("the Access test files are not in " << ACCESS_FIXTURES_DIR);
    for (const char* file :
         {"password_V2003_with-password.mdb", "ace/V2010_with-password.accdb", "ace/office-agile-4.2.accdb"})
        press({{"baseaccess", fixtures.filePath(file)},
               {"baseaccesspassword", QString::fromStdString(kPasswords[5])},
               {"database", dest->path()}},
              true);
    expectNoLeak(3);  // each file refuses the wrong password
}

// A role with a password, logged in wrongly, by hand in the string, then rightly with an import
// that meets a duplicate and a missing value; through psqlODBC and through the libpq engine.
TEST_F(SecretsTest, NoPostgresPasswordReachesAnErrorOrADialog) {
    if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
    source->exec({"CREATE TABLE CUENTAS (CODIGO TEXT, NOMBRE TEXT)",
                  "INSERT INTO CUENTAS VALUES ('1', 'uno'), ('1', 'otra vez uno'), ('2', NULL)"});
    const std::string database = odbctest::createPostgresDatabase();
    odbctest::runPsql(database, std::string("DROP ROLE IF EXISTS ") + kRole);
    odbctest::runPsql(database, std::string("CREATE ROLE ") + kRole + " LOGIN PASSWORD '" + kPasswords[0] + "'");
    odbctest::runPsql(database, "CREATE TABLE cuentas (codigo varchar(10) PRIMARY KEY, nombre varchar(20) NOT NULL)");
    odbctest::runPsql(database, std::string("GRANT ALL ON cuentas TO ") + kRole);
    const QString server = QStringLiteral("Driver=%1;Server=127.0.0.1;Port=%2")
                               .arg(odbctest::kPsqlOdbcDriver, QString::fromStdString(odbctest::postgresPort()));
    press({{"databaseori", source->path()},
           {"Server", server},
           {"database", QString::fromStdString(database)},
           {"usuario", kRole},
           {"password", QString::fromStdString(kPasswords[1])}});
    press({{"databaseori", source->path()},
           {"Server", server + QStringLiteral(";UID=%1;PWD={%2}").arg(kRole, QString::fromStdString(kPasswords[2]))},
           {"database", QString::fromStdString(database)}});
    {
        support::ScriptedDialogs seen;
        support::FormObjects fresh{seen};
        connect_tests::FakeConnectForm window;
        window.fields.set("databaseori", source->path());
        window.fields.set("Server", server);
        window.fields.set("database", QString::fromStdString(database));
        window.fields.set("usuario", kRole);
        window.fields.set("password", QString::fromStdString(kPasswords[0]));
        connecting::Command2_Click(window, fresh);
        EXPECT_TRUE(fresh.DestLink().Connected()) << "the right password opens the destination";
        FakeTransferForm importForm;
        importForm.list.AddItem("CUENTAS");
        importForm.list.select(0);
        transfer::Command1_Click(importForm, fresh, transfer::CopyMode::Batched);
        dbaccess::commitAllOpenSessions();
        keep(seen);
        EXPECT_EQ(odbctest::runPsql(database, "SELECT count(*) FROM cuentas"), "1");
        fresh.DestLink().Connection().Close();
    }
    // The same through the libpq engine: a wrong password typed, one in the URI, one libpq cannot
    // read, then the right one typed, with the import.
    const QString uri =
        QStringLiteral("postgresql://127.0.0.1:%1").arg(QString::fromStdString(odbctest::postgresPort()));
    press({{"databaseori", source->path()},
           {"Server", uri},
           {"database", QString::fromStdString(database)},
           {"usuario", kRole},
           {"password", QString::fromStdString(kPasswords[1])}});
    press({{"databaseori", source->path()},
           {"Server", QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
                          .arg(kRole, percentEncoded(kPasswords[7]), QString::fromStdString(odbctest::postgresPort()),
                               QString::fromStdString(database))}});
    press({{"databaseori", source->path()},
           {"Server", QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
                          .arg(kRole, QString::fromStdString(kPasswords[8]),
                               QString::fromStdString(odbctest::postgresPort()), QString::fromStdString(database))}});
    {
        support::ScriptedDialogs seen;
        support::FormObjects fresh{seen};
        connect_tests::FakeConnectForm window;
        window.fields.set("databaseori", source->path());
        window.fields.set("Server", uri);
        window.fields.set("database", QString::fromStdString(database));
        window.fields.set("usuario", kRole);
        window.fields.set("password", QString::fromStdString(kPasswords[0]));
        connecting::Command2_Click(window, fresh);
        EXPECT_TRUE(fresh.DestLink().Connected()) << "the right password opens the destination through libpq";
        odbctest::runPsql(database, "TRUNCATE cuentas");
        FakeTransferForm importForm;
        importForm.list.AddItem("CUENTAS");
        importForm.list.select(0);
        transfer::Command1_Click(importForm, fresh, transfer::CopyMode::Batched);
        dbaccess::commitAllOpenSessions();
        keep(seen);
        EXPECT_EQ(odbctest::runPsql(database, "SELECT count(*) FROM cuentas"), "1");
        fresh.DestLink().Connection().Close();
    }
    odbctest::runPsql("postgres", "DROP DATABASE " + database);
    odbctest::runPsql("postgres", std::string("DROP ROLE ") + kRole);
    // The five wrong passwords: typed and in the string on psqlODBC; typed, in the URI and
    // undecodable on libpq.
    expectNoLeak(5);
}

}  // namespace
}  // namespace transfer_tests
