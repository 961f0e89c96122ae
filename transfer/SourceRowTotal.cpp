#include "transfer/SourceRowTotal.h"

namespace transfer {

void showSourceRowTotal(support::FormObjects& objects, const QString& sourceText) {
    if (const std::optional<long long> rows = objects.SourceLink().CountRows(sourceText))
        objects.dialogs().progressTotal(*rows);
}

}  // namespace transfer
