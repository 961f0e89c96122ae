// The two questions the transfer asks before it writes: does the destination catalogue list an
// object of this name (any type), and does a recordset have a field of this name. Both compare
// without regard to letter case and keep nothing between calls; failures reach the caller.
#pragma once

#include "dbaccess/Recordset.h"
#include "support/DataLink.h"

#include <QString>

namespace connecting {

bool ExisteTabla(support::DataLink& destLink, const QString& Tabla);
bool ExisteCampo(dbaccess::Recordset& Lrcs, const QString& Campo);

}  // namespace connecting
