// What one unattended "Importar" is asked to do: the window's fields (direction, source, destination,
// tables, "Fecha Desde", "Ignorar Datos Duplicados"), the policy that answers in place of the
// operator, and where the report goes. It comes from the command line, from a job file (INI) or
// both, the command line winning; everything is checked before anything is opened, so a bad option
// or a bad job file ends the run with a Spanish message having touched nothing.
//
// Passwords never come from the command line, which every user of the machine can read (ps): the
// destination's from EXPORTADOR_CLAVE, the source's from EXPORTADOR_CLAVE_ORIGEN, or either from a
// file that only its owner can read; a job file that holds a password is refused.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>

namespace exportar {

// What the policy does where the window would ask Abort/Retry/Ignore.
struct Policy {
    // A lost connection (the session says it is broken): tried again this many times, waiting
    // `pauseSeconds` before each; then a lost destination abandons the table, a lost source the run.
    int retries = 3;
    int pauseSeconds = 30;
    // Any other failure the window would ask about: abandon the run (Abort), or pass over it
    // (Ignore: the row is not copied, and listed).
    bool ignoreOtherErrors = false;
};

struct Job {
    bool accessSource = false;
    bool jet35 = false;
    QString accessFile;
    QString sourceServer, sourceDatabase, sourceUser;
    QString destServer, destDatabase, destUser;
    QStringList tables;
    bool allTables = false;
    QString dateFrom;
    bool ignoreDuplicates = false;
    Policy policy;
    QString csvPath, logPath;
    std::string sourcePassword, destPassword;
};

// A bad option or job file: the message says what and where, in Spanish.
class JobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the command line (argv[1..]) and the job file it names, then the passwords. `help` is set
// when the usage was asked for (nothing else is read then). Throws JobError.
Job readJob(int argc, char** argv, bool& help);

// A password from a file: refused unless it is a regular file owned by this user that nobody else
// may read or write. The first line, without its line end.
std::string passwordFromFile(const QString& path);

extern const char* const kUsage;

}  // namespace exportar
