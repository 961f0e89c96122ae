/*
 * Turns the command line and an optional INI job file into a checked Job, throwing JobError
 * through bad on any wrong value. readJob first reads the arguments into a Given, marking each key
 * set there, and then reads the job file, which fills only the keys the command line left out.
 * Both sources are keyed through kSettings, so an option and its file key are one setting. The
 * Job's fields are then read and cross-checked, the output paths are tested for writing, and the
 * two passwords are taken last, from key files or environment variables.
 */
#include "tools/exportar/Job.h"

#include "dbaccess/Error.h"
#include "support/Toolkit.h"

#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>

namespace exportar {

const char* const kUsage =
    "Uso: exportar [--trabajo ARCHIVO] [OPCIONES]\n"
    "Copia las tablas del origen en las del mismo nombre del destino, como \"Importar\", sin ventana.\n"
    "\n"
    "Origen (un archivo Access, o una base de datos):\n"
    "  --access ARCHIVO            el archivo Access de origen\n"
    "  --jet 3.5|4.0               el controlador del archivo Access (4.0 si no se dice)\n"
    "  --servidor-origen SERVIDOR  el servidor de origen (vacío: un archivo SQLite)\n"
    "  --base-origen BASE          la base de datos de origen\n"
    "  --usuario-origen USUARIO    el usuario del origen\n"
    "Destino:\n"
    "  --servidor SERVIDOR         el servidor de destino (vacío: un archivo SQLite)\n"
    "  --base BASE                 la base de datos de destino\n"
    "  --usuario USUARIO           el usuario del destino\n"
    "Tablas y opciones:\n"
    "  --tabla TABLA               una tabla a copiar (se repite para varias)\n"
    "  --todas                     todas las tablas del origen\n"
    "  --fecha-desde FECHA         \"Fecha Desde\" (dd/mm/aaaa o aaaa-mm-dd)\n"
    "  --ignorar-duplicados        \"Ignorar Datos Duplicados\"\n"
    "Sin preguntas:\n"
    "  --reintentos N              veces que se reintenta tras perder una conexión (3)\n"
    "  --pausa SEGUNDOS            espera antes de cada reintento (30)\n"
    "  --otros-errores abandonar|ignorar\n"
    "                              ante cualquier otro error: abandonar la ejecución (así si no se dice)\n"
    "                              o pasarlo por alto (la fila no se copia y se lista)\n"
    "Informe:\n"
    "  --csv ARCHIVO               las filas omitidas o rechazadas, una por línea\n"
    "  --registro ARCHIVO          un registro que solo crece, con la fecha y hora de cada ejecución\n"
    "\n"
    "Contraseñas (nunca en la línea de órdenes): la del destino en la variable EXPORTADOR_CLAVE o en\n"
    "--archivo-clave ARCHIVO; la del origen (o del archivo Access) en EXPORTADOR_CLAVE_ORIGEN o en\n"
    "--archivo-clave-origen ARCHIVO. Un archivo de clave solo puede leerlo su dueño (chmod 600).\n"
    "\n"
    "Estado de salida: 0 todo copiado; 1 filas rechazadas o no copiadas; 2 opciones o trabajo\n"
    "incorrectos; 3 no se pudo conectar; 4 tabla abandonada; 5 ejecución abandonada.\n";

namespace {

// Every setting by its job-file key ("grupo/clave") and the option that sets it on the command line.
struct Setting {
    // The job-file key as "grupo/clave"; Given stores values under it, whichever source gave them.
    const char* key;
    const char* option;
    bool flag;  // an option without a value
};

// A job-file key or an option missing from this table is rejected; byOption and byKey scan it in
// order.
constexpr Setting kSettings[] = {
    {"origen/access", "--access", false},
    {"origen/jet", "--jet", false},
    {"origen/servidor", "--servidor-origen", false},
    {"origen/base", "--base-origen", false},
    {"origen/usuario", "--usuario-origen", false},
    {"origen/archivo_clave", "--archivo-clave-origen", false},
    {"destino/servidor", "--servidor", false},
    {"destino/base", "--base", false},
    {"destino/usuario", "--usuario", false},
    {"destino/archivo_clave", "--archivo-clave", false},
    {"tablas/nombres", "--tabla", false},
    {"tablas/todas", "--todas", true},
    {"opciones/fecha_desde", "--fecha-desde", false},
    {"opciones/ignorar_duplicados", "--ignorar-duplicados", true},
    {"opciones/reintentos", "--reintentos", false},
    {"opciones/pausa", "--pausa", false},
    {"opciones/otros_errores", "--otros-errores", false},
    {"opciones/csv", "--csv", false},
    {"opciones/registro", "--registro", false},
};

const Setting* byOption(const std::string& option) {
    for (const Setting& s : kSettings)
        if (option == s.option) return &s;
    return nullptr;
}

const Setting* byKey(const QString& key) {
    for (const Setting& s : kSettings)
        if (key == QLatin1String(s.key)) return &s;
    return nullptr;
}

// Declared noreturn, so yesNo and number need no return after calling it.
[[noreturn]] void bad(const QString& text) { throw JobError(text.toStdString()); }

// Spaces and case are ignored, so " Sí " counts as yes; the accented word is a QStringLiteral so
// its UTF-8 source is read as text rather than as Latin-1.
bool yesNo(const QString& text, const QString& where) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("si") || t == QStringLiteral("sí") || t == QLatin1String("1") || t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("no") || t == QLatin1String("0") || t == QLatin1String("false")) return false;
    bad(QStringLiteral("%1: \"%2\" no es sí ni no.").arg(where, text));
}

// " 30 " with a range of 0 to 86400 gives 30; "1001" against 0 to 1000, or text that is not a
// whole number, is rejected with the allowed range in the message.
int number(const QString& text, int low, int high, const QString& where) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < low || n > high)
        bad(QStringLiteral("%1: \"%2\" no es un número entre %3 y %4.").arg(where, text).arg(low).arg(high));
    return n;
}

// The values as read: a key given on the command line replaces the job file's; "tablas/nombres"
// collects every --tabla.
struct Given {
    // One list per key; only "tablas/nombres" is ever given more than one entry from the command
    // line.
    std::map<QString, QStringList> values;
    std::set<QString> fromCommandLine;
    // Names where a value came from, for messages: the option for a command-line key, otherwise
    // something like "el archivo de trabajo, [opciones] pausa". Keys from the command line always
    // come from kSettings, so s is not null there.
    QString where(const QString& key) const {
        const Setting* s = byKey(key);
        return fromCommandLine.count(key) ? QString::fromLatin1(s->option)
                                          : QStringLiteral("el archivo de trabajo, [%1]").arg(key.section('/', 0, 0)) +
                                                QStringLiteral(" ") + key.section('/', 1);
    }
    // QSettings splits an INI value at commas, so "pausa=1,5" arrives as two entries; joining them
    // gives back "1,5", which number then rejects.
    std::optional<QString> one(const QString& key) const {
        const auto found = values.find(key);
        if (found == values.end() || found->second.isEmpty()) return std::nullopt;
        return found->second.join(QLatin1Char(','));
    }
    // An absent key reads as an empty string.
    QString text(const QString& key) const { return one(key).value_or(QString()); }
};

void readJobFile(const QString& path, Given& given) {
    const QFileInfo info(path);
    if (!info.exists()) bad(QStringLiteral("No existe el archivo de trabajo %1.").arg(path));
    if (!info.isFile() || !info.isReadable())
        bad(QStringLiteral("No se puede leer el archivo de trabajo %1.").arg(path));
    QSettings job(path, QSettings::IniFormat);
    if (job.status() != QSettings::NoError)
        bad(QStringLiteral("El archivo de trabajo %1 no es un archivo INI válido.").arg(path));
    for (const QString& key : job.allKeys()) {
        const QString group = key.section('/', 0, 0), name = key.section('/', 1);
        // Tested before the unknown-key check, so a password key gets this message rather than
        // "unknown key"; any name containing "clave" counts, apart from archivo_clave.
        if (name.contains(QLatin1String("clave")) && name != QLatin1String("archivo_clave"))
            bad(QStringLiteral("El archivo de trabajo %1 tiene una contraseña ([%2] %3): las contraseñas van en una "
                               "variable de entorno o en un archivo que solo su dueño puede leer.")
                    .arg(path, group, name));
        if (!byKey(key))
            bad(QStringLiteral("El archivo de trabajo %1 tiene una clave desconocida: [%2] %3.")
                    .arg(path, group, name));
        const QVariant value = job.value(key);
        QStringList list = value.toStringList();
        // Falls back to the plain string when the value yields no list.
        if (list.isEmpty()) list << value.toString();
        // A key already set on the command line keeps that value.
        if (given.fromCommandLine.count(key) == 0) given.values[key] = list;
    }
}

// Values left and right of a name are blanks: the window trims its fields the same way.
QStringList tableNames(const QStringList& given) {
    // [" a ", "", "b"] gives ["a", "b"].
    QStringList names;
    for (const QString& n : given)
        if (!n.trimmed().isEmpty()) names << n.trimmed();
    return names;
}

// A key file wins over the environment variable, and its errors are prefixed with where the file
// was named; with neither, the password is empty.
std::string passwordFor(const char* variable, const QString& file, const QString& fileOption) {
    if (!file.isEmpty()) {
        try {
            return passwordFromFile(file);
        } catch (const JobError& e) {
            bad(QStringLiteral("%1: %2").arg(fileOption, QString::fromStdString(e.what())));
        }
    }
    if (const char* value = std::getenv(variable)) return value;
    return {};
}

}  // namespace

std::string passwordFromFile(const QString& path) {
    const QByteArray name = path.toLocal8Bit();
    struct stat st {};
    // stat rather than only opening the file, so the owner and mode can be checked before anything
    // is read.
    if (::stat(name.constData(), &st) != 0) bad(QStringLiteral("no existe el archivo de clave %1.").arg(path));
    if (!S_ISREG(st.st_mode)) bad(QStringLiteral("%1 no es un archivo.").arg(path));
    // The file must belong to the user the program runs as.
    if (st.st_uid != ::geteuid()) bad(QStringLiteral("el archivo de clave %1 no es de este usuario.").arg(path));
    // Mode 0640 gives 040 here and is refused; 0600 gives 0 and passes.
    if ((st.st_mode & 077) != 0)
        bad(QStringLiteral("otros usuarios pueden leer o cambiar el archivo de clave %1; déjelo solo para su dueño "
                           "(chmod 600).")
                .arg(path));
    std::ifstream in(name.constData());
    if (!in) bad(QStringLiteral("no se puede leer el archivo de clave %1.").arg(path));
    std::string line;
    // Only the first line is the password; an empty file gives an empty one.
    std::getline(in, line);
    // Drops the carriage return a file saved with CRLF line ends leaves.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Arguments are taken in order, so an error in one before --ayuda is reported rather than the
// help.
Job readJob(int argc, char** argv, bool& help) {
    help = false;
    Given given;
    QString jobFile;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--ayuda" || argument == "-h" || argument == "--help") {
            help = true;
            // Help returns an empty Job at once, skipping every later check.
            return {};
        }
        std::optional<std::string> inlineValue;
        // "--base=ventas" splits into "--base" and "ventas"; only arguments starting with "--" are
        // split.
        if (const auto eq = argument.find('='); argument.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = argument.substr(eq + 1);
            argument.erase(eq);
        }
        // Without an inline value, the next argument is the value, and i moves past it.
        auto value = [&]() -> QString {
            if (inlineValue) return QString::fromLocal8Bit(inlineValue->c_str());
            if (i + 1 >= argc) bad(QStringLiteral("Falta el valor de %1.").arg(QString::fromStdString(argument)));
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (argument == "--trabajo") {
            // Only remembered here; the file is read after the loop, so every command-line key is
            // marked before the file's values are taken.
            jobFile = value();
            continue;
        }
        if (argument == "--clave" || argument == "--clave-origen" || argument == "--password")
            bad(QStringLiteral("%1: las contraseñas no se dan en la línea de órdenes (cualquier usuario la ve); use "
                               "EXPORTADOR_CLAVE, EXPORTADOR_CLAVE_ORIGEN o un archivo de clave.")
                    .arg(QString::fromStdString(argument)));
        const Setting* setting = byOption(argument);
        if (!setting) {
            // Text starting with a dash is reported as an unknown option, anything else as a stray
            // argument.
            bad(argument.rfind("-", 0) == 0 ? QStringLiteral("Opción desconocida: %1 (--ayuda las lista).")
                                                  .arg(QString::fromStdString(argument))
                                            : QStringLiteral("Argumento inesperado: %1 (--ayuda lista las opciones).")
                                                  .arg(QString::fromStdString(argument)));
        }
        const QString key = QString::fromLatin1(setting->key);
        // "--todas=no" is refused; a flag's presence alone sets it.
        if (setting->flag && inlineValue)
            bad(QStringLiteral("%1 no lleva valor.").arg(QString::fromStdString(argument)));
        // A flag stores "si", which yesNo later reads as yes.
        const QString v = setting->flag ? QStringLiteral("si") : value();
        // Repeated --tabla options add up; any other repeated option keeps only its last value.
        if (key == QLatin1String("tablas/nombres") && given.fromCommandLine.count(key))
            given.values[key] << v;
        else
            given.values[key] = QStringList{v};
        given.fromCommandLine.insert(key);
    }
    if (!jobFile.isEmpty()) readJobFile(jobFile, given);

    Job job;
    job.accessFile = given.text(QStringLiteral("origen/access")).trimmed();
    // An Access source is chosen by a non-empty --access, not by a separate switch.
    job.accessSource = !job.accessFile.isEmpty();
    if (const auto jet = given.one(QStringLiteral("origen/jet"))) {
        const QString j = jet->trimmed();
        if (j != QLatin1String("3.5") && j != QLatin1String("4.0"))
            bad(QStringLiteral("%1: \"%2\" no es 3.5 ni 4.0.").arg(given.where(QStringLiteral("origen/jet")), *jet));
        // --jet is checked against the source kind only when it is given.
        if (!job.accessSource)
            bad(QStringLiteral("%1 solo vale con un origen Access (--access).")
                    .arg(given.where(QStringLiteral("origen/jet"))));
        job.jet35 = j == QLatin1String("3.5");
    }
    job.sourceServer = given.text(QStringLiteral("origen/servidor")).trimmed();
    job.sourceDatabase = given.text(QStringLiteral("origen/base")).trimmed();
    job.sourceUser = given.text(QStringLiteral("origen/usuario")).trimmed();
    job.destServer = given.text(QStringLiteral("destino/servidor")).trimmed();
    job.destDatabase = given.text(QStringLiteral("destino/base")).trimmed();
    job.destUser = given.text(QStringLiteral("destino/usuario")).trimmed();
    // Exactly one source: either an Access file or a source database, which is the field required
    // below.
    if (job.accessSource && (!job.sourceServer.isEmpty() || !job.sourceDatabase.isEmpty() || !job.sourceUser.isEmpty()))
        bad(QStringLiteral("El origen es un archivo Access o una base de datos, no los dos: sobra --access o "
                           "--servidor-origen/--base-origen/--usuario-origen."));
    if (!job.accessSource && job.sourceDatabase.isEmpty())
        bad(QStringLiteral("Falta el origen: --access ARCHIVO o --base-origen BASE."));
    if (job.destDatabase.isEmpty()) bad(QStringLiteral("Falta la base de datos de destino: --base BASE."));

    // operator[] leaves an empty list when no table was named, which tableNames turns into none.
    job.tables = tableNames(given.values[QStringLiteral("tablas/nombres")]);
    if (const auto all = given.one(QStringLiteral("tablas/todas")))
        job.allTables = yesNo(*all, given.where(QStringLiteral("tablas/todas")));
    if (job.allTables && !job.tables.isEmpty())
        bad(QStringLiteral("Se piden tablas por nombre y todas a la vez: sobra --tabla o --todas."));
    if (!job.allTables && job.tables.isEmpty())
        bad(QStringLiteral("No se pidió ninguna tabla: --tabla TABLA o --todas."));

    // The date is kept untrimmed, as the window's field would be; it is only parsed here, so a bad
    // value fails before anything connects.
    job.dateFrom = given.text(QStringLiteral("opciones/fecha_desde"));
    if (!job.dateFrom.trimmed().isEmpty()) {
        try {
            support::Toolkit::SqlDate(job.dateFrom);
        } catch (const dbaccess::Error& e) {
            bad(QStringLiteral("%1: %2").arg(given.where(QStringLiteral("opciones/fecha_desde")),
                                             QString::fromStdString(e.description())));
        }
    }
    if (const auto v = given.one(QStringLiteral("opciones/ignorar_duplicados")))
        job.ignoreDuplicates = yesNo(*v, given.where(QStringLiteral("opciones/ignorar_duplicados")));
    if (const auto v = given.one(QStringLiteral("opciones/reintentos")))
        job.policy.retries = number(*v, 0, 1000, given.where(QStringLiteral("opciones/reintentos")));
    if (const auto v = given.one(QStringLiteral("opciones/pausa")))
        job.policy.pauseSeconds = number(*v, 0, 86400, given.where(QStringLiteral("opciones/pausa")));
    if (const auto v = given.one(QStringLiteral("opciones/otros_errores"))) {
        const QString t = v->trimmed().toLower();
        if (t != QLatin1String("abandonar") && t != QLatin1String("ignorar"))
            bad(QStringLiteral("%1: \"%2\" no es abandonar ni ignorar.")
                    .arg(given.where(QStringLiteral("opciones/otros_errores")), *v));
        job.policy.ignoreOtherErrors = t == QLatin1String("ignorar");
    }
    job.csvPath = given.text(QStringLiteral("opciones/csv")).trimmed();
    job.logPath = given.text(QStringLiteral("opciones/registro")).trimmed();
    // Each report path is tested: not a folder, inside a writable folder, and writable if it
    // already exists; a path in a missing folder fails the folder test.
    for (const auto& [path, key] :
         {std::pair{job.csvPath, "opciones/csv"}, std::pair{job.logPath, "opciones/registro"}}) {
        if (path.isEmpty()) continue;
        const QFileInfo info(path);
        const QFileInfo folder(info.absolutePath());
        if (info.isDir() || !folder.isDir() || !folder.isWritable() || (info.exists() && !info.isWritable()))
            bad(QStringLiteral("%1: no se puede escribir en %2.").arg(given.where(QString::fromLatin1(key)), path));
    }

    // The passwords are read after every other check, so a bad job fails without reading any key
    // file.
    job.destPassword = passwordFor("EXPORTADOR_CLAVE", given.text(QStringLiteral("destino/archivo_clave")).trimmed(),
                                   given.where(QStringLiteral("destino/archivo_clave")));
    job.sourcePassword = passwordFor("EXPORTADOR_CLAVE_ORIGEN",
                                     given.text(QStringLiteral("origen/archivo_clave")).trimmed(),
                                     given.where(QStringLiteral("origen/archivo_clave")));
    return job;
}

}  // namespace exportar
