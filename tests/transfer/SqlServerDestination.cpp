#include "SqlServerDestination.h"

#include "dbaccess/Connection.h"
#include "dbaccess/Recordset.h"
#include "tests/odbc/LiveServers.h"

namespace transfer_tests {

std::string forSqlServer(std::string sql) {
    const std::string serial = "SERIAL PRIMARY KEY";
    if (const auto at = sql.find(serial); at != std::string::npos)
        sql.replace(at, serial.size(), "INT IDENTITY(1,1) PRIMARY KEY");
    const std::string ignoreConflict = " ON CONFLICT DO NOTHING";
    if (sql.size() > ignoreConflict.size() &&
        sql.compare(sql.size() - ignoreConflict.size(), ignoreConflict.size(), ignoreConflict) == 0)
        sql = "BEGIN TRY " + sql.substr(0, sql.size() - ignoreConflict.size()) + " END TRY BEGIN CATCH END CATCH";
    return sql;
}

SqlServerDestination::SqlServerDestination() : database_(odbctest::createSqlServerDatabase()) {
    backend.name = "SqlServer";
    backend.prepare = [this](const std::vector<std::string>& sql) {
        for (const QString& table : rows("SELECT name FROM sys.tables ORDER BY name"))
            odbctest::runSqlServer(database_, "DROP TABLE [" + table.toStdString() + "]");
        for (const std::string& statement : sql) odbctest::runSqlServer(database_, forSqlServer(statement));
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
             rows("SELECT name + '|' + CONVERT(varchar(1), is_identity) FROM sys.columns WHERE "
                  "object_id = OBJECT_ID(N'[" +
                  table.toStdString() + "]') ORDER BY column_id")) {
            const QString name = col.section(QLatin1Char('|'), 0, 0);
            if (col.section(QLatin1Char('|'), 1) == QStringLiteral("1"))
                numbered << QStringLiteral("[%1]").arg(name);
            else
                columns << QStringLiteral("[%1]").arg(name);
        }
        QStringList positions;
        for (int i = 1; i <= columns.size(); ++i) positions << columns[i - 1];
        const std::string sql =
            numbered.isEmpty()
                ? QStringLiteral("SELECT 0, %1 FROM [%2] ORDER BY %3")
                      .arg(columns.join(QStringLiteral(", ")), table, positions.join(QStringLiteral(", ")))
                      .toStdString()
                : QStringLiteral("SELECT ROW_NUMBER() OVER (ORDER BY %1), %2 FROM [%3] ORDER BY 1")
                      .arg(numbered.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")), table)
                      .toStdString();
        for (const QString& row : rows(sql)) out << table + QStringLiteral(": ") + row;
    }
    return out;
}

}  // namespace transfer_tests
