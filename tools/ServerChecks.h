// The checks, in the order they run. Each group writes its own lines and never throws: a failure
// of the server or the driver becomes a FALLA line naming what was being checked, and the next
// group runs. Objects the checks need are temporary tables, or tables made inside a transaction
// that is rolled back, so nothing is left on the server whatever happens.
#pragma once

#include "tools/CheckReport.h"
#include "tools/ServerProbe.h"

#include <string>

namespace servercheck {

// Driver name and version, server version, compatibility level, collation, @@OPTIONS.
void checkServerFacts(const ServerProbe& probe, CheckReport& report);
// Multi-row INSERTs of 2,097, 2,099 and 2,100 markers, each prepared once and executed twice.
void checkParameterLimit(const ServerProbe& probe, CheckReport& report);
// In one transaction rolled back at the end: the catalogue's DATA_TYPE and COLUMN_SIZE of the
// types the program binds by; a 5,000-character text and a 9,000-byte binary into (max) columns,
// rounding of a time and a decimal through the program's binder beside the server's own CAST, and
// wide text into a varchar column read back.
void checkTypesAndValues(const ServerProbe& probe, CheckReport& report);
// What INSERT …; SELECT SCOPE_IDENTITY() gives back on its first and second execution.
void checkInsertReply(const ServerProbe& probe, CheckReport& report);
// A result of about a million rows read a little, then cancelled and closed; the next statement.
void checkCancelHalfRead(const ServerProbe& probe, CheckReport& report);
// INSERT, ALTER and VIEW DEFINITION on `table` and its INSERT triggers.
void checkTablePermissions(const ServerProbe& probe, CheckReport& report, const std::string& table);
// SAVE TRANSACTION right after autocommit is switched off.
void checkSavepointAfterAutocommitOff(const ServerProbe& probe, CheckReport& report);
// What a duplicate under XACT_ABORT ON, a trigger's ROLLBACK and a deadlock between two
// connections leave: the error, @@TRANCOUNT, the driver's rollback, and the re-open statement.
void checkTransactionEnders(const ServerProbe& probe, const dbaccess::ConnectSettings& settings, CheckReport& report);
// SQLTables and SQLColumns given the escaped search pattern the program sends for a name with "_".
void checkCataloguePatterns(const ServerProbe& probe, CheckReport& report);
// The statement that finds a batch's rows already in the table, beside the server's own "=", and a
// datetime key read back and looked up again.
void checkDuplicateLookup(const ServerProbe& probe, CheckReport& report);
// Drops `table` if it is still there (a check that failed half way), with a FALLA line if it cannot.
void dropIfLeft(const ServerProbe& probe, CheckReport& report, const std::string& table);
// That none of the check's tables is left.
void checkNothingLeft(const ServerProbe& probe, CheckReport& report);

// The name of one of the check's own tables: `role` with this process's id, so two checks running
// at once never meet.
std::string scratchName(const std::string& role);

// Runs `body`, turning a failure into a FALLA line that names `what`.
template <class Body>
void attempt(CheckReport& report, const std::string& what, Body&& body) {
    try {
        body();
    } catch (const dbaccess::Error& failure) {
        report.fail(what, failure);
    } catch (const std::exception& failure) {
        report.fail(0, what + ": " + failure.what());
    }
}

}  // namespace servercheck
