// The progress window fills its bar when it knows how many rows the table will give. Just before
// a table's source rows are opened, the source is asked for that number, the same query the copy
// reads (so a dated table counts only the rows from "Fecha Desde:" on). An engine that cannot tell
// in a moment gives none and the bar only moves. The question never fails, shows nothing and
// leaves every Errors list as it was: the copy and its dialogs are the same with or without it.
#pragma once

#include "support/FormObjects.h"

#include <QString>

namespace transfer {

// Hands the progress window the row total of `sourceText` (as OpenRecordset takes it), if any.
void showSourceRowTotal(support::FormObjects& objects, const QString& sourceText);

}  // namespace transfer
