#include "transfer/Command1.h"

#include "transfer/TransferRun.h"

namespace transfer {

void Command1_Click(TransferForm& form, support::FormObjects& objects, CopyMode mode) {
    TransferRun(form, objects, mode).run();
}

}  // namespace transfer
