#include "transfer/Command1.h"

#include "transfer/TransferRun.h"

namespace transfer {

void Command1_Click(TransferForm& form, support::FormObjects& objects, CopyMode mode, SourceReading reading,
                    TableWatcher* watcher) {
    TransferRun(form, objects, mode, reading, watcher).run();
}

}  // namespace transfer
