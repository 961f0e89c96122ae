#include "tools/ServerChecks.h"

#include "dbaccess/Engine.h"
#include "dbaccess/odbc/OdbcHandles.h"
#include "dbaccess/odbc/ParameterBinder.h"
#include "dbaccess/odbc/WideText.h"

#include <sqlucode.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace servercheck {

using dbaccess::Value;
using dbaccess::odbc::ColumnType;
using dbaccess::odbc::Handle;
using dbaccess::odbc::Link;
using dbaccess::odbc::toWide;
using dbaccess::odbc::WideString;

std::string scratchName(const std::string& role) {
    return "exportador_comprobacion_" + std::to_string(getpid()) + "_" + role;
}

namespace {

std::string literal(const std::string& text) {
    std::string out = "N'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

Handle prepared(const Link& link, const std::string& sql) {
    Handle statement = link.newStatement();
    const WideString wide = toWide(sql);
    link.check(SQLPrepareW(statement.get(), const_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size())),
               SQL_HANDLE_STMT, statement.get(), "SQLPrepare");
    return statement;
}

// Executes a prepared statement and reads every result to its end; the rows it changed.
SQLLEN executeToEnd(const Link& link, SQLHSTMT statement) {
    link.freeForStatement();
    SQLRETURN rc = SQLExecute(statement);
    if (rc != SQL_NO_DATA) link.check(rc, SQL_HANDLE_STMT, statement, "SQLExecute");
    SQLLEN changed = 0;
    while (rc != SQL_NO_DATA) {
        SQLLEN count = -1;
        if (SQL_SUCCEEDED(SQLRowCount(statement, &count)) && count > 0) changed += count;
        rc = SQLMoreResults(statement);
        if (rc != SQL_NO_DATA) link.check(rc, SQL_HANDLE_STMT, statement, "SQLMoreResults");
    }
    SQLFreeStmt(statement, SQL_CLOSE);
    return changed;
}

// The columns SQLColumns reports for the table name pattern `pattern` (an escaped name, as the
// program sends it): name → type.
std::map<std::string, ColumnType> catalogueTypes(const Link& link, const std::string& pattern) {
    std::map<std::string, ColumnType> types;
    Handle statement = link.newStatement();
    const WideString name = toWide(pattern);
    link.check(SQLColumnsW(statement.get(), nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(name.data()),
                           static_cast<SQLSMALLINT>(name.size()), nullptr, 0),
               SQL_HANDLE_STMT, statement.get(), "SQLColumns");
    for (;;) {
        const SQLRETURN rc = SQLFetch(statement.get());
        if (rc == SQL_NO_DATA) break;
        link.check(rc, SQL_HANDLE_STMT, statement.get(), "SQLFetch");
        SQLWCHAR column[256] = {};
        SQLLEN indicator = 0;
        link.check(SQLGetData(statement.get(), 4, SQL_C_WCHAR, column, sizeof column, &indicator), SQL_HANDLE_STMT,
                   statement.get(), "SQLGetData");
        SQLINTEGER dataType = 0, size = 0, digits = 0;
        SQLLEN sizeIndicator = 0, digitsIndicator = 0;
        link.check(SQLGetData(statement.get(), 5, SQL_C_SLONG, &dataType, sizeof dataType, &indicator), SQL_HANDLE_STMT,
                   statement.get(), "SQLGetData");
        SQLWCHAR typeName[64] = {};
        link.check(SQLGetData(statement.get(), 6, SQL_C_WCHAR, typeName, sizeof typeName, &indicator), SQL_HANDLE_STMT,
                   statement.get(), "SQLGetData");
        std::size_t typeLength = 0;
        while (typeLength < 63 && typeName[typeLength] != 0) ++typeLength;
        link.check(SQLGetData(statement.get(), 7, SQL_C_SLONG, &size, sizeof size, &sizeIndicator), SQL_HANDLE_STMT,
                   statement.get(), "SQLGetData");
        link.check(SQLGetData(statement.get(), 9, SQL_C_SLONG, &digits, sizeof digits, &digitsIndicator),
                   SQL_HANDLE_STMT, statement.get(), "SQLGetData");
        std::size_t length = 0;
        while (length < 255 && column[length] != 0) ++length;
        ColumnType type;
        type.sqlType = static_cast<SQLSMALLINT>(dataType);
        type.size = sizeIndicator == SQL_NULL_DATA || size < 0 ? 0 : static_cast<SQLULEN>(size);
        type.digits = digitsIndicator == SQL_NULL_DATA ? 0 : static_cast<SQLSMALLINT>(digits);
        type.inTicks = dbaccess::equalsNoCase(dbaccess::odbc::fromWide(typeName, typeLength), "datetime");
        types[dbaccess::odbc::fromWide(column, length)] = type;
    }
    return types;
}

// Writes one row of `values` into `columns` of `table` through the program's own binder, with the
// catalogue's types and SQL Server's rounding, as a destination row would be written.
void insertThroughBinder(const Link& link, const std::string& table, const std::vector<std::string>& columns,
                         const std::vector<Value>& values) {
    const auto types = catalogueTypes(link, link.searchPattern(table));
    std::vector<std::string> quoted;
    std::vector<std::optional<ColumnType>> markerTypes;
    for (const std::string& c : columns) {
        quoted.push_back(link.dialect().quoteIdentifier(c));
        const auto found = types.find(c);
        markerTypes.push_back(found == types.end() ? std::nullopt : std::optional<ColumnType>(found->second));
    }
    Handle statement = prepared(link, link.dialect().insertSql(link.dialect().quoteIdentifier(table), quoted));
    dbaccess::odbc::ParameterBinder binder(true, link.longValues());
    link.check(binder.bind(statement.get(), values, markerTypes), SQL_HANDLE_STMT, statement.get(), "SQLBindParameter");
    executeToEnd(link, statement.get());
}

// Runs `sql` with `values` bound by the program's binder with the given columns' catalogue types
// (one per marker); the first column of every row, as text.
std::vector<std::string> queryThroughBinder(const Link& link, const std::string& sql, const std::vector<Value>& values,
                                            const std::vector<std::optional<ColumnType>>& types) {
    Handle statement = prepared(link, sql);
    dbaccess::odbc::ParameterBinder binder(true, link.longValues());
    link.check(binder.bind(statement.get(), values, types), SQL_HANDLE_STMT, statement.get(), "SQLBindParameter");
    link.freeForStatement();
    link.check(SQLExecute(statement.get()), SQL_HANDLE_STMT, statement.get(), "SQLExecute");
    std::vector<std::string> rows;
    for (;;) {
        SQLSMALLINT columns = 0;
        link.check(SQLNumResultCols(statement.get(), &columns), SQL_HANDLE_STMT, statement.get(), "SQLNumResultCols");
        if (columns > 0) break;
        const SQLRETURN more = SQLMoreResults(statement.get());
        if (more == SQL_NO_DATA) return rows;
        link.check(more, SQL_HANDLE_STMT, statement.get(), "SQLMoreResults");
    }
    for (;;) {
        const SQLRETURN rc = SQLFetch(statement.get());
        if (rc == SQL_NO_DATA) break;
        link.check(rc, SQL_HANDLE_STMT, statement.get(), "SQLFetch");
        SQLWCHAR buffer[256] = {};
        SQLLEN indicator = 0;
        link.check(SQLGetData(statement.get(), 1, SQL_C_WCHAR, buffer, sizeof buffer, &indicator), SQL_HANDLE_STMT,
                   statement.get(), "SQLGetData");
        std::size_t length = 0;
        while (length < 255 && buffer[length] != 0) ++length;
        rows.push_back(indicator == SQL_NULL_DATA ? std::string() : dbaccess::odbc::fromWide(buffer, length));
    }
    SQLFreeStmt(statement.get(), SQL_CLOSE);
    return rows;
}

}  // namespace

void dropIfLeft(const ServerProbe& probe, CheckReport& report, const std::string& table) {
    attempt(report, "Borrar la tabla " + table + " que quedó", [&] {
        // On a connection of its own: the one that made the table may be the one that failed.
        const ServerProbe fresh(probe.settings());
        const std::string quoted = fresh.link().dialect().quoteIdentifier(table);
        fresh.run("IF OBJECT_ID(" + literal(quoted) + ") IS NOT NULL DROP TABLE " + quoted);
    });
}

void checkServerFacts(const ServerProbe& probe, CheckReport& report) {
    attempt(report, "Controlador", [&] {
        report.ok("Controlador: " + probe.info(SQL_DRIVER_NAME) + " " + probe.info(SQL_DRIVER_VER) + " (ODBC " +
                  probe.info(SQL_DRIVER_ODBC_VER) + ")");
    });
    attempt(report, "Versión del servidor", [&] {
        const std::string version = probe.info(SQL_DBMS_VER);
        std::string product;
        try {
            product = " (" +
                      probe
                          .text("SELECT CONVERT(nvarchar(128), SERVERPROPERTY('ProductVersion')) + N' ' + "
                                "CONVERT(nvarchar(128), SERVERPROPERTY('Edition'))")
                          .value_or("") +
                      ")";
        } catch (const dbaccess::Error&) {
            // The driver's version is what decides; the edition only helps the reader.
        }
        const int major = std::atoi(version.c_str());
        const std::string text = "Versión del servidor: " + version + product;
        if (major >= 10)
            report.ok(text + "; INSERT de varias filas admitido, se escribe en lotes");
        else
            report.ok(text + "; anterior a SQL Server 2008: sin INSERT de varias filas, se escribe fila a fila");
    });
    attempt(report, "Nivel de compatibilidad", [&] {
        const long long level = probe.number(
            "SELECT compatibility_level FROM sys.databases WHERE database_id = DB_ID()");
        if (level >= 100)
            report.ok("Nivel de compatibilidad: " + std::to_string(level));
        else
            report.fail(0,
                        "Nivel de compatibilidad: " + std::to_string(level) +
                            " (anterior a 100): el servidor no acepta INSERT de varias filas en esta base; súbalo con "
                            "ALTER DATABASE … SET COMPATIBILITY_LEVEL o copie fila a fila");
    });
    attempt(report, "Intercalación", [&] {
        report.ok(
            "Intercalación de la base: " +
            probe.text("SELECT CONVERT(nvarchar(128), DATABASEPROPERTYEX(DB_NAME(), 'Collation'))").value_or("(nula)"));
    });
    attempt(report, "@@OPTIONS", [&] {
        const long long options = probe.number("SELECT @@OPTIONS");
        std::string text = "@@OPTIONS: " + std::to_string(options);
        if (options & 2) text += ", IMPLICIT_TRANSACTIONS";
        if (options & 16384) text += ", XACT_ABORT";
        if (options & 512) text += ", NOCOUNT";
        if (options & 512)
            report.fail(0,
                        text +
                            ": NOCOUNT sigue activo tras SET NOCOUNT OFF; el programa no sabría cuántas filas cambió");
        else
            report.ok(text);
    });
}

namespace {
// INSERT INTO table (a, b, c) VALUES (?, ?, ?), … with exactly `markers` markers, the last row
// completed with literal zeros.
std::string insertWithMarkers(const std::string& table, std::size_t markers, std::size_t& rows) {
    rows = (markers + 2) / 3;
    std::string sql = "INSERT INTO " + table + " (a, b, c) VALUES ";
    std::size_t given = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        sql += r == 0 ? "(" : ", (";
        for (int c = 0; c < 3; ++c) {
            sql += c == 0 ? "" : ", ";
            sql += given++ < markers ? "?" : "0";
        }
        sql += ")";
    }
    return sql;
}
}  // namespace

void checkParameterLimit(const ServerProbe& probe, CheckReport& report) {
    const std::string table = "#" + scratchName("lote");
    attempt(report, "Tabla temporal para los lotes",
            [&] { probe.run("CREATE TABLE " + table + " (a int, b int, c int)"); });
    for (const std::size_t markers : {std::size_t{2097}, std::size_t{2099}, std::size_t{2100}}) {
        const std::string what = "INSERT de varias filas con " + std::to_string(markers) + " marcadores";
        attempt(report, what, [&] {
            std::size_t rows = 0;
            Handle statement = prepared(probe.link(), insertWithMarkers(table, markers, rows));
            std::vector<SQLINTEGER> values(markers, 7);
            for (std::size_t i = 0; i < markers; ++i)
                probe.link().check(SQLBindParameter(statement.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                                    SQL_C_SLONG, SQL_INTEGER, 10, 0, &values[i], 0, nullptr),
                                   SQL_HANDLE_STMT, statement.get(), "SQLBindParameter");
            for (int run = 1; run <= 2; ++run) {
                try {
                    const SQLLEN changed = executeToEnd(probe.link(), statement.get());
                    if (changed != static_cast<SQLLEN>(rows)) {
                        report.fail(0, what + ", ejecución " + std::to_string(run) + ": escribió " +
                                           std::to_string(changed) + " filas de " + std::to_string(rows));
                        return;
                    }
                } catch (const dbaccess::Error& refused) {
                    SQLFreeStmt(statement.get(), SQL_CLOSE);
                    // Above 2,097 the program never goes: a refusal there is what the limit is for.
                    if (markers > 2097 && numberOf(refused) == 8003)
                        report.ok(what + ": rechazado en la ejecución " + std::to_string(run) +
                                  " con 8003, como se espera (el programa no pasa de 2.000 por instrucción)");
                    else
                        report.fail(what + ", ejecución " + std::to_string(run), refused);
                    return;
                }
            }
            report.ok(
                what + ": aceptado en las dos ejecuciones" +
                (markers > 2097 ? std::string(" (el programa no pasa de 2.000 por instrucción de todos modos)") : ""));
        });
    }
    attempt(report, "Borrar la tabla temporal de los lotes", [&] { probe.run("DROP TABLE " + table); });
}

void checkTypesAndValues(const ServerProbe& probe, CheckReport& report) {
    const std::string table = scratchName("tipos");
    bool inTransaction = false;
    attempt(report, "Transacción para las tablas de prueba", [&] {
        probe.setAutocommit(false);
        inTransaction = true;
    });
    // Without a transaction to undo it, the table would stay on the server.
    if (!inTransaction) return;
    bool created = false;
    attempt(report, "Crear la tabla de prueba de tipos (se deshace al final)", [&] {
        probe.run(
            "CREATE TABLE " + probe.link().dialect().quoteIdentifier(table) +
            " (c_date date, c_datetime2 datetime2(7), c_time time, c_datetime datetime, c_money money, c_bit bit, "
            "c_uniqueidentifier uniqueidentifier, c_nvarcharmax nvarchar(max), c_varcharmax varchar(max), "
            "c_varbinarymax varbinary(max), c_decimal decimal(4,2), c_varchar varchar(20))");
        created = true;
    });
    if (created) {
        attempt(report, "Catálogo (SQLColumns)", [&] {
            const auto types = catalogueTypes(probe.link(), probe.link().searchPattern(table));
            for (const char* column : {"c_date", "c_datetime2", "c_time", "c_datetime", "c_money", "c_bit",
                                       "c_uniqueidentifier", "c_nvarcharmax", "c_varcharmax", "c_varbinarymax"}) {
                const auto found = types.find(column);
                const std::string name = std::string(column).substr(2);
                if (found == types.end())
                    report.fail(0, "Catálogo: la columna " + name + " no aparece en SQLColumns");
                else
                    report.ok("Catálogo: " + name + " DATA_TYPE " + std::to_string(found->second.sqlType) +
                              ", COLUMN_SIZE " + std::to_string(found->second.size) + ", DECIMAL_DIGITS " +
                              std::to_string(found->second.digits));
            }
        });
        attempt(report, "Textos de 5.000 y 9.000 caracteres y binario de 9.000 bytes en columnas (max)", [&] {
            std::string text;
            for (int i = 0; i < 5000; ++i) text += i % 2 ? "a" : "\xC3\xB1";  // ñ and a
            insertThroughBinder(probe.link(), table, {"c_nvarcharmax", "c_varcharmax", "c_varbinarymax"},
                                {Value::text(text), Value::text(std::string(9000, 'x')),
                                 Value::binary(std::vector<unsigned char>(9000, 0xAB))});
            const std::string q = probe.link().dialect().quoteIdentifier(table);
            const long long wide = probe.number("SELECT MAX(LEN(c_nvarcharmax)) FROM " + q);
            const long long narrow = probe.number("SELECT MAX(LEN(c_varcharmax)) FROM " + q);
            const long long bytes = probe.number("SELECT MAX(DATALENGTH(c_varbinarymax)) FROM " + q);
            const std::string got = std::to_string(wide) + " / " + std::to_string(narrow) + " / " +
                                    std::to_string(bytes);
            if (wide == 5000 && narrow == 9000 && bytes == 9000)
                report.ok(
                    "Valores largos en (max): nvarchar 5.000, varchar 9.000 caracteres y varbinary 9.000 bytes escritos "
                    "y leídos enteros");
            else
                report.fail(0, "Valores largos en (max): se leyeron " + got + " en lugar de 5000 / 9000 / 9000");
        });
        attempt(report, "Redondeo por el programa y por el servidor", [&] {
            dbaccess::DateTime noon;
            noon.year = 2024, noon.month = 1, noon.day = 1, noon.hour = 12, noon.nanosecond = 1'500'000,
            noon.hasTime = true;
            dbaccess::Decimal eighth;
            dbaccess::Decimal::parse("0.125", eighth);
            dbaccess::DateTime clock;
            clock.year = 1900, clock.month = 1, clock.day = 1, clock.hour = 12, clock.minute = 34, clock.second = 56,
            clock.nanosecond = 123'456'789, clock.hasTime = true;
            probe.run("DELETE FROM " + probe.link().dialect().quoteIdentifier(table));
            // A decimal value, and a double (the road of a source's float columns), into exact columns.
            insertThroughBinder(probe.link(), table, {"c_datetime", "c_decimal", "c_money", "c_time"},
                                {Value::dateTime(noon), Value::decimal(eighth), Value::decimal(eighth),
                                 Value::dateTime(clock)});
            insertThroughBinder(probe.link(), table, {"c_decimal", "c_money"},
                                {Value::real(2.675), Value::real(0.00005)});
            const std::string q = probe.link().dialect().quoteIdentifier(table);
            struct Pair {
                const char* name;
                std::string bound, cast;
            };
            const Pair pairs[] = {
                {"12:00:00.0015 en datetime",
                 probe.text("SELECT CONVERT(varchar(30), c_datetime, 121) FROM " + q).value_or(""),
                 probe
                     .text(
                         "SELECT CONVERT(varchar(30), CAST(CAST('2024-01-01T12:00:00.0015' AS datetime2(7)) AS datetime), 121)")
                     .value_or("")},
                {"0,125 en decimal(4,2)",
                 probe.text("SELECT CONVERT(varchar(30), c_decimal) FROM " + q + " WHERE c_datetime IS NOT NULL")
                     .value_or(""),
                 probe.text("SELECT CONVERT(varchar(30), CAST(0.125 AS decimal(4,2)))").value_or("")},
                {"0,125 en money",
                 probe.text("SELECT CONVERT(varchar(30), c_money, 2) FROM " + q + " WHERE c_datetime IS NOT NULL")
                     .value_or(""),
                 probe.text("SELECT CONVERT(varchar(30), CAST(0.125 AS money), 2)").value_or("")},
                {"12:34:56.123456789 en time",
                 probe.text("SELECT CONVERT(varchar(30), c_time, 114) + N' ' + CONVERT(varchar(30), c_time) FROM " + q +
                            " WHERE c_datetime IS NOT NULL")
                     .value_or(""),
                 probe
                     .text("SELECT CONVERT(varchar(30), CAST('12:34:56.1234568' AS time), 114) + N' ' + "
                           "CONVERT(varchar(30), CAST('12:34:56.1234568' AS time))")
                     .value_or("")},
                {"el doble 2,675 en decimal(4,2)",
                 probe.text("SELECT CONVERT(varchar(30), c_decimal) FROM " + q + " WHERE c_datetime IS NULL")
                     .value_or(""),
                 probe.text("SELECT CONVERT(varchar(30), CAST(CAST(2.675 AS float) AS decimal(4,2)))").value_or("")},
                {"el doble 0,00005 en money",
                 probe.text("SELECT CONVERT(varchar(30), c_money, 2) FROM " + q + " WHERE c_datetime IS NULL")
                     .value_or(""),
                 probe.text("SELECT CONVERT(varchar(30), CAST(CAST(0.00005 AS float) AS money), 2)").value_or("")},
            };
            for (const Pair& p : pairs) {
                const std::string text = std::string("Redondeo de ") + p.name + ": el programa guarda " + p.bound +
                                         ", CAST en el servidor da " + p.cast;
                if (p.bound == p.cast)
                    report.ok(text);
                else
                    report.fail(0, text);
            }
        });
        attempt(report, "Texto 'ñ€漢' en una columna varchar", [&] {
            const std::string sample = "\xC3\xB1\xE2\x82\xAC\xE6\xBC\xA2";
            probe.run("DELETE FROM " + probe.link().dialect().quoteIdentifier(table));
            insertThroughBinder(probe.link(), table, {"c_varchar"}, {Value::text(sample)});
            const std::string back =
                probe.text("SELECT c_varchar FROM " + probe.link().dialect().quoteIdentifier(table)).value_or("");
            if (back == sample)
                report.ok("Texto 'ñ€漢' escrito como texto ancho en varchar y leído igual");
            else
                report.fail(
                    0, "Texto 'ñ€漢' escrito en varchar se leyó '" + back +
                           "': la intercalación de la columna no guarda esos caracteres (use nvarchar en el destino)");
        });
    }
    attempt(report, "Deshacer la transacción de las tablas de prueba", [&] {
        probe.rollback();
        probe.setAutocommit(true);
    });
    dropIfLeft(probe, report, table);
}

void checkInsertReply(const ServerProbe& probe, CheckReport& report) {
    const std::string table = "#" + scratchName("numerada");
    attempt(report, "INSERT seguido de SCOPE_IDENTITY()", [&] {
        probe.run("CREATE TABLE " + table + " (id int IDENTITY(1,1) PRIMARY KEY, c int)");
        const auto& dialect = probe.link().dialect();
        Handle statement = prepared(probe.link(), dialect.insertSql(dialect.quoteIdentifier(table), {"c"},
                                                                    dialect.quoteIdentifier("id")));
        SQLINTEGER value = 5;
        probe.link().check(SQLBindParameter(statement.get(), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0,
                                            &value, 0, nullptr),
                           SQL_HANDLE_STMT, statement.get(), "SQLBindParameter");
        for (int run = 1; run <= 2; ++run) {
            probe.link().freeForStatement();
            SQLRETURN rc = SQLExecute(statement.get());
            if (rc != SQL_NO_DATA) probe.link().check(rc, SQL_HANDLE_STMT, statement.get(), "SQLExecute");
            std::string layout;
            long long number = -1;
            int results = 0;
            while (rc != SQL_NO_DATA) {
                ++results;
                SQLSMALLINT columns = 0;
                SQLLEN count = -1;
                probe.link().check(SQLNumResultCols(statement.get(), &columns), SQL_HANDLE_STMT, statement.get(),
                                   "SQLNumResultCols");
                SQLRowCount(statement.get(), &count);
                layout += " [" + std::to_string(columns) + " columnas, cuenta " + std::to_string(count);
                if (columns > 0 && SQL_SUCCEEDED(SQLFetch(statement.get()))) {
                    SQLBIGINT got = 0;
                    SQLLEN indicator = 0;
                    if (SQL_SUCCEEDED(SQLGetData(statement.get(), 1, SQL_C_SBIGINT, &got, sizeof got, &indicator)) &&
                        indicator != SQL_NULL_DATA && number < 0)
                        number = got;
                    layout += ", valor " + (indicator == SQL_NULL_DATA ? std::string("nulo") : std::to_string(got));
                }
                layout += "]";
                rc = SQLMoreResults(statement.get());
                if (rc != SQL_NO_DATA) probe.link().check(rc, SQL_HANDLE_STMT, statement.get(), "SQLMoreResults");
            }
            SQLFreeStmt(statement.get(), SQL_CLOSE);
            const std::string text = "INSERT + SCOPE_IDENTITY(), ejecución " + std::to_string(run) + ": " +
                                     std::to_string(results) + " resultados" + layout;
            if (number == run)
                report.ok(text);
            else
                report.fail(0, text + "; se esperaba el número " + std::to_string(run));
        }
        probe.run("DROP TABLE " + table);
    });
}

void checkCancelHalfRead(const ServerProbe& probe, CheckReport& report) {
    attempt(report, "Cancelar un resultado leído a medias", [&] {
        Handle statement = probe.link().newStatement();
        const WideString sql = toWide(
            "SELECT TOP 1000000 a.object_id, b.column_id, REPLICATE('x', 100) FROM sys.all_columns a CROSS JOIN "
            "sys.all_columns b");
        probe.link().check(SQLExecDirectW(statement.get(), const_cast<SQLWCHAR*>(sql.data()),
                                          static_cast<SQLINTEGER>(sql.size())),
                           SQL_HANDLE_STMT, statement.get(), "SQLExecDirect");
        int read = 0;
        while (read < 100 && SQL_SUCCEEDED(SQLFetch(statement.get()))) ++read;
        if (read < 100) throw checkError("el resultado dio solo " + std::to_string(read) + " filas");
        // The program's own road: the link closes what is half read before the next statement.
        const auto watched = probe.link().watchResult(statement.get());
        const auto start = std::chrono::steady_clock::now();
        probe.link().freeForStatement();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                start);
        const long long one = probe.number("SELECT 1");
        if (one != 1) throw checkError("la instrucción siguiente respondió " + std::to_string(one));
        report.ok("Resultado de un millón de filas leído a medias: cancelado y cerrado en " +
                  std::to_string(took.count()) + " ms; la instrucción siguiente se ejecutó");
    });
}

void checkTablePermissions(const ServerProbe& probe, CheckReport& report, const std::string& table) {
    const std::string name = literal(probe.link().dialect().quoteIdentifier(table));
    const auto permission = [&](const char* which) -> std::optional<std::string> {
        return probe.text(std::string("SELECT HAS_PERMS_BY_NAME(") + name + ", 'OBJECT', '" + which + "')");
    };
    attempt(report, "Permiso INSERT en " + table, [&] {
        const auto has = permission("INSERT");
        if (!has)
            report.fail(0, "Permiso INSERT en " + table + ": la tabla no existe o este usuario no la ve");
        else if (*has == "1")
            report.ok("Permiso INSERT en " + table);
        else
            report.fail(0, "Sin permiso INSERT en " + table + ": el programa no podrá escribir en ella");
    });
    attempt(report, "Permiso ALTER en " + table, [&] {
        const auto has = permission("ALTER");
        if (has && *has == "1")
            report.ok("Permiso ALTER en " + table + ": una transacción perdida se vuelve a escribir con sus números");
        else
            report.ok(
                "Sin permiso ALTER en " + table +
                ": si numera sus filas, el programa la escribe confirmando cada fila, sin necesitar nunca volver a "
                "escribirla");
    });
    attempt(report, "Permiso VIEW DEFINITION en " + table, [&] {
        const auto has = permission("VIEW DEFINITION");
        report.ok(std::string(has && *has == "1" ? "Permiso" : "Sin permiso") + " VIEW DEFINITION en " + table +
                  " (el catálogo muestra al programa las tablas en las que tiene algún permiso)");
    });
    attempt(report, "Disparadores de INSERT en " + table, [&] {
        std::string query = probe.link().dialect().insertTriggerCountQuery().value_or("");
        const auto marker = query.find('?');
        if (marker == std::string::npos) throw checkError("el programa no pregunta por disparadores en este servidor");
        query.replace(marker, 1, name);
        const long long triggers = probe.number(query);
        report.ok("Disparadores de INSERT en " + table + ": " + std::to_string(triggers) +
                  (triggers > 0 ? " (la tabla se escribe fila a fila)" : " (la tabla se escribe en lotes)"));
    });
}

void checkCataloguePatterns(const ServerProbe& probe, CheckReport& report) {
    // Two tables whose names differ only where the first has "_": the program's escaped pattern
    // must find the first alone, as the catalogue lookups by name and the column list ask it.
    const std::string table = scratchName("patron_a");
    const std::string lookalike = scratchName("patronxa");
    // Made and dropped outside any transaction, as the catalogue is asked between tables.
    const Link& link = probe.link();
    attempt(report, "Catálogo: búsqueda por nombre y columnas con patrón escapado", [&] {
        probe.run("CREATE TABLE " + link.dialect().quoteIdentifier(table) + " (uno int)");
        probe.run("CREATE TABLE " + link.dialect().quoteIdentifier(lookalike) + " (otro int)");
        // SQLTables as the program's catalogue lookup by name asks it (its own pattern, then every
        // row compared by the caller), through a session opened as the program opens one.
        std::vector<std::string> tables;
        {
            std::unique_ptr<dbaccess::Session> session = probe.openProgramSession();
            std::unique_ptr<dbaccess::Cursor> rows = session->tablesPossiblyNamed(table);
            std::size_t nameAt = 2;
            for (std::size_t c = 0; c < rows->columns().size(); ++c)
                if (dbaccess::equalsNoCase(rows->columns()[c].name, "TABLE_NAME")) nameAt = c;
            for (std::vector<Value> row; rows->next(row);)
                if (row.size() > nameAt && dbaccess::equalsNoCase(row[nameAt].toText(), table))
                    tables.push_back(row[nameAt].toText());
        }
        const auto columns = catalogueTypes(link, link.searchPattern(table));
        const std::string escape = link.searchEscape().empty() ? "ninguno" : "\"" + link.searchEscape() + "\"";
        std::string listed;
        for (const std::string& t : tables) listed += " " + t;
        if (tables.size() == 1 && columns.size() == 1 && columns.count("uno"))
            report.ok("Catálogo: la búsqueda por nombre (SQLTables) halla la tabla y SQLColumns con el patrón escapado "
                      "(carácter de escape " + escape + ") da solo sus columnas, no las de la parecida");
        else
            report.fail(0, "Catálogo: la búsqueda por nombre (SQLTables) dio" +
                               (listed.empty() ? std::string(" nada") : listed) +
                               " y SQLColumns con el patrón escapado (carácter de escape " + escape + ") " +
                               std::to_string(columns.size()) + " columnas; se esperaba " + table +
                               " una vez y su columna uno");
    });
    dropIfLeft(probe, report, table);
    dropIfLeft(probe, report, lookalike);
}

void checkDuplicateLookup(const ServerProbe& probe, CheckReport& report) {
    // The statement that finds which rows of a batch a key already holds, sent as the program sends
    // it, must find exactly the rows the server's own "=" finds: the collation's letter case and the
    // trailing blanks decide on both sides, and so does a datetime kept to its 1/300 s ticks.
    const std::string table = scratchName("claves");
    const Link& link = probe.link();
    const auto& dialect = link.dialect();
    const std::string quoted = dialect.quoteIdentifier(table);
    bool inTransaction = false;
    attempt(report, "Transacción para la tabla de claves", [&] {
        probe.setAutocommit(false);
        inTransaction = true;
    });
    if (!inTransaction) return;
    attempt(report, "Consulta de claves repetidas de un lote", [&] {
        probe.run("CREATE TABLE " + quoted + " (k nvarchar(20) NOT NULL PRIMARY KEY, f datetime NULL)");
        probe.run("INSERT INTO " + quoted + " (k, f) VALUES (N'Ab', '2024-01-01T10:00:00.003'), (N'c ', NULL)");
        const auto types = catalogueTypes(link, link.searchPattern(table));
        const std::vector<std::string> texts = {"ab", "c", "d", "Ab", "c  "};
        std::vector<Value> values;
        std::vector<std::optional<ColumnType>> markerTypes;
        for (const std::string& t : texts) {
            values.push_back(Value::text(t));
            markerTypes.push_back(types.at("k"));
        }
        const std::vector<std::string> found = queryThroughBinder(
            link, dialect.duplicateLookupSql(quoted, {dialect.quoteIdentifier("k")}, texts.size()), values,
            markerTypes);
        std::string program, server;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const bool byProgram = std::find(found.begin(), found.end(), std::to_string(i)) != found.end();
            const bool byServer =
                probe.number("SELECT COUNT(*) FROM " + quoted + " WHERE k = " + literal(texts[i])) > 0;
            program += byProgram ? "1" : "0";
            server += byServer ? "1" : "0";
        }
        const std::string text = "Consulta de claves repetidas de un lote: encontró " + program +
                                 ", el \"=\" del servidor " + server + " (ab, c, d, Ab, 'c  ')";
        if (program == server)
            report.ok(text);
        else
            report.fail(0, text);
    });
    attempt(report, "Fila con fecha datetime buscada por su valor leído", [&] {
        // The value is read back as the program reads it, then looked up as the row copy's keyed
        // update and the duplicate lookup would send it.
        dbaccess::DateTime stored;
        {
            Handle statement = link.newStatement();
            const WideString sql = toWide("SELECT f FROM " + quoted + " WHERE k = N'Ab'");
            link.check(SQLExecDirectW(statement.get(), const_cast<SQLWCHAR*>(sql.data()),
                                      static_cast<SQLINTEGER>(sql.size())),
                       SQL_HANDLE_STMT, statement.get(), "SQLExecDirect");
            link.check(SQLFetch(statement.get()), SQL_HANDLE_STMT, statement.get(), "SQLFetch");
            SQL_TIMESTAMP_STRUCT ts{};
            SQLLEN indicator = 0;
            link.check(SQLGetData(statement.get(), 1, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator),
                       SQL_HANDLE_STMT, statement.get(), "SQLGetData");
            stored.year = ts.year, stored.month = ts.month, stored.day = ts.day, stored.hour = ts.hour,
            stored.minute = ts.minute, stored.second = ts.second, stored.nanosecond = static_cast<int>(ts.fraction),
            stored.hasTime = true;
        }
        const auto types = catalogueTypes(link, link.searchPattern(table));
        const std::vector<std::string> found = queryThroughBinder(
            link, "SELECT k FROM " + quoted + " WHERE " + dialect.quoteIdentifier("f") + " = ?",
            {Value::dateTime(stored)}, {types.at("f")});
        const std::string text = "Fecha datetime 10:00:00.003 leída como " + stored.toIso() + " y buscada con \"= ?\"";
        if (found.size() == 1)
            report.ok(text + ": encontrada");
        else
            report.fail(0, text + ": no encontrada (el valor enviado no se compara en el tipo de la columna)");
    });
    attempt(report, "Deshacer la transacción de la tabla de claves", [&] {
        probe.rollback();
        probe.setAutocommit(true);
    });
    dropIfLeft(probe, report, table);
}

void checkNothingLeft(const ServerProbe& probe, CheckReport& report) {
    attempt(report, "Nada quedó en el servidor", [&] {
        std::string left;
        for (const char* role : {"tipos", "disparo", "patron_a", "patronxa", "claves", "bloqueo"}) {
            const auto found = probe.text("SELECT OBJECT_ID(" +
                                          literal(probe.link().dialect().quoteIdentifier(scratchName(role))) + ")");
            if (found) left += " " + scratchName(role);
        }
        if (left.empty())
            report.ok("Nada quedó en el servidor: las tablas de la comprobación se deshicieron");
        else
            report.fail(0, "Quedaron tablas de la comprobación:" + left + "; bórrelas a mano");
    });
}

}  // namespace servercheck
