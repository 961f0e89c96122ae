// Every fact about a database product's SQL that the engines branch on, as one row per backend of
// one table (Dialect.cpp): how names are quoted and how the scanner reads brackets, how a
// "SELECT TOP n" and an ODBC date escape are written, the INSERT forms and how the number of the
// row just inserted comes back, how a batch skips the rows a unique key already holds (a clause of
// the INSERT, or a lookup of the batch's keys where no INSERT skips them), the savepoint statements, how many rows and parameters one
// multi-row INSERT may carry, whether a failed statement spoils the open transaction and whether
// number generators roll back, which markers are bound with their column's type and which values
// are rounded as SQL Server rounds them, how the rows of a query are counted, and the engine's
// numbers and states that mean a duplicate key or a missing mandatory value (mapped onto the
// layer's dbaccess::native numbers). Engines ask the row; none tests the backend's name itself,
// so a new server is one row plus its tests.
//
// A lost connection (SQLSTATE 08S01, 08003) and a database that can store nothing (class 53,
// 25006) read the same on every backend and are the layer's own test (Error.h); the embedded
// SQLite engine gives its result codes those states.
//
// Dialect is the row's behaviour: the texts built from it. translateSql turns the program's SQL
// into the backend's: a bare table name becomes a SELECT of the whole table, "SELECT TOP n" is kept
// or moved to a trailing LIMIT n, ODBC date escapes stay for a driver that turns them into typed
// dates, become their quoted text (SQLite stores dates as ISO 8601 text), or become 'yyyymmdd' on
// SQL Server, the one date form the server reads alike under every session language and
// DATEFORMAT (FreeTDS would pass 'yyyy-mm-dd', which a datetime comparison reads by language).
// Text inside literals, quoted names and comments is never touched.
#pragma once

#include "dbaccess/Error.h"
#include "dbaccess/sql/Quoting.h"
#include "dbaccess/sql/Scanner.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbaccess::sql {

// SqlServer, Access, PostgreSql, Sqlite and Other are reached through ODBC (Sqlite: SQLite's ODBC
// driver); EmbeddedSqlite is the program's own libsqlite3 engine and LibpqPostgreSql the program's
// own PostgreSQL engine on libpq ("postgresql://…" servers).
enum class Backend { SqlServer, Access, PostgreSql, Sqlite, Other, EmbeddedSqlite, LibpqPostgreSql };

// The backend an ODBC driver's DBMS name (SQL_DBMS_NAME) stands for.
Backend backendFromDbmsName(std::string_view dbmsName);

enum class RowLimit { Top, TrailingLimit };                 // SELECT TOP n … | SELECT … LIMIT n
enum class DateEscapes { Kept, QuotedText, CompactDate };   // {d '2003-02-01'} | '2003-02-01' | '20030201'
enum class NumberBack { Asked, Returning, ScopeIdentity };  // how an INSERT's number is learnt
enum class NumberedInsert { Plain, OverridingSystemValue, IdentityInsert };  // writing the number again
enum class RowCountMethod { CountWithTimeout, PlannerEstimate, CatalogueForWholeTable };
// How a batch updates the rows it found by their key (dbaccess/FoundRowsBatch.h): one statement a
// row | UPDATE t AS d SET … FROM (VALUES …) AS v (…) WHERE d.key = v.k | UPDATE d SET … FROM t AS d
// JOIN (VALUES …) AS v (…) ON d.key = v.k.
enum class FoundRowsUpdate { RowByRow, FromValues, JoinValues };

struct Traits {
    Backend backend;
    const char* name;

    // Text.
    QuoteStyle quote;
    ScanRules scan;
    bool foldsUnquotedNames;                       // an unquoted name means its lower-case spelling (PostgreSQL)
    std::vector<std::string_view> statementWords;  // first words that make a text a statement, not a table name
    bool keepsWhollyQuotedName;                    // a "table name" already quoted as a whole is taken as quoted
    RowLimit rowLimit;
    DateEscapes dateEscapes;

    // Writes.
    bool groupsWrites;  // its behaviour after a failed statement is known: writes are grouped
    NumberBack numberBack;
    NumberedInsert numberedInsert;
    const char* lastNumberQuery;  // where the number is asked for after the INSERT
    std::size_t batchRows;        // most rows a batch carries (0: no batches)
    std::size_t batchParameters;  // most parameters one batch statement carries (0: a statement a row)
    int batchMinimumVersion;      // the server's major version from which it takes multi-row INSERTs (0: any)
    // An engine that writes a batch as several statements inside its savepoint: the most rows one
    // multi-row INSERT of them carries, within the engine's marker limit read at run time (0: a
    // batch is one statement, or a statement a row).
    std::size_t batchStatementRows;
    // Reading the source's next rows on a second thread while this destination writes a batch pays
    // (measured: the batch is mostly the server's work, which the program only waits for). False
    // where it was measured not to pay, and where it was not measured.
    bool readsWhileWriting;
    bool numbersRollBack;  // a rolled-back INSERT gives its number back
    const char*
        insertTriggerCountQuery;  // INSERT triggers that see a statement's rows at once (one '?': the quoted table)
    // An INSERT's clause that skips a row a unique key already holds, and nothing else (nullptr:
    // none), and a count of what on a table would make that skip differ from a failed INSERT of
    // the row (every '?': the table, quoted where the backend's catalogue needs it).
    const char* skipDuplicatesClause;
    const char* skipDuplicatesBlockedQuery;
    // Where a batch of a table whose duplicate rows update the existing row may update the rows it
    // finds by their key (dbaccess/FoundRowsBatch.h): a count of what would make that batch differ
    // from its rows written one by one — a trigger, a foreign key, a unique key on anything but
    // exactly the column the rows are found by — plus 1 when that column has no unique key of its
    // own. The first marker is the table (as the catalogue names it), the second the column. nullptr:
    // such batches go row by row.
    const char* foundRowsBlockedQuery;
    FoundRowsUpdate foundRowsUpdate;
    // Where a batch that skips duplicates can tell which of its rows it wrote by their primary key
    // (multiRowInsertTellingWrittenSql): the primary key's columns in key order, each with the type
    // (with its modifier) a value is cast to so that it compares as the stored column does, and the
    // column's collation ("" where it has none); one '?': the quoted table. nullptr: only the count.
    const char* primaryKeyCastsQuery;
    // Where no INSERT skips its duplicates: a batch's rows that the table's primary key already
    // holds are found with one query (duplicateLookupSql), evaluated by the server so that its
    // collation and its rule for trailing blanks decide which keys are equal, and the rest is
    // written as an ordinary batch. skipDuplicatesBlockedQuery then counts what would make such a
    // row's skip differ from its failed INSERT.
    bool duplicateKeyLookup;
    const char* savepoint;  // + name
    const char* rollbackToSavepoint;
    const char* releaseSavepoint;  // nullptr: savepoints end with the transaction
    // A batch is written inside a savepoint. Not needed where a failed statement is undone by itself
    // and leaves the transaction's earlier work (a batch is one statement): there the server is asked
    // after a failed batch whether the transaction is still open.
    bool batchSavepoint;
    // Where writing a numbered row again needs a permission a login may lack (one '?': the quoted
    // table; a single 1 when it has it): without it such a table's rows are committed one by one,
    // so that none ever has to be written again.
    const char* numberedInsertPermissionQuery;

    // Transactions.
    bool failedStatementSpoilsTransaction;
    const char* openTransactionsQuery;  // where a failure may end the transaction unseen by the driver
    const char* reopenTransaction;      // after the server ended it and the driver's rollback
    bool reopenAfterEveryRollback;      // sent after every such rollback (it opens one only where none is open)
    bool oneActiveResult;               // one pending result per connection
    const char* sessionSetup;           // run once after connecting

    // Catalogue and binding.
    const char* schemaOfTableQuery;      // the schema a bare name reaches (one '?': the quoted table)
    const char* serverMadeColumnsQuery;  // columns the server makes and refuses to be given
    // How many columns of a table (one '?': the quoted table) take their default from a number
    // generator other than the table's own auto-number column (SQL Server: DEFAULT NEXT VALUE FOR
    // a sequence). Such numbers are used up by a failed batch like an auto-number's, so where
    // numbers do not roll back the table takes no batches. nullptr: no such defaults.
    const char* sequenceDefaultCountQuery;
    bool typedMarkers;                   // markers compared with a column are bound with its type
    bool roundsLikeSqlServer;            // decimals and times rounded before binding as the server rounds
    RowCountMethod rowCount;
    const char* countExpression;  // what counts a query's rows (SQL Server: COUNT_BIG, past 2^31 rows)

    // Refusals the transfer decides about: the engine's own numbers, SQLSTATEs, and texts under
    // the states a driver gives every failure.
    std::vector<long> duplicateNumbers;
    std::vector<long> nullNumbers;
    std::vector<std::string_view> duplicateStates;
    std::vector<std::string_view> nullStates;
    std::vector<std::string_view> refusalTextStates;
    std::vector<std::string_view> duplicateTexts;
    std::vector<std::string_view> nullTexts;
    // The engine's numbers that say the database can store nothing at the moment, whatever the row
    // (SQL Server: log full 9002, no room for a new extent 1101, filegroup full 1105, read-only
    // database 3906). They are marked on the record (ProviderError::cannotStore), as the standard
    // SQLSTATEs of class 53 and 25006 are read by the layer itself.
    std::vector<long> cannotStoreNumbers;
};

const Traits& traitsOf(Backend backend);

// What an INSERT does with a row that a unique key of the table already holds.
enum class OnDuplicate { Fail, Skip };

// The name of the savepoint that a batch is written inside, on every backend.
inline constexpr const char* kBatchSavepoint = "exportador_lote";

class Dialect {
public:
    explicit Dialect(Backend backend = Backend::Other) : traits_(&traitsOf(backend)) {}

    Backend backend() const { return traits_->backend; }
    const Traits& traits() const { return *traits_; }

    std::string quoteIdentifier(std::string_view name) const { return quoteName(name, traits_->quote); }
    std::string translateSql(const std::string& sql) const;
    // An unquoted name as the server stores it (folded to lower case where the server folds it).
    std::string foldedName(std::string name) const;

    // Gives the refusals the transfer decides about the layer's numbers (dbaccess::native).
    void mapNativeNumbers(std::vector<ProviderError>& records) const;
    long nativeNumberOf(long engineNumber) const;

    // INSERT INTO table (columns…) VALUES (?…), the names already quoted; with `returning`, the
    // statement also gives back that (quoted) column's value where the server can: RETURNING on
    // PostgreSQL; on SQL Server a batch "INSERT …; SELECT SCOPE_IDENTITY()", whose number is the
    // one this INSERT gave, never one a trigger's own INSERT gave (as @@IDENTITY would be), at no
    // second round trip (SCOPE_IDENTITY() only sees the INSERT when both run in one batch).
    // With OnDuplicate::Skip (where skipsDuplicates()), such a row is skipped and the statement
    // counts only the rows it wrote; every other refusal still fails it.
    std::string insertSql(const std::string& table, const std::vector<std::string>& columns,
                          const std::string& returning = {}, OnDuplicate onDuplicate = OnDuplicate::Fail) const;
    bool skipsDuplicates() const { return traits_->skipDuplicatesClause != nullptr; }
    // Whether the batched copy reads the source while this destination writes a batch.
    bool readsWhileWriting() const { return traits_->readsWhileWriting; }
    // The clause that makes an INSERT … SELECT skip its duplicates (where skipsDuplicates()).
    std::string skipDuplicatesClause() const { return skipClause(OnDuplicate::Skip); }
    std::optional<std::string> skipDuplicatesBlockedQuery() const { return text(traits_->skipDuplicatesBlockedQuery); }
    std::optional<std::string> foundRowsBlockedQuery() const { return text(traits_->foundRowsBlockedQuery); }
    FoundRowsUpdate foundRowsUpdate() const { return traits_->foundRowsUpdate; }
    // The query that finds which of `rows` values of `key` (quoted) the table holds, giving the place
    // (from 0) of each row found, one marker a row, each cast to `cast` where it is not empty: the
    // server compares the column with the value as "WHERE key = ?" does. Each value is one probe of
    // the key's index, whatever the table's statistics say.
    std::string foundRowsLookupSql(const std::string& table, const std::string& key, const std::string& cast,
                                   std::size_t rows) const;
    // The statement that writes `rows` rows of `columns` (quoted, each marker cast to `casts[c]`
    // where it is not empty) into the table's rows whose `columns[keyColumn]` equals the row's value
    // there, in foundRowsUpdate's form; the markers row after row, every column of a row in order.
    // With `firstPlace` (FromValues only), each row carries its place in the batch, counted from
    // `*firstPlace`, and the statement gives back the place of every row that changed a row.
    std::string foundRowsUpdateSql(const std::string& table, const std::vector<std::string>& columns,
                                   const std::vector<std::string>& casts, std::size_t keyColumn, std::size_t rows,
                                   std::optional<std::size_t> firstPlace = std::nullopt) const;
    bool looksUpDuplicateKeys() const { return traits_->duplicateKeyLookup; }
    // The query that finds which of `rows` rows the table's primary key already holds, the names
    // already quoted: SELECT v.n FROM (VALUES (0, ?, …), (1, ?, …) …) AS v (n, k1, …) WHERE EXISTS
    // (SELECT 1 FROM table AS d WHERE d.key1 = v.k1 AND …), one marker per key column a row, in key
    // order; it gives the place (from 0) of every row found. Equal keys are the server's own
    // comparison of the column with the value; the aliases are the query's own, so no table or
    // column name can stand for them.
    std::string duplicateLookupSql(const std::string& table, const std::vector<std::string>& keys,
                                   std::size_t rows) const;
    bool returnsNumberWithInsert() const { return traits_->numberBack != NumberBack::Asked; }
    // An INSERT that writes the auto-number column itself, with the number given the first time
    // (on SQL Server wrapped in SET IDENTITY_INSERT … ON/OFF within the same batch).
    std::string insertWithNumberSql(const std::string& table, const std::vector<std::string>& columns) const;
    // The most rows one batch of `columns` values a row may carry (0 where the engine writes row by
    // row), within the server's limits on rows and parameters per statement.
    std::size_t multiRowInsertCapacity(std::size_t columns) const;
    // The same on a server of major version `serverMajorVersion` (0 when unknown: taken as new
    // enough): none below the version from which it takes multi-row INSERTs.
    std::size_t multiRowInsertCapacity(std::size_t columns, int serverMajorVersion) const;
    // For an engine that writes a batch as several multi-row INSERTs (batchStatementRows): the rows
    // one of them carries for `columns` values a row within `markerLimit` markers a statement; 0 or
    // 1 when rows go one statement each.
    std::size_t batchStatementRows(std::size_t columns, std::size_t markerLimit) const;
    // INSERT INTO table (columns…) VALUES (?…), (?…) … for `rows` rows; with `returning`
    // (PostgreSQL), every row's value of that column comes back, row by row.
    std::string multiRowInsertSql(const std::string& table, const std::vector<std::string>& columns, std::size_t rows,
                                  const std::string& returning = {}, OnDuplicate onDuplicate = OnDuplicate::Fail) const;
    // The multi-row INSERT skipping duplicates (multiRowInsertSql with OnDuplicate::Skip) made to
    // tell which rows it wrote: it gives back one row for each row written, holding the places
    // (0-based, comma-separated) of the batch's rows whose primary key equals the key written,
    // compared as the key columns compare (see dbaccess/WrittenPlaces.h). A statement, not a query
    // with a data-modifying WITH: psqlODBC, told to stream results, wraps every query that starts
    // with WITH or SELECT in a cursor, which cannot hold one. The markers: the rows' values as for
    // multiRowInsertSql, then each row's key values again. `keys` are the key columns (quoted) with
    // their casts and collations from primaryKeyCastsQuery.
    struct KeyCast {
        std::string column;     // quoted
        std::string type;       // the type a marker is cast to
        std::string collation;  // "" none
    };
    std::string multiRowInsertTellingWrittenSql(const std::string& table, const std::vector<std::string>& columns,
                                                std::size_t rows, const std::vector<KeyCast>& keys) const;
    std::optional<std::string> primaryKeyCastsQuery() const { return text(traits_->primaryKeyCastsQuery); }
    std::optional<std::string> insertTriggerCountQuery() const { return text(traits_->insertTriggerCountQuery); }
    std::optional<std::string> numberedInsertPermissionQuery() const {
        return text(traits_->numberedInsertPermissionQuery);
    }
    bool batchSavepoint() const { return traits_->batchSavepoint; }
    bool reopenAfterEveryRollback() const { return traits_->reopenAfterEveryRollback; }
    // SELECT <count> FROM (query) counted, with the query's own trailing ORDER BY left out (SQL
    // Server refuses one in a derived table, and it changes no count).
    std::string countQuery(const std::string& translatedSql) const;

    std::string savepointSql(const std::string& name) const { return traits_->savepoint + name; }
    std::string rollbackToSavepointSql(const std::string& name) const { return traits_->rollbackToSavepoint + name; }
    std::optional<std::string> releaseSavepointSql(const std::string& name) const {
        if (!traits_->releaseSavepoint) return std::nullopt;
        return traits_->releaseSavepoint + name;
    }

    std::optional<std::string> lastNumberQuery() const { return text(traits_->lastNumberQuery); }
    bool failedStatementSpoilsTransaction() const { return traits_->failedStatementSpoilsTransaction; }
    bool numbersRollBack() const { return traits_->numbersRollBack; }
    std::optional<std::string> openTransactionsQuery() const { return text(traits_->openTransactionsQuery); }
    // After the server ended the transaction and the driver's rollback: opens a transaction where
    // neither the driver nor the session's implicit-transaction mode will. FreeTDS opens the
    // driver's transaction with an explicit request and may find nothing left to roll back;
    // Microsoft's drivers work in implicit-transaction mode, where the next write opens one. The
    // SQLite driver, whose ROLLBACK then fails, goes on believing it is inside its transaction.
    std::optional<std::string> reopenTransactionSql() const { return text(traits_->reopenTransaction); }
    // On SQL Server, NOCOUNT is switched off: with it on (a server or login default) the driver
    // reports no count of changed rows, and every UPDATE would look as if it had found no row.
    std::vector<std::string> sessionSetup() const {
        if (!traits_->sessionSetup) return {};
        return {traits_->sessionSetup};
    }
    // Tables are named by their bare name, which SQL Server resolves through the login's default
    // schema and then dbo; the catalogue lists every schema's table of that name.
    std::optional<std::string> schemaOfTableQuery() const { return text(traits_->schemaOfTableQuery); }
    std::optional<std::string> serverMadeColumnsQuery() const { return text(traits_->serverMadeColumnsQuery); }
    std::optional<std::string> sequenceDefaultCountQuery() const { return text(traits_->sequenceDefaultCountQuery); }
    bool oneActiveResult() const { return traits_->oneActiveResult; }
    bool groupsWrites() const { return traits_->groupsWrites; }
    bool typedMarkers() const { return traits_->typedMarkers; }
    bool roundsLikeSqlServer() const { return traits_->roundsLikeSqlServer; }
    RowCountMethod rowCountMethod() const { return traits_->rowCount; }
    ScanRules scanRules() const { return traits_->scan; }

private:
    std::string skipClause(OnDuplicate onDuplicate) const;
    static std::optional<std::string> text(const char* sql) {
        if (!sql) return std::nullopt;
        return std::string(sql);
    }
    const Traits* traits_;
};

}  // namespace dbaccess::sql
