// The checks of what a failed statement does to an open transaction on this server and driver.
#include "tools/ServerChecks.h"

#include <chrono>
#include <functional>
#include <thread>

namespace servercheck {

namespace {

void quietly(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception&) {
        // Tidying up after a check: its own line has already said what happened.
    }
}

// Runs `failing` inside the open transaction of `probe` and reports what is left: the error, the
// open transactions the server counts, the driver's answer to a rollback, and the count after the
// statement the program sends to open a transaction for a replay. The program relies on one
// thing only: after that statement the next write is inside a transaction (a count of 1, or
// implicit-transaction mode, where the next write opens one).
void describeEnd(const ServerProbe& probe, CheckReport& report, const std::string& what, long expected,
                 const std::function<void()>& failing) {
    long number = 0;
    try {
        failing();
        report.fail(0, what + ": la instrucción no falló");
        return;
    } catch (const dbaccess::Error& failure) {
        number = numberOf(failure);
    }
    const long long open = probe.number("SELECT @@TRANCOUNT");
    std::string rollback = "aceptado";
    try {
        probe.rollback();
    } catch (const dbaccess::Error& failure) {
        rollback = "rechazado con " + std::to_string(numberOf(failure));
    }
    std::string reopen = "aceptada";
    try {
        if (const auto sql = probe.link().dialect().reopenTransactionSql()) probe.run(*sql);
    } catch (const dbaccess::Error& failure) {
        reopen = "rechazada con " + std::to_string(numberOf(failure));
    }
    const long long after = probe.number("SELECT @@TRANCOUNT");
    const bool implicit = (probe.number("SELECT @@OPTIONS") & 2) != 0;
    const std::string text = what + ": error " + std::to_string(number) + ", @@TRANCOUNT " + std::to_string(open) +
                             ", ROLLBACK del controlador " + rollback + ", reapertura " + reopen + ", @@TRANCOUNT " +
                             std::to_string(after) + (implicit ? " (transacciones implícitas)" : "");
    quietly([&] { probe.rollback(); });
    if (number != expected)
        report.fail(number, text + "; se esperaba el error " + std::to_string(expected));
    else if (after == 1 || (after == 0 && implicit))
        report.ok(text);
    else
        report.fail(0, text + "; tras la reapertura la siguiente escritura no quedaría dentro de una transacción");
}

}  // namespace

void checkSavepointAfterAutocommitOff(const ServerProbe& probe, CheckReport& report) {
    attempt(report, "SAVE TRANSACTION justo tras desactivar autocommit", [&] {
        probe.setAutocommit(false);
        try {
            probe.run("SAVE TRANSACTION exportador_prueba");
            report.ok("SAVE TRANSACTION justo tras desactivar autocommit: aceptado (@@TRANCOUNT " +
                      std::to_string(probe.number("SELECT @@TRANCOUNT")) + ")");
        } catch (const dbaccess::Error& refused) {
            // Microsoft's drivers work in implicit-transaction mode, where SAVE TRANSACTION opens no
            // transaction: the program marks no point for a batch that is a single statement.
            if (numberOf(refused) == 628)
                report.ok(
                    "SAVE TRANSACTION justo tras desactivar autocommit: rechazado con 628 (sin transacción abierta); "
                    "el programa no lo necesita, un lote es una sola instrucción");
            else
                report.fail("SAVE TRANSACTION justo tras desactivar autocommit", refused);
        }
        quietly([&] { probe.rollback(); });
        probe.setAutocommit(true);
    });
}

void checkTransactionEnders(const ServerProbe& first, const dbaccess::ConnectSettings& settings, CheckReport& report) {
    const auto& dialect = first.link().dialect();
    // Each ender on a connection of its own: a transaction the driver could not end must not
    // become the next check's answer.
    attempt(report, "Duplicado con XACT_ABORT ON", [&] {
        const ServerProbe probe(settings);
        const std::string table = "#" + scratchName("clave");
        probe.run("CREATE TABLE " + table + " (k int PRIMARY KEY)");
        probe.setAutocommit(false);
        probe.run("SET XACT_ABORT ON");
        probe.run("INSERT INTO " + table + " (k) VALUES (1)");
        describeEnd(probe, report, "Duplicado con XACT_ABORT ON", 2627,
                    [&] { probe.run("INSERT INTO " + table + " (k) VALUES (1)"); });
        probe.run("SET XACT_ABORT OFF");
        quietly([&] { probe.rollback(); });
        probe.setAutocommit(true);
        quietly([&] { probe.run("DROP TABLE " + table); });
    });
    attempt(report, "ROLLBACK en un disparador", [&] {
        const ServerProbe probe(settings);
        // A trigger cannot sit on a temporary table: the table is made inside the transaction the
        // trigger's ROLLBACK ends, which takes the table with it.
        const std::string table = dialect.quoteIdentifier(scratchName("disparo"));
        probe.setAutocommit(false);
        probe.run("CREATE TABLE " + table + " (k int)");
        probe.run("CREATE TRIGGER " + dialect.quoteIdentifier(scratchName("disparo_tr")) + " ON " + table +
                  " AFTER INSERT AS ROLLBACK TRANSACTION");
        describeEnd(probe, report, "ROLLBACK en un disparador", 3609,
                    [&] { probe.run("INSERT INTO " + table + " (k) VALUES (1)"); });
        quietly([&] { probe.rollback(); });
        probe.setAutocommit(true);
    });
    dropIfLeft(first, report, scratchName("disparo"));
    attempt(report, "Interbloqueo entre dos conexiones", [&] {
        const ServerProbe probe(settings);
        // A table of its own, not a global temporary one (##), which not every server that speaks
        // the protocol takes; dropped below whatever happens.
        const std::string table = dialect.quoteIdentifier(scratchName("bloqueo"));
        ServerProbe other(settings);
        probe.run("CREATE TABLE " + table + " (id int PRIMARY KEY, v int)");
        probe.run("INSERT INTO " + table + " (id, v) VALUES (1, 0), (2, 0)");
        probe.setAutocommit(false);
        other.setAutocommit(false);
        // The second connection gives way, so it is the one whose transaction the server ends.
        other.run("SET DEADLOCK_PRIORITY LOW");
        probe.run("UPDATE " + table + " SET v = 1 WHERE id = 1");
        other.run("UPDATE " + table + " SET v = 2 WHERE id = 2");
        std::string blockedFailure;
        std::thread blocked([&] {
            try {
                probe.run("UPDATE " + table + " SET v = 1 WHERE id = 2");
            } catch (const dbaccess::Error& failure) {
                blockedFailure = failure.description();
            }
        });
        // Whatever happens below, the blocked statement is let go (the other connection's
        // transaction, which holds the row it waits for, is ended) and the thread is joined before
        // the stack unwinds: a thread left joinable would end the program.
        struct Release {
            std::thread& thread;
            const ServerProbe& holder;
            ~Release() {
                if (!thread.joinable()) return;
                quietly([&] { holder.rollback(); });
                thread.join();
            }
        } release{blocked, other};
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        describeEnd(other, report, "Interbloqueo entre dos conexiones (la que cede)", 1205,
                    [&] { other.run("UPDATE " + table + " SET v = 2 WHERE id = 1"); });
        blocked.join();
        quietly([&] { other.setAutocommit(true); });
        quietly([&] { probe.rollback(); });
        probe.setAutocommit(true);
        quietly([&] { probe.run("DROP TABLE " + table); });
        if (!blockedFailure.empty())
            report.fail(0, "Interbloqueo: la conexión que no cedía también falló: " + blockedFailure);
    });
    dropIfLeft(first, report, scratchName("bloqueo"));
}

}  // namespace servercheck
