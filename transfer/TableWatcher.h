// Whoever runs "Importar" without a window hears here how each table ended, with its whole
// account and, one by one, the rows that did not end saved (RowNote). The window needs neither: it
// shows the account under "Finalizado". A run given a watcher keeps those notes; one without keeps
// none, and copies exactly the same rows either way.
#pragma once

#include "transfer/TableAccount.h"

namespace transfer {

class TableWatcher {
public:
    virtual ~TableWatcher() = default;
    // The table's account once "Finalizado" was shown (`finished`), or, for the table the run was
    // copying when it ended otherwise (an abort), what was counted until then.
    virtual void tableEnded(const TableAccount& account, bool finished) = 0;
};

}  // namespace transfer
