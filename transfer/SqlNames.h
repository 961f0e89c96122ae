// Names that come from data and go into SQL: quoted for the engine that reads the text, and, for
// the destination, spelled the way the destination itself spells them. Quoting makes a name exact
// on engines that fold unquoted names (PostgreSQL folds to lower case), so a table the operator
// knows as MA_CUENTAS is written as the destination's own ma_cuentas, found without regard to case.
#pragma once

#include "dbaccess/Recordset.h"
#include "support/DataLink.h"

#include <QString>

namespace transfer {

// `name` quoted for the engine behind `link` (embedded quote characters doubled).
QString quotedFor(support::DataLink& link, const QString& name);

// The text that opens the whole of the source table `name`: the bare name when it is one plain
// word (letters, digits, "_"), which every engine reads as that table; otherwise a SELECT of the
// name quoted for the source's engine. An engine reads a bare text that starts like a statement
// ("WITH …", "VALUES …") as that statement, and one wholly in quotes or brackets as a quoted name,
// so a table whose name looks like either, in a source file made to do harm or by accident, must
// never reach it bare.
QString sourceTableText(support::DataLink& sourceLink, const QString& name);

// The destination catalogue's own spelling of `table`, found without regard to case; `table`
// itself when the catalogue has no such entry.
QString destinationTableSpelling(support::DataLink& destLink, const QString& table);

// The spelling of the field of `rows` named like `name` without regard to case; `name` itself
// when there is none.
QString fieldSpelling(dbaccess::Recordset& rows, const QString& name);

}  // namespace transfer
