// comprobar-servidor run as an administrator runs it, against the loopback port that answers
// SQL Server's protocol as each case tells it: whatever the server answers, refuses or leaves
// unsaid, every line of the output is "OK …" or "FALLA <número> …", the program ends on its own
// within a bounded time, and the password never appears. What only a real server can answer (the
// catalogue's types, the limits, the rounding, the deadlock) shows here as FALLA lines of the
// paths that report it.
#include "tests/common/Prerequisites.h"
#include "tests/odbc/FakeTdsServer.h"
#include "tests/odbc/LiveServers.h"

#include "dbaccess/Engine.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <iostream>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>


namespace {

using odbctest::TdsReply;
using Kind = odbctest::TdsReply::Kind;

constexpr const char* kPassword = "Clave;Secreta9";

struct CheckRun {
    int exitCode = -1;
    bool finished = false;
    QStringList lines;
    QString all;
};


CheckRun runCheck(const QStringList& arguments, const QString& password = kPassword) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("EXPORTADOR_CLAVE", password);
    process.setProcessEnvironment(environment);
    process.start(COMPROBAR_SERVIDOR, arguments);
    CheckRun run;
    // A bound on a run that would hang, never a verdict on its speed.
    run.finished = process.waitForFinished(300000);
    if (!run.finished) process.kill(), process.waitForFinished(5000);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    run.all = out + QString::fromUtf8(process.readAllStandardError());
    run.lines = out.split('\n', Qt::SkipEmptyParts);
    return run;
}

CheckRun runCheck(int port, const QStringList& extra = {}) {
    return runCheck(QStringList{"127.0.0.1," + QString::number(port), "Contable", "sa"} + extra);
}

void expectEveryLineOkOrFalla(const CheckRun& run) {
    ASSERT_TRUE(run.finished) << "the check did not end: " << run.all.toStdString();
    ASSERT_FALSE(run.lines.isEmpty()) << run.all.toStdString();
    static const QRegularExpression shape(QStringLiteral("^(OK \\S.*|FALLA -?\\d+ \\S.*)$"));
    for (const QString& line : run.lines) EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    EXPECT_FALSE(run.all.contains("Secreta")) << "the password reached the output";
}

int countStarting(const CheckRun& run, const QString& start) {
    int n = 0;
    for (const QString& line : run.lines) n += line.startsWith(start) ? 1 : 0;
    return n;
}

bool hasLine(const CheckRun& run, const QString& pattern) {
    const QRegularExpression re(pattern);
    for (const QString& line : run.lines)
        if (re.match(line).hasMatch()) return true;
    return false;
}

// The fake server serves each of the check's connections (one per group of checks, and a second
// one for the deadlock) on a thread of its own.
constexpr int kConnections = 24;

class ComprobarServidorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(odbctest::kFreeTdsDriver, R_OK) != 0)
            SKIP_WITHOUT_PREREQUISITE("FreeTDS's ODBC driver (tdsodbc) is not installed");
    }
};

TEST_F(ComprobarServidorTest, AServerThatCannotBeReachedGivesOneFallaLineWithTheDriversNumber) {
    // A port bound and kept, never listened on: a connection to it is refused, and no other
    // program can take it while the check runs.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const CheckRun run = runCheck(ntohs(address.sin_port));
    close(fd);
    expectEveryLineOkOrFalla(run);
    ASSERT_EQ(run.lines.size(), 1) << run.all.toStdString();
    EXPECT_TRUE(run.lines.front().startsWith("FALLA 20009 Conexión con 127.0.0.1,")) << run.lines.front().toStdString();
    EXPECT_EQ(run.exitCode, 1);
}

// A server that answers every statement with "done" and nothing more: each check that needs an
// answer reports that it got none, and the run still goes through every check to its last line.
TEST_F(ComprobarServidorTest, AServerThatAnswersNothingUsefulGetsAFallaPerCheckAndTheRunEnds) {
    odbctest::FakeTdsServer server{[](const std::string&) { return TdsReply{}; }, kConnections};
    const CheckRun run = runCheck(server.port(), {"--tabla", "CUENTAS"});
    expectEveryLineOkOrFalla(run);
    EXPECT_TRUE(run.lines.front().startsWith("OK Conexión con 127.0.0.1,")) << run.lines.front().toStdString();
    EXPECT_TRUE(hasLine(run, "^OK Controlador: libtdsodbc"));
    EXPECT_TRUE(hasLine(run, "^OK Versión del servidor: 16")) << run.lines.join("\n").toStdString();
    EXPECT_TRUE(hasLine(run, "^FALLA 0 Nivel de compatibilidad: el servidor no devolvió ninguna fila"));
    EXPECT_TRUE(hasLine(run, "^FALLA \\S+ Permiso INSERT en CUENTAS"));
    EXPECT_TRUE(run.lines.back().contains("Nada quedó en el servidor")) << run.lines.back().toStdString();
    EXPECT_GE(countStarting(run, "FALLA"), 8);
    EXPECT_EQ(run.exitCode, 1);
}

// The answers a real server gives where the program's assumptions hold or deliberately do not
// matter: the savepoint refused with 628 and 2,099 and 2,100 markers refused with 8003 are OK
// lines, a compatibility level below 100 and NOCOUNT left on are FALLA lines.
TEST_F(ComprobarServidorTest, TheServersAnswersDecideEachLine) {
    struct Case {
        long compatibility;
        long options;
        const char* compatibilityLine;
        const char* optionsLine;
    };
    for (const Case& c : {Case{150, 0, "^OK Nivel de compatibilidad: 150$", "^OK @@OPTIONS: 0$"},
                          Case{90, 2 | 512, "^FALLA 0 Nivel de compatibilidad: 90 ",
                               "^FALLA 0 @@OPTIONS: 514, IMPLICIT_TRANSACTIONS, NOCOUNT"}}) {
        odbctest::FakeTdsServer server{[&](const std::string& sql) {
                                           if (sql.find("compatibility_level") != std::string::npos)
                                               return TdsReply{Kind::Number, c.compatibility};
                                           if (sql.find("@@OPTIONS") != std::string::npos)
                                               return TdsReply{Kind::Number, c.options};
                                           if (sql.find("SAVE TRANSACTION") != std::string::npos)
                                               return TdsReply{Kind::Error, 628};
                                           if (sql.find("@P2099") != std::string::npos)
                                               return TdsReply{Kind::Error, 8003};
                                           return TdsReply{};
                                       },
                                       kConnections};
        const CheckRun run = runCheck(server.port());
        expectEveryLineOkOrFalla(run);
        EXPECT_TRUE(hasLine(run, c.compatibilityLine)) << run.lines.join("\n").toStdString();
        EXPECT_TRUE(hasLine(run, c.optionsLine)) << run.lines.join("\n").toStdString();
        EXPECT_TRUE(hasLine(run, "^OK SAVE TRANSACTION justo tras desactivar autocommit: rechazado con 628"));
        EXPECT_TRUE(
            hasLine(run, "^OK INSERT de varias filas con 2099 marcadores: rechazado en la ejecución 1 con 8003"));
        EXPECT_TRUE(
            hasLine(run, "^OK INSERT de varias filas con 2100 marcadores: rechazado en la ejecución 1 con 8003"));
        const auto sent = server.batches();
        const bool passwordSent = std::any_of(sent.begin(), sent.end(), [](const std::string& b) {
            return b.find("Secreta") != std::string::npos;
        });
        EXPECT_FALSE(passwordSent);
    }
}

// Needs no driver: the command line is refused before anything connects.
TEST(ComprobarServidorUsageTest, AWrongCommandLineIsExplainedInSpanish) {
    QProcess process;
    process.start(COMPROBAR_SERVIDOR, QStringList{"solo-servidor"});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).startsWith("Uso: comprobar-servidor"));
}

// The check against the live server scripts/test.sh starts (or a SQL Server named in
// EXPORTADOR_TEST_MSSQL): every line is OK, or a FALLA that a known departure of Babelfish from
// SQL Server's documented behaviour explains (README, "Where Babelfish is not SQL Server").
struct KnownDeparture {
    const char* line;  // a pattern of the FALLA line
    const char* why;   // what Babelfish does, against which document
};
const std::vector<KnownDeparture> kBabelfishDepartures = {
    {"^FALLA 33557097 INSERT de varias filas con 2099 marcadores",
     "a call of more than 2,099 parameters is refused with Babelfish's own number; SQL Server takes 2,100 and "
     "refuses more with 8003 (Maximum capacity specifications for SQL Server)"},
    {"^FALLA 2402 Texto 'ñ€漢' en una columna varchar",
     "a wide text for a varchar column whose code page lacks some of its characters is refused; SQL Server stores "
     "'?' for each of them (Collation and Unicode support)"},
    {"^FALLA 0 Deshacer la transacción de las tablas de prueba: .*SQLEndTran",
     "after that refusal Babelfish has ended the transaction and the driver's rollback fails; SQL Server refuses no "
     "row there and the transaction stays open"},
    {"^FALLA 0 Interbloqueo entre dos conexiones \\(la que cede\\): la instrucción no falló",
     "SET DEADLOCK_PRIORITY LOW is not honoured: the victim is the session that waited first; SQL Server chooses "
     "the session of lower priority (SET DEADLOCK_PRIORITY)"},
    {"^FALLA 0 Interbloqueo: la conexión que no cedía también falló: .*deadlock detected",
     "the other side of the same departure: the session that should have won is the victim"},
};

TEST(ComprobarServidorLiveTest, EveryLineIsOkOrAKnownDepartureOfTheServer) {
    if (const std::string why = odbctest::sqlServerUnavailable(); !why.empty()) SKIP_WITHOUT_SQL_SERVER(why);
    const dbaccess::ConnectSettings settings = odbctest::sqlServerSpec(odbctest::firstDatabaseName());
    const CheckRun run = runCheck(
        {QString::fromStdString(settings.server), QString::fromStdString(settings.database),
         QString::fromStdString(settings.user)},
        QString::fromStdString(settings.password));
    ASSERT_TRUE(run.finished) << run.all.toStdString();
    std::cout << run.all.toStdString();
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_TRUE(run.lines.front().startsWith("OK Conexión con ")) << run.lines.front().toStdString();
    static const QRegularExpression shape(QStringLiteral("^(OK \\S.*|FALLA -?\\d+ \\S.*)$"));
    const bool babelfish = odbctest::sqlServerIsBabelfish();
    int explained = 0;
    for (const QString& line : run.lines) {
        EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
        if (!line.startsWith("FALLA")) continue;
        const KnownDeparture* known = nullptr;
        for (const KnownDeparture& d : kBabelfishDepartures)
            if (babelfish && QRegularExpression(QString::fromUtf8(d.line)).match(line).hasMatch()) known = &d;
        if (known)
            ++explained;
        else
            ADD_FAILURE() << "a FALLA line no known departure explains: " << line.toStdString();
    }
    EXPECT_EQ(run.exitCode, explained == 0 ? 0 : 1);
    EXPECT_FALSE(run.all.contains(QString::fromStdString(settings.password))) << "the password reached the output";
}

}  // namespace
