// Qt's own texts — the standard buttons of every message box ("OK", "Abort", "Retry", "Ignore",
// "Cancel"), "Show Details...", the line edits' context menu — are English unless Qt's Spanish
// catalogue is installed. The operator reads Spanish, and these words are Qt's, not this program's:
// start-up loads Qt's own translation (qtbase_es from Qt's translations folder) instead of naming
// the buttons by hand, so they read exactly as Qt's translators wrote them. When the catalogue is
// missing the program starts all the same, with Qt's English words.
#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

namespace app {

// Loads "qtbase_es" from `folder` (Qt's translations folder when empty) and installs it in
// `application`, which owns it. Returns the installed translator, or null when it cannot be loaded.
QTranslator* installQtSpanish(QCoreApplication& application, const QString& folder = {});

}  // namespace app
