// "Importar": walks the selected entries of the table list and copies each table's source rows
// into the destination table of the same name, under one recovery routine that decides about
// every failure (retry, pass over, restart the row's field copy, or end).
#pragma once

#include "support/Controls.h"
#include "support/FormObjects.h"
#include "transfer/TableWatcher.h"

namespace transfer {

class TransferForm {
public:
    virtual ~TransferForm() = default;
    virtual support::ListBoxControl& List1() = 0;
    virtual support::TextBoxArray& txtfields() = 0;
    virtual int ChkIgnora() const = 0;  // 0 unchecked, 1 checked
};

// How the rows are written. The batched copy writes rows that meet no failure many at a time and
// hands every other row to the row-by-row copy, with the same outcome; the row-by-row copy alone
// is kept for comparing the two.
enum class CopyMode { Batched, RowByRow };

// When the batched copy reads the source's next rows: on a second thread while the destination
// writes a batch, or in turn with the writes. The program reads as measured for the pair of
// sessions (ReadWhileWriting.h); tests and the benchmark set either way to compare the two.
enum class SourceReading { AsMeasured, WhileWriting, InTurn };

// `watcher`, when given, hears how each table ended (TableWatcher.h); the run copies the same rows.
void Command1_Click(TransferForm& form, support::FormObjects& objects, CopyMode mode = CopyMode::Batched,
                    SourceReading reading = SourceReading::AsMeasured, TableWatcher* watcher = nullptr);

}  // namespace transfer
