// exportar: the daily "Importar" without anyone at the window. It fills the window's fields from
// its options or a job file (Job.h), runs the same two procedures the window's buttons run —
// "Conectar al Servidor", then "Importar" on the tables asked for — with a policy answering in
// place of the operator (PolicyDialogs.h), and tells the accounts and the rows not saved
// (RunReport.h). The exit status says how it went; `exportar --ayuda` lists the options.
#include "connect/Command2.h"
#include "dbaccess/Engine.h"
#include "support/FormObjects.h"
#include "tools/exportar/Job.h"
#include "tools/exportar/PolicyDialogs.h"
#include "tools/exportar/RunReport.h"
#include "tools/exportar/UnattendedForm.h"
#include "transfer/Command1.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>

namespace {

using namespace exportar;

void fillFields(const Job& job, UnattendedForm& form) {
    form.accessSource = job.accessSource;
    form.jet35 = job.jet35;
    form.ignoreDuplicates = job.ignoreDuplicates;
    FieldTexts& f = form.fields;
    f.set(QStringLiteral("baseaccess"), job.accessFile);
    f.set(QStringLiteral("baseaccesspassword"),
          job.accessSource ? QString::fromStdString(job.sourcePassword) : QString());
    f.set(QStringLiteral("ServerOri"), job.sourceServer);
    f.set(QStringLiteral("databaseOri"), job.sourceDatabase);
    f.set(QStringLiteral("usuarioOri"), job.sourceUser);
    f.set(QStringLiteral("passwordOri"), job.accessSource ? QString() : QString::fromStdString(job.sourcePassword));
    f.set(QStringLiteral("Server"), job.destServer);
    f.set(QStringLiteral("database"), job.destDatabase);
    f.set(QStringLiteral("usuario"), job.destUser);
    f.set(QStringLiteral("password"), QString::fromStdString(job.destPassword));
    f.set(QStringLiteral("FechaDesde"), job.dateFrom);
}

// Selects the tables asked for in the list the connect procedure filled; a name the source does
// not have is a bad job, told before anything is copied.
bool selectTables(const Job& job, TableList& list, RunReport& report) {
    if (job.allTables) {
        for (int i = 0; i < list.items().size(); ++i) list.select(i);
        if (list.items().isEmpty()) report.note(QStringLiteral("aviso: el origen no tiene tablas"));
        return true;
    }
    bool allFound = true;
    for (const QString& name : job.tables) {
        int found = -1;
        for (int i = 0; i < list.items().size() && found < 0; ++i)
            if (list.items()[i].compare(name, Qt::CaseInsensitive) == 0) found = i;
        if (found < 0) {
            report.note(QStringLiteral("la tabla %1 no está entre las tablas del origen; no se copió nada").arg(name));
            allFound = false;
        } else {
            list.select(found);
        }
    }
    return allFound;
}

}  // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    bool help = false;
    Job job;
    try {
        job = readJob(argc, argv, help);
    } catch (const JobError& e) {
        std::fprintf(stderr, "exportar: %s\n", e.what());
        return status::BadOptions;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return status::Ok;
    }

    RunReport report(stdout, stderr, job.csvPath, job.logPath);
    PolicyDialogs dialogs(job.policy, report, isatty(STDERR_FILENO) == 1);
    {
        support::FormObjects objects{dialogs};
        dialogs.watchLinks(objects.SourceLink(), objects.DestLink());
        UnattendedForm form;
        fillFields(job, form);
        try {
            dialogs.setConnecting(true);
            connecting::Command2_Click(form, objects);
            dialogs.procedureEnded();
            dialogs.setConnecting(false);
            if (!objects.SourceLink().Connected() || !objects.DestLink().Connected()) {
                report.note(!objects.SourceLink().Connected() ? QStringLiteral("no se pudo conectar con el origen")
                                                              : QStringLiteral("no se pudo conectar con el destino"));
                report.worsen(status::NotConnected);
                return report.finish();
            }
            if (!selectTables(job, form.list, report)) {
                report.worsen(status::BadOptions);
                return report.finish();
            }
            transfer::Command1_Click(form, objects, transfer::CopyMode::Batched, transfer::SourceReading::AsMeasured,
                                     &report);
            dialogs.procedureEnded();
            dbaccess::commitAllOpenSessions();
        } catch (const dbaccess::Error& e) {
            // What the window shows as the message of a procedure that a failure left.
            dialogs.procedureEnded();
            report.note(QStringLiteral("Error %1: %2").arg(e.number()).arg(QString::fromStdString(e.description())));
            report.runAbandoned();
        }
    }
    return report.finish();
}
