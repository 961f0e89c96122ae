// The progress window of a transfer: a caption, three lines and a Cancel button. Update hands the
// cancel flag back on every call; the window itself repaints at most every ~50 ms.
#pragma once

#include "dbaccess/Value.h"
#include "support/Dialogs.h"

namespace support {

class ProgressWindow {
public:
    explicit ProgressWindow(Dialogs& dialogs) : dialogs_(dialogs) {}

    void Start(const QString& caption, bool modal);
    // Shows the three values as text; `cancel` becomes true once the operator has asked to stop.
    void Update(bool& cancel, const dbaccess::Value& line1, const dbaccess::Value& line2, const dbaccess::Value& line3);
    void Finish();

private:
    Dialogs& dialogs_;
};

}  // namespace support
