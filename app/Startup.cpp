#include "app/Startup.h"

#include "app/ClassicLook.h"
#include "app/Form1.h"
#include "app/QtSpanish.h"
#include "dbaccess/Error.h"

#include <QApplication>

#include <exception>

namespace app {

void reportFailure(support::Dialogs& dialogs, long number, const QString& description) {
    // Worded as the Spanish runtime words an error nothing handled.
    const QString text = number != 0
                             ? QObject::tr("Se ha producido el error '%1' en tiempo de ejecución:\n\n%2").arg(number)
                             : QObject::tr("Se ha producido un error inesperado:\n\n%1");
    dialogs.messageBox(text.arg(description), support::mb::OkOnly | support::mb::Critical,
                       QStringLiteral("Exportacion de Datos a SQL Server"));
}

bool runOrReport(const std::function<void()>& procedure, support::Dialogs& dialogs) {
    // Whatever the procedure left open is closed before anything else is shown: a progress window
    // it did not finish would otherwise sit over the main window, modal, for good.
    long number = 0;
    QString description;
    try {
        procedure();
        dialogs.procedureEnded();
        return true;
    } catch (const dbaccess::Error& e) {
        number = e.number();
        description = QString::fromStdString(e.description());
    } catch (const std::exception& e) {
        description = QString::fromLocal8Bit(e.what());
    }
    dialogs.procedureEnded();
    reportFailure(dialogs, number, description);
    return false;
}

int run(const char* programName) {
    // QApplication keeps references to these for its whole life.
    static char name[256];
    qstrncpy(name, programName ? programName : "exportador", sizeof name);
    static char* argv[] = {name, nullptr};
    static int argc = 1;

    QApplication application(argc, argv);
    installQtSpanish(application);
    installLook(application);
    Form1 form;
    if (!runOrReport([&] { form.Form_Load(); }, form.dialogs())) return 1;
    form.show();
    return application.exec();
}

}  // namespace app
