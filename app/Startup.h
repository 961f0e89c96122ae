// Starting the program: the application object sees only the program's name, never the command
// line (Qt would otherwise act on options such as -style or -platform); environment variables
// such as QT_QPA_PLATFORM still apply. Qt's own Spanish texts are installed (QtSpanish.h), then the
// window is created, loaded and shown.
#pragma once

#include "support/Dialogs.h"

#include <functional>

namespace app {

// Runs the whole program; returns its exit code.
int run(const char* programName);

// Runs an event procedure and makes sure that, once it has returned, nothing it left open blocks
// the main window (see Dialogs::procedureEnded). A failure that leaves the procedure (one with no
// recovery routine of its own, or one its recovery could not handle) is then shown as a message
// with the error's number and description, and false tells the caller so: at load and in the
// direction switch the program ends, after a button's procedure the window stays open.
bool runOrReport(const std::function<void()>& procedure, support::Dialogs& dialogs);

// The message for a failure that ends an event procedure no recovery routine covers.
void reportFailure(support::Dialogs& dialogs, long number, const QString& description);

}  // namespace app
