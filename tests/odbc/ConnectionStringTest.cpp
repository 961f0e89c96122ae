// Connection strings: values that hold the string's own punctuation are brace-quoted so that they
// can neither end their attribute nor add one, the session's fields replace the string's own
// attributes, and a password full of punctuation really reaches the server intact — through
// psqlODBC to PostgreSQL, and through FreeTDS, which reads braces its own way, to a loopback port
// that records the login FreeTDS sends.
#include "dbaccess/Error.h"
#include "dbaccess/odbc/ConnectionString.h"
#include "dbaccess/odbc/OdbcEngine.h"
#include "tests/common/Prerequisites.h"
#include "tests/odbc/FakeTdsServer.h"
#include "tests/odbc/LiveServers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

using namespace dbaccess;
using namespace dbaccess::odbc;

namespace {

// Holds leading and trailing blanks, ";", "=", "{" and "}", each of which connection strings treat
// specially; it is used both for written text and for a real login.
const char* const kNastyPassword = " a;b}c=d {e} ";

// Writing and then parsing must give back the same three attributes for values that are empty, are
// only braces or separators, look like attributes, or hold non-ASCII letters.
TEST(ConnectionStringTest, EveryValueReadsBackExactlyAfterWriting) {
    const std::vector<std::string> values = {"plain", kNastyPassword, "}",      "}}",           "{",    ";", "=",
                                             "",      " lead",        "trail ", "PWD=x;UID=sa", "ñandú"};
    for (const std::string& value : values) {
        const Attributes written = {{"Driver", "/x/lib.so"}, {"PWD", value}, {"UID", "u"}};
        const Attributes read = parseConnectionString(writeConnectionString(written));
        // A value split at a stray ";" would give more than three attributes, and a swallowed one
        // would give fewer.
        ASSERT_EQ(read.size(), 3u) << value;  // no attribute gained or lost
        EXPECT_EQ(read[1].key, "PWD");
        EXPECT_EQ(read[1].value, value);
        EXPECT_EQ(read[2].value, "u");
    }
}

TEST(ConnectionStringTest, PlainValuesStayBareAndOthersAreBraced) {
    EXPECT_EQ(writeAttributeValue("5432"), "5432");
    EXPECT_EQ(writeAttributeValue("/usr/lib/x.so"), "/usr/lib/x.so");
    // Braced because of the ";", with the inner "}" doubled so that it cannot close the braces
    // early.
    EXPECT_EQ(writeAttributeValue("a;b}c"), "{a;b}}c}");
    EXPECT_EQ(writeAttributeValue(" x"), "{ x}");
    // An empty value is written as "{}" rather than as nothing.
    EXPECT_EQ(writeAttributeValue(""), "{}");
}

TEST(ConnectionStringTest, MalformedTextFailsWithoutEchoingIt) {
    // The inputs are an unclosed brace, text without "=", and an empty key; the first holds
    // "secreto" after PWD=, which the error text must not repeat.
    for (const char* text : {"Driver={x;PWD=secreto", "justtext", "=value"}) {
        try {
            parseConnectionString(text);
            ADD_FAILURE() << "accepted a malformed string";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), errc::InvalidArgument);
            EXPECT_EQ(e.description().find("secreto"), std::string::npos);
        }
    }
}

// A field typed to add or change an attribute ("x;Driver=…", a closing brace, "=") stays one value
// of its own attribute, whichever field holds it and whichever way the string is built: the
// string read back has exactly the attributes it was built with, the driver unchanged.
TEST(ConnectionStringTest, NoFieldAddsOrChangesAnAttribute) {
    const std::vector<std::string> hostile = {
        "x;Driver=/tmp/otro.so",
        "}};DSN=otra",
        "a=b",
        "{Driver=x}",
        " ;PWD=robada; ",
        "x};Database=otra",
        "}",
        "{",
        ";;",
        "Driver={/tmp/otro.so}",
        "x}=y;z",
        "ñ;ü=}",
    };
    // Counts the checks made, so the final line proves that no combination was skipped.
    std::size_t built = 0;
    for (const std::string& value : hostile) {
        for (const char* field : {"Database", "UID", "PWD"}) {
            ConnectSettings settings;
            // The string already names a driver, which no field value may change.
            settings.server = "Driver=/usr/lib/x.so;Server=h";
            (std::string(field) == "Database" ? settings.database
             : std::string(field) == "UID"    ? settings.user
                                              : settings.password) = value;
            for (const Attributes& attributes :
                 {attributesForConnectionString(settings), attributesForSqlServer(settings, "/usr/lib/x.so", false)}) {
                ++built;
                const Attributes read = parseConnectionString(connectionText(attributes));
                // Any attribute gained or lost shows up here, before the key-by-key comparison.
                ASSERT_EQ(read.size(), attributes.size()) << field << " = " << value;
                for (std::size_t i = 0; i < read.size(); ++i) {
                    EXPECT_EQ(read[i].key, attributes[i].key) << field << " = " << value;
                    EXPECT_EQ(read[i].value, attributes[i].value) << field << " = " << value;
                }
                ASSERT_NE(findAttribute(read, "Driver"), nullptr);
                EXPECT_EQ(*findAttribute(read, "Driver"), "/usr/lib/x.so") << field << " = " << value;
                ASSERT_NE(findAttribute(read, field), nullptr) << field << " = " << value;
                EXPECT_EQ(*findAttribute(read, field), value);
                // "}};DSN=otra" is the value that tries to add a DSN.
                EXPECT_EQ(findAttribute(read, "DSN"), nullptr) << field << " = " << value;
            }
        }
    }
    // 12 values × 3 fields × 2 builders = 72.
    EXPECT_EQ(built, hostile.size() * 3 * 2);
}

TEST(ConnectionStringTest, FilledFieldsReplaceTheStringsOwnAttributes) {
    ConnectSettings settings;
    // The string's own attributes include a lower-case "database" and an attribute that no field
    // covers.
    settings.server = "DSN=ventas;database=vieja;Uid=old;Fetch=10";
    settings.database = "nueva";
    settings.user = "";  // empty fields leave the string's value
    settings.password = "p;w";
    const Attributes a = attributesForConnectionString(settings);
    EXPECT_EQ(*findAttribute(a, "Database"), "nueva");
    EXPECT_EQ(*findAttribute(a, "UID"), "old");
    EXPECT_EQ(*findAttribute(a, "PWD"), "p;w");
    // The field replaces the string's attribute and does not add one: exactly one Database key
    // remains, in any letter case.
    EXPECT_EQ(std::count_if(a.begin(), a.end(), [](const Attribute& x) { return equalsNoCase(x.key, "database"); }), 1);
}

TEST(ConnectionStringTest, SqlServerNamesAreGivenToFreeTdsAsAHostAndAPort) {
    const struct {
        const char* typed;
        const char* server;
        const char* port;
    } cases[] = {
        {"server1", "server1", "1433"},
        {"127.0.0.1", "127.0.0.1", "1433"},
        {"server1,1500", "server1", "1500"},
        {"server1, 1500", "server1", "1500"},
        {"tcp:server1,1433", "server1", "1433"},
        {"TCP:server1", "server1", "1433"},
        {"server1\\SQLEXPRESS", "server1\\SQLEXPRESS", ""},
        {"server1\\SQLEXPRESS,1500", "server1", "1500"},
        {"(local)", "localhost", "1433"},
        {"(LOCAL)\\inst", "localhost\\inst", ""},
        {".", "localhost", "1433"},
        {"[::1],1433", "[::1]", "1433"},
    };
    // A blank after the comma and a "tcp:" prefix in any case are dropped. A named instance
    // without a port keeps its backslash and gets no port, and "(local)" and "." become localhost.
    for (const auto& c : cases) {
        const FreeTdsAddress address = freeTdsAddress(c.typed);
        EXPECT_EQ(address.server, c.server) << c.typed;
        EXPECT_EQ(address.port, c.port) << c.typed;
    }
    // An empty port, letters, 0, a port above 65535, and digits mixed with letters must each be
    // refused with InvalidArgument.
    for (const char* bad : {"server1,", "server1,abc", "server1,0", "server1,65536", "server1,14x3"}) {
        try {
            freeTdsAddress(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), errc::InvalidArgument) << bad;
        }
    }

    ConnectSettings settings;
    settings.server = "tcp:db,1433";
    settings.database = "Contable";
    settings.user = "sa";
    settings.password = "x;y";
    // The typed "tcp:db,1433" must reach the driver as separate Server and Port attributes.
    const Attributes a = attributesForSqlServer(settings, kFreeTdsDriverPath, true);
    EXPECT_EQ(*findAttribute(a, "Driver"), kFreeTdsDriverPath);
    EXPECT_EQ(*findAttribute(a, "Server"), "db");
    EXPECT_EQ(*findAttribute(a, "Port"), "1433");
    EXPECT_EQ(*findAttribute(a, "PWD"), "x;y");
    EXPECT_NE(findAttribute(a, "TDS_Version"), nullptr) << "FreeTDS keeps the login timeout only with a fixed version";
}

TEST(ConnectionStringTest, PsqlOdbcIsToldToStreamUnlessTheStringSaysOtherwise) {
    // The string's own Fetch value must survive the options that are added.
    Attributes a = parseConnectionString("Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so;Fetch=50");
    ASSERT_TRUE(namesPsqlOdbc(a));
    addPsqlOdbcOptions(a);
    EXPECT_EQ(*findAttribute(a, "UseDeclareFetch"), "1");
    EXPECT_EQ(*findAttribute(a, "Fetch"), "50");
    // Detection goes by the driver's file: the FreeTDS library is not psqlODBC.
    EXPECT_FALSE(namesPsqlOdbc(parseConnectionString("Driver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so")));
}

TEST(ConnectionStringTest, TheSqliteDriverIsToldToStepUnlessTheStringSaysOtherwise) {
    Attributes a = parseConnectionString("Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
    ASSERT_TRUE(namesSqliteOdbc(a));
    addSqliteOdbcOptions(a);
    ASSERT_NE(findAttribute(a, "StepAPI"), nullptr);
    EXPECT_EQ(*findAttribute(a, "StepAPI"), "1");
    // A lower-case "stepapi=0" counts as the same attribute and is kept, and it is found under
    // "StepAPI".
    Attributes own = parseConnectionString("Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;stepapi=0");
    addSqliteOdbcOptions(own);
    EXPECT_EQ(*findAttribute(own, "StepAPI"), "0");
    EXPECT_FALSE(namesSqliteOdbc(parseConnectionString("Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so")));
}

TEST(ConnectionStringTest, ValuesAreWrittenInTheFormFreeTdsReadsBack) {
    struct Case {
        const char* value;
        std::optional<std::string> written;  // nullopt: no form carries it
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a}b", "a}b"},  // bare: FreeTDS does not undo "}}"
        {"}", "}"},
        {"a=b c ", "a=b c "},  // FreeTDS keeps blanks and "=" of a bare value
        {"", ""},
        {"a;b", "{a;b}"},
        {"{abc", "{{abc}"},  // a bare value may not begin with "{"
        {"a;b=c d ", "{a;b=c d }"},
        // A "}" inside braces: 1.3.17 keeps "}}" as it is, later releases read it as "}" and refuse a lone one.
        {"a;b}", std::nullopt},
        {"a;}b", std::nullopt},
        {"a};b", std::nullopt},  // "};" would also end a braced value early, ";" a bare one
        {"{x}", std::nullopt},
        {" a;b}c=d {e} ", std::nullopt},
    };
    // A value stays bare where FreeTDS keeps it bare. It is braced only when a ";" or a leading
    // "{" needs it, and refused (nullopt) whenever braces would have to hold a "}".
    for (const Case& c : cases) EXPECT_EQ(writeAttributeValueForFreeTds(c.value), c.written) << c.value;

    const Attributes a = {{"Driver", kFreeTdsDriverPath}, {"Server", "db,1433"}, {"PWD", "x;y"}};
    EXPECT_TRUE(namesFreeTds(a));
    // In FreeTDS's form PWD is braced, and every value, the last one too, is followed by ";".
    EXPECT_EQ(connectionText(a), std::string("Driver=") + kFreeTdsDriverPath + ";Server=db,1433;PWD={x;y};")
        << "every value ends with \";\", so a braced value last in the string is not read past its end";
    // Any other driver name is not FreeTDS and gets ODBC's own form.
    EXPECT_FALSE(namesFreeTds({{"Driver", "ODBC Driver 18 for SQL Server"}}));
    // In ODBC's form the inner "}" is doubled, and no ";" follows the last value.
    EXPECT_EQ(connectionText({{"Driver", "ODBC Driver 18 for SQL Server"}, {"PWD", "x;y}"}}),
              "Driver=ODBC Driver 18 for SQL Server;PWD={x;y}}}")
        << "Microsoft's driver reads ODBC's \"}}\"";
}

TEST(ConnectionStringTest, AValueFreeTdsCannotReadIsRefusedNamingTheFieldNotTheValue) {
    const struct {
        const char* key;
        const char* field;
    } cases[] = {{"PWD", "contraseña"}, {"Database", "base de datos"}, {"UID", "usuario"}};
    // Each key maps to the field name the refusal must show, while the value holding "};" must
    // never appear in it.
    for (const auto& c : cases) {
        try {
            writeConnectionStringForFreeTds({{"Driver", kFreeTdsDriverPath}, {c.key, "Clave};Secreta"}});
            ADD_FAILURE() << c.key << " was written";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), errc::InvalidArgument);
            EXPECT_NE(e.description().find(c.field), std::string::npos) << e.description();
            EXPECT_EQ(e.description().find("Clave"), std::string::npos) << "the value must not be shown";
        }
    }
}

// The refusal reads the same whatever the password holds besides "};" — also a password that is
// itself a piece of the refusal's text (the fuzzer's inputs), so a search for it proves nothing
// and only the equal texts do.
TEST(ConnectionStringTest, AFreeTdsRefusalIsTheSameWhateverThePassword) {
    // Returns the refusal's text, or "written" when the password was accepted.
    auto refusal = [](const std::string& password) {
        try {
            writeConnectionStringForFreeTds({{"Driver", kFreeTdsDriverPath}, {"PWD", password}});
        } catch (const Error& e) {
            return e.description();
        }
        return std::string("written");
    };
    // The shortest password FreeTDS cannot take gives the text that all the others must equal.
    const std::string plain = refusal("};");
    ASSERT_NE(plain, "written");
    // Quotes, blanks, non-ASCII letters and braces in several positions; "a;b}" and "{x}" hold no
    // "};" yet are refused all the same.
    for (const char* password : {"};\", q", "};\"", "x};y", "};};", " }; ", "ñ};ü", "{};}", "a;b}", "{x}"})
        EXPECT_EQ(refusal(password), plain) << password;
}

// What FreeTDS 1.3 really sends in its login for values the program wrote, seen at a loopback port.
TEST(ConnectionStringLiveTest, FreeTdsLogsInWithExactlyTheValuesTyped) {
    // Skipped when the FreeTDS library is missing, or when Microsoft's driver is registered and so
    // would be used instead.
    if (access(odbctest::kFreeTdsDriver, R_OK) != 0) SKIP_WITHOUT_PREREQUISITE("FreeTDS is not installed");
    if (!registeredMicrosoftDriver().empty()) GTEST_SKIP() << "Microsoft's driver is registered: FreeTDS is not used";
    const struct {
        const char* password;
        const char* database;
    } cases[] = {
        {"Clave}1", "Base}Datos"}, {"a;b", "{Contable"}, {" a;b=c {d ", "Año;2024"}, {"}", "x=y"}, {"{x", "z"},
    };
    for (const auto& c : cases) {
        // A fresh loopback listener for each case, so each recorded login belongs to that case.
        odbctest::FakeTdsServer server;
        ConnectSettings settings;
        settings.provider = std::string(kSqlProvider);
        // Host and port in the comma form that freeTdsAddress splits.
        settings.server = "127.0.0.1," + std::to_string(server.port());
        settings.database = c.database;
        settings.user = "sa";
        settings.password = c.password;
        // The connection itself fails; what counts is the login the port recorded before it
        // closed.
        EXPECT_THROW(openSqlServer(settings), Error) << "the port closes after the login";
        const std::optional<odbctest::TdsLogin> login = server.login();
        ASSERT_TRUE(login.has_value()) << "no login reached the port for " << c.database;
        EXPECT_EQ(login->user, "sa");
        // Compared with the values as typed, so any brace or blank added or lost on the way shows
        // up here.
        EXPECT_EQ(login->password, c.password);
        EXPECT_EQ(login->database, c.database);
    }
}

TEST(ConnectionStringLiveTest, FreeTdsIsNeverSentAPasswordItWouldReadWrongly) {
    if (access(odbctest::kFreeTdsDriver, R_OK) != 0) SKIP_WITHOUT_PREREQUISITE("FreeTDS is not installed");
    if (!registeredMicrosoftDriver().empty()) GTEST_SKIP() << "Microsoft's driver is registered: FreeTDS is not used";
    ConnectSettings settings;
    settings.provider = std::string(kSqlProvider);
    // Port 1 is only a target: the refusal must come before any connection, which the empty
    // provider-error list shows.
    settings.server = "127.0.0.1,1";
    // The "};" inside makes this a password FreeTDS would read wrongly.
    settings.password = "a};b";
    try {
        openSqlServer(settings);
        ADD_FAILURE() << "connected";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), errc::InvalidArgument) << e.description();
        EXPECT_TRUE(e.providerErrors().empty()) << "refused before any attempt to connect";
    }
}

// The password travels through unixODBC and psqlODBC to the server's own password check.
TEST(ConnectionStringLiveTest, APasswordWithPunctuationAndBlanksLogsIn) {
    if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
    // A fresh database; the role is named after it.
    const std::string database = odbctest::createPostgresDatabase();
    const std::string role = database + "_role";
    std::string literal;
    // Single quotes are doubled for the SQL literal; every other character goes in unchanged.
    for (char c : std::string(kNastyPassword)) literal += c == '\'' ? "''" : std::string(1, c);
    odbctest::runPsql(database, "CREATE ROLE " + role + " LOGIN PASSWORD '" + literal + "'");

    // Logs in through unixODBC and psqlODBC with the new role and the punctuated password.
    auto session = openConnectionString(odbctest::postgresSpec(database, role, kNastyPassword));
    std::vector<Value> row;
    ASSERT_TRUE(session->query("SELECT current_user", {})->next(row));
    // The server names the role, so the login really was as that role.
    EXPECT_EQ(row.at(0).asText(), role);

    try {
        // One extra character makes the password wrong, so the refusal has to come from the
        // server.
        openConnectionString(odbctest::postgresSpec(database, role, std::string(kNastyPassword) + "x"));
        ADD_FAILURE() << "a wrong password logged in";
    } catch (const Error& e) {
        ASSERT_FALSE(e.providerErrors().empty());
        // The password must appear neither in the error's own text nor in any provider error's
        // text.
        EXPECT_EQ(e.description().find(kNastyPassword), std::string::npos);
        for (const ProviderError& p : e.providerErrors())
            EXPECT_EQ(p.description.find(kNastyPassword), std::string::npos);
    }
}

}  // namespace
