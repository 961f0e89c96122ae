#include "SqlServerDestination.h"

#include "dbaccess/Connection.h"
#include "dbaccess/Recordset.h"
#include "tests/odbc/LiveServers.h"

namespace transfer_tests {

namespace {
// The table an "INSERT INTO name (…" or "CREATE TABLE name …" statement names, as written (a name
// in double quotes with its quotes taken off); "" for other statements.
std::string tableNamed(const std::string& sql, const std::string& lead) {
    if (sql.compare(0, lead.size(), lead) != 0) return {};
    std::size_t at = lead.size();
    std::string name;
    if (at < sql.size() && sql[at] == '"') {
        for (++at; at < sql.size(); ++at) {
            if (sql[at] == '"') {
                if (at + 1 < sql.size() && sql[at + 1] == '"') {
                    name += '"';
                    ++at;
                    continue;
                }
                break;
            }
            name += sql[at];
        }
        return name;
    }
    while (at < sql.size() && sql[at] != ' ' && sql[at] != '(') name += sql[at++];
    return name;
}

// A name in double quotes, which SQL Server reads as an identifier (QUOTED_IDENTIFIER is on for
// ODBC connections): Babelfish does not read "]]" inside brackets.
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}
}  // namespace

std::string forSqlServer(std::string sql) {
    const std::string serial = "SERIAL PRIMARY KEY";
    if (const auto at = sql.find(serial); at != std::string::npos)
        sql.replace(at, serial.size(), "INT IDENTITY(1,1) PRIMARY KEY");
    const std::string ignoreConflict = " ON CONFLICT DO NOTHING";
    if (sql.size() > ignoreConflict.size() &&
        sql.compare(sql.size() - ignoreConflict.size(), ignoreConflict.size(), ignoreConflict) == 0)
        sql = "BEGIN TRY " + sql.substr(0, sql.size() - ignoreConflict.size()) + " END TRY BEGIN CATCH END CATCH";
    // A destination's own rows are written with their numbers, as PostgreSQL takes them into a
    // serial column; SQL Server takes them into an identity column only while told so.
    if (const std::string table = tableNamed(sql.compare(0, 10, "BEGIN TRY ") == 0 ? sql.substr(10) : sql,
                                             "INSERT INTO ");
        !table.empty()) {
        const std::string name = quoted(table);
        std::string literal;
        for (char c : table) literal += c == '\'' ? std::string("''") : std::string(1, c);
        const std::string has = "IF EXISTS (SELECT 1 FROM sys.columns c JOIN sys.tables t ON t.object_id = "
                                "c.object_id WHERE t.name = N'" + literal + "' AND c.is_identity = 1) ";
        sql = has + "SET IDENTITY_INSERT " + name + " ON; " + sql + "; " + has + "SET IDENTITY_INSERT " + name + " OFF";
    }
    return sql;
}

SqlServerDestination::SqlServerDestination() : database_(odbctest::createSqlServerDatabase()) {
    backend.name = "SqlServer";
    backend.prepare = [this](const std::vector<std::string>& sql) {
        for (const QString& table : rows("SELECT name FROM sys.tables ORDER BY name"))
            odbctest::runSqlServer(database_, "DROP TABLE " + quoted(table.toStdString()));
        created_.clear();
        for (const std::string& statement : sql) {
            if (const std::string table = tableNamed(statement, "CREATE TABLE "); !table.empty())
                created_.push_back(table);
            odbctest::runSqlServer(database_, forSqlServer(statement));
        }
    };
    backend.open = [this] { return dbaccess::openSession(odbctest::sqlServerSpec(database_)); };
    backend.dump = [this] { return dump(); };
}

SqlServerDestination::~SqlServerDestination() {
    try {
        odbctest::dropSqlServerDatabase(database_);
    } catch (const std::exception&) {
        // A database left behind is named after this process; the next run drops it first.
    }
}

QStringList SqlServerDestination::rows(const std::string& sql) const {
    dbaccess::Connection c;
    c.Open(odbctest::sqlServerSpec(database_));
    dbaccess::Recordset rs;
    rs.Open(sql, c, dbaccess::adOpenForwardOnly, dbaccess::adLockReadOnly, -1);
    QStringList out;
    while (!rs.EOF()) {
        QStringList cols;
        for (std::int16_t i = 0; i < rs.fields().Count(); ++i) {
            const dbaccess::Value& v = rs.fields().Item(i).value();
            cols << (v.isNull() ? QStringLiteral("NULL") : QString::fromStdString(v.toText()));
        }
        out << cols.join(QLatin1Char('|'));
        rs.MoveNext();
    }
    rs.Close();
    c.Close();
    return out;
}

QStringList SqlServerDestination::dump() const {
    QStringList out;
    for (const QString& table : rows("SELECT name FROM sys.tables ORDER BY name")) {
        QStringList columns, numbered;
        for (const QString& col :
             rows("SELECT c.name + '|' + CONVERT(varchar(1), c.is_identity) FROM sys.columns c JOIN sys.tables t "
                  "ON t.object_id = c.object_id WHERE t.name = N'" +
                  QString(table).replace("'", "''").toStdString() + "' ORDER BY c.column_id")) {
            const QString name = col.section(QLatin1Char('|'), 0, 0);
            if (col.section(QLatin1Char('|'), 1) == QStringLiteral("1"))
                numbered << QString::fromStdString(quoted(name.toStdString()));
            else
                columns << QString::fromStdString(quoted(name.toStdString()));
        }
        QStringList positions;
        for (int i = 1; i <= columns.size(); ++i) positions << columns[i - 1];
        const std::string sql =
            numbered.isEmpty()
                ? QStringLiteral("SELECT 0, %1 FROM %2 ORDER BY %3")
                      .arg(columns.join(QStringLiteral(", ")), QString::fromStdString(quoted(table.toStdString())),
                           positions.join(QStringLiteral(", ")))
                      .toStdString()
                : QStringLiteral("SELECT ROW_NUMBER() OVER (ORDER BY %1)%2 FROM %3 ORDER BY 1")
                      .arg(numbered.join(QStringLiteral(", ")),
                           columns.isEmpty() ? QString() : ", " + columns.join(QStringLiteral(", ")),
                           QString::fromStdString(quoted(table.toStdString())))
                      .toStdString();
        // Babelfish's catalogue gives names in lower case (SQL Server's as created): the dump
        // names a table as the scenario created it, which the server takes in any case.
        QString shown = table;
        for (const std::string& created : created_)
            if (dbaccess::equalsNoCase(created, table.toStdString())) shown = QString::fromStdString(created);
        for (const QString& row : rows(sql)) out << shown + QStringLiteral(": ") + row;
    }
    return out;
}

}  // namespace transfer_tests
