#include "dbaccess/sql/Dialect.h"

#include <algorithm>
#include <cctype>

namespace dbaccess::sql {

namespace {

// PostgreSQL, on either road: a plain table whose one unique key is a unique index of exactly the
// column, immediate, not partial, under the column's own collation and its type's default equality;
// no trigger, rule, foreign key, exclusion constraint or row security. The markers: the quoted
// table, then the column's name.
constexpr const char* kPostgresFoundRowsBlockedQuery =
    "WITH p AS (SELECT to_regclass(?) AS t, CAST(? AS name) AS k), u AS (SELECT i.indnatts = 1 AND "
    "i.indpred IS NULL AND i.indexprs IS NULL AND i.indimmediate AND EXISTS (SELECT 1 FROM pg_attribute a "
    "JOIN pg_opclass o ON o.oid = i.indclass[0] WHERE a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
    "AND a.attname = p.k AND a.attcollation = i.indcollation[0] AND o.opcdefault) AS good FROM pg_index i, "
    "p WHERE i.indrelid = p.t AND i.indisunique) SELECT (SELECT count(*) FROM pg_trigger, p WHERE tgrelid = "
    "p.t AND NOT tgisinternal) + (SELECT count(*) FROM pg_constraint, p WHERE conrelid = p.t AND contype IN "
    "('f', 'x')) + (SELECT count(*) FROM pg_rewrite, p WHERE ev_class = p.t AND rulename <> '_RETURN') + "
    "(SELECT count(*) FROM pg_class, p WHERE oid = p.t AND (relkind <> 'r' OR relrowsecurity)) + (SELECT "
    "count(*) FROM u WHERE NOT good) + CASE WHEN EXISTS (SELECT 1 FROM u WHERE good) THEN 0 ELSE 1 END";


// What every ODBC row but SQL Server's reads as a refusal: the standard SQLSTATEs, and SQLite's
// texts, since SQLite's driver reports both kinds as 23000 or HY000.
const std::vector<std::string_view> kStandardDuplicateStates = {"23505"};
const std::vector<std::string_view> kStandardNullStates = {"23502"};
const std::vector<std::string_view> kSqliteTextStates = {"23000", "HY000"};
const std::vector<std::string_view> kSqliteDuplicateTexts = {"UNIQUE constraint failed", "PRIMARY KEY must be unique",
                                                             "is not unique"};
const std::vector<std::string_view> kSqliteNullTexts = {"NOT NULL constraint failed", "may not be NULL"};

const std::vector<std::string_view> kSelectOnly = {"SELECT"};

// One row per backend. Each value is the product's own behaviour; the comments say why it matters.
const Traits kTable[] = {
    {
        .backend = Backend::SqlServer,
        .name = "SQL Server",
        .quote = QuoteStyle::Brackets,
        .scan = {.doubledBrackets = true, .backticks = false},
        .foldsUnquotedNames = false,
        .statementWords = kSelectOnly,
        .keepsWhollyQuotedName = false,
        .rowLimit = RowLimit::Top,
        .dateEscapes = DateEscapes::CompactDate,
        .groupsWrites = true,
        .numberBack = NumberBack::ScopeIdentity,
        // SQL Server takes a value for an identity column only while IDENTITY_INSERT is on for the
        // table, and for one table of the session at a time: on just for the statement.
        .numberedInsert = NumberedInsert::IdentityInsert,
        .lastNumberQuery = nullptr,  // @@IDENTITY would give a trigger's number
        // At most 1,000 rows in a VALUES list and 2,100 parameters a call, which counts the call's
        // own: both drivers run a prepared statement's first execution as sp_prepexec, whose handle,
        // parameter list and text leave 2,097 (sp_executesql leaves 2,098). A round 2,000 keeps
        // clear of both.
        .batchRows = 1000,
        .batchParameters = 2000,
        .batchMinimumVersion = 10,  // multi-row VALUES came with SQL Server 2008
        .batchStatementRows = 0,
        .readsWhileWriting = false,  // not measured (no SQL Server here)
        .numbersRollBack = false,
        // A trigger there runs once per statement and sees all its rows: a table with an INSERT
        // trigger is written row by row.
        .insertTriggerCountQuery = "SELECT COUNT(*) FROM sys.trigger_events e JOIN sys.triggers t ON t.object_id = "
                                   "e.object_id WHERE t.parent_id = OBJECT_ID(?) AND e.type_desc = 'INSERT'",
        // No INSERT there skips every unique key (IGNORE_DUP_KEY is an index's own setting, and
        // MERGE … WHEN NOT MATCHED sees one key): a batch's rows that the primary key already holds
        // are looked up instead. A trigger's work, or a CHECK constraint the server may test before
        // it meets the key, would make a looked-up row's skip differ from its failed INSERT; such a
        // table keeps the row copy. (A foreign key is checked after the row has met the table's
        // keys, so the duplicate is what a lone INSERT reports.)
        .skipDuplicatesClause = nullptr,
        .skipDuplicatesBlockedQuery =
            "SELECT (SELECT COUNT(*) FROM sys.triggers WHERE parent_id = OBJECT_ID(?)) + "
            "(SELECT COUNT(*) FROM sys.check_constraints WHERE parent_object_id = OBJECT_ID(?))",
        // Not yet tried against a server that speaks SQL Server's protocol. The markers: the quoted
        // table, then the column's name.
        .foundRowsBlockedQuery =
            "DECLARE @t int = OBJECT_ID(?), @k sysname = ?; SELECT (SELECT COUNT(*) FROM sys.triggers WHERE "
            "parent_id = @t) + (SELECT COUNT(*) FROM sys.foreign_keys WHERE parent_object_id = @t) + (SELECT "
            "COUNT(*) FROM sys.indexes i WHERE i.object_id = @t AND i.is_unique = 1 AND (i.has_filter = 1 OR (SELECT "
            "COUNT(*) FROM sys.index_columns c WHERE c.object_id = @t AND c.index_id = i.index_id AND "
            "c.is_included_column = 0) <> 1 OR NOT EXISTS (SELECT 1 FROM sys.index_columns c JOIN sys.columns k ON "
            "k.object_id = c.object_id AND k.column_id = c.column_id WHERE c.object_id = @t AND c.index_id = "
            "i.index_id AND k.name = @k))) + CASE WHEN EXISTS (SELECT 1 FROM sys.indexes i JOIN sys.index_columns c "
            "ON c.object_id = i.object_id AND c.index_id = i.index_id JOIN sys.columns k ON k.object_id = "
            "c.object_id AND k.column_id = c.column_id WHERE i.object_id = @t AND i.is_unique = 1 AND i.has_filter "
            "= 0 AND k.name = @k) THEN 0 ELSE 1 END",
        .foundRowsUpdate = FoundRowsUpdate::JoinValues,
        .primaryKeyCastsQuery = nullptr,
        .duplicateKeyLookup = true,
        .savepoint = "SAVE TRANSACTION ",
        .rollbackToSavepoint = "ROLLBACK TRANSACTION ",
        .releaseSavepoint = nullptr,
        // A single INSERT is atomic there (with XACT_ABORT off only the statement is undone), and with
        // Microsoft's drivers, which work in implicit-transaction mode, a SAVE TRANSACTION right after
        // autocommit is switched off finds no transaction yet and is refused (628).
        .batchSavepoint = false,
        // Writing a number again takes SET IDENTITY_INSERT, which takes ALTER on the table.
        .numberedInsertPermissionQuery = "SELECT HAS_PERMS_BY_NAME(?, 'OBJECT', 'ALTER')",
        .failedStatementSpoilsTransaction = false,
        // An error in a trigger, a trigger's ROLLBACK, a deadlock victim or XACT_ABORT may end the
        // whole transaction without the driver noticing.
        .openTransactionsQuery = "SELECT @@TRANCOUNT",
        .reopenTransaction = "IF @@TRANCOUNT = 0 AND (@@OPTIONS & 2) = 0 BEGIN TRANSACTION",
        // A driver rollback after the server ended the transaction may neither fail nor open one
        // (FreeTDS); the statement opens one only where none is open, so it is always sent.
        .reopenAfterEveryRollback = true,
        .oneActiveResult = true,  // without MARS
        .sessionSetup = "SET NOCOUNT OFF",
        .schemaOfTableQuery = "SELECT OBJECT_SCHEMA_NAME(OBJECT_ID(?))",
        // Computed and rowversion columns (system type 189 is timestamp, rowversion's old name).
        .serverMadeColumnsQuery =
            "SELECT name FROM sys.columns WHERE object_id = OBJECT_ID(?) AND (is_computed = 1 OR system_type_id = 189)",
        .sequenceDefaultCountQuery =
            "SELECT COUNT(*) FROM sys.columns c JOIN sys.default_constraints d ON d.object_id = c.default_object_id "
            "WHERE c.object_id = OBJECT_ID(?) AND d.definition LIKE N'%NEXT VALUE FOR%'",
        // A text bound as nvarchar against a varchar column is an implicit conversion that turns
        // an index seek into a scan.
        .typedMarkers = true,
        .roundsLikeSqlServer = true,
        .rowCount = RowCountMethod::CatalogueForWholeTable,
        .countExpression = "COUNT_BIG(*)",
        // A unique index refuses a duplicate with 2601, a unique or primary-key constraint with
        // 2627; to the transfer both are the same refusal. 515 is SQL Server's own.
        .duplicateNumbers = {2601},
        .nullNumbers = {},
        .duplicateStates = {},
        .nullStates = {},
        .refusalTextStates = {},
        .duplicateTexts = {},
        .nullTexts = {},
        .cannotStoreNumbers = {9002, 1101, 1105, 3906},
    },
    {
        .backend = Backend::Access,
        .name = "Access (ODBC)",
        .quote = QuoteStyle::Brackets,
        .scan = {.doubledBrackets = true, .backticks = false},
        .foldsUnquotedNames = false,
        .statementWords = kSelectOnly,
        .keepsWhollyQuotedName = false,
        .rowLimit = RowLimit::Top,
        .dateEscapes = DateEscapes::Kept,
        .groupsWrites = true,
        .numberBack = NumberBack::Asked,
        .numberedInsert = NumberedInsert::Plain,
        .lastNumberQuery = nullptr,
        .batchRows = 0,
        .batchParameters = 0,
        .batchMinimumVersion = 0,
        .batchStatementRows = 0,
        .readsWhileWriting = false,  // no batches
        .numbersRollBack = false,
        .insertTriggerCountQuery = nullptr,
        .skipDuplicatesClause = nullptr,
        .skipDuplicatesBlockedQuery = nullptr,
        .foundRowsBlockedQuery = nullptr,
        .foundRowsUpdate = FoundRowsUpdate::RowByRow,
        .primaryKeyCastsQuery = nullptr,
        .duplicateKeyLookup = false,
        .savepoint = "SAVEPOINT ",
        .rollbackToSavepoint = "ROLLBACK TO SAVEPOINT ",
        .releaseSavepoint = "RELEASE SAVEPOINT ",
        .batchSavepoint = true,
        .numberedInsertPermissionQuery = nullptr,
        .failedStatementSpoilsTransaction = false,
        .openTransactionsQuery = nullptr,
        .reopenTransaction = nullptr,
        .reopenAfterEveryRollback = false,
        .oneActiveResult = false,
        .sessionSetup = nullptr,
        .schemaOfTableQuery = nullptr,
        .serverMadeColumnsQuery = nullptr,
        .sequenceDefaultCountQuery = nullptr,
        .typedMarkers = false,
        .roundsLikeSqlServer = false,
        .rowCount = RowCountMethod::CountWithTimeout,
        .countExpression = "COUNT(*)",
        .duplicateNumbers = {},
        .nullNumbers = {},
        .duplicateStates = kStandardDuplicateStates,
        .nullStates = kStandardNullStates,
        .refusalTextStates = kSqliteTextStates,
        .duplicateTexts = kSqliteDuplicateTexts,
        .nullTexts = kSqliteNullTexts,
        .cannotStoreNumbers = {},
    },
    {
        .backend = Backend::PostgreSql,
        .name = "PostgreSQL (ODBC)",
        .quote = QuoteStyle::DoubleQuotes,
        .scan = {.doubledBrackets = true, .backticks = false},
        .foldsUnquotedNames = true,
        .statementWords = kSelectOnly,
        .keepsWhollyQuotedName = false,
        .rowLimit = RowLimit::TrailingLimit,
        .dateEscapes = DateEscapes::Kept,  // psqlODBC turns them into typed dates
        .groupsWrites = true,
        .numberBack = NumberBack::Returning,
        // An identity column declared GENERATED ALWAYS takes a given value only when told so.
        .numberedInsert = NumberedInsert::OverridingSystemValue,
        .lastNumberQuery = nullptr,
        // libpq takes a parameter description of more than 30,000 bytes (4 a parameter) for a
        // protocol error and drops the connection, and psqlODBC has every prepared statement
        // described on its first run: 7,498 parameters is the most a statement may carry.
        .batchRows = 1000,
        .batchParameters = 7498,
        .batchMinimumVersion = 0,
        .batchStatementRows = 0,
        .readsWhileWriting = false,  // measured: no gain (README, Performance)
        .numbersRollBack = false,
        .insertTriggerCountQuery = nullptr,
        // Skips a row that any unique key or exclusion constraint already holds; a table with an
        // exclusion constraint (which the row copy sees as a refusal) or a trigger of its own (a
        // BEFORE trigger's work stays for a skipped row, while a failed INSERT undoes it) is not
        // written that way.
        .skipDuplicatesClause = " ON CONFLICT DO NOTHING",
        .skipDuplicatesBlockedQuery =
            "SELECT (SELECT count(*) FROM pg_trigger WHERE tgrelid = to_regclass(?) AND NOT tgisinternal) + "
            "(SELECT count(*) FROM pg_constraint WHERE conrelid = to_regclass(?) AND contype = 'x')",
        .foundRowsBlockedQuery = kPostgresFoundRowsBlockedQuery,
        .foundRowsUpdate = FoundRowsUpdate::FromValues,
        .primaryKeyCastsQuery =
            "SELECT a.attname, format_type(a.atttypid, a.atttypmod), coalesce(quote_ident(n.nspname) || '.' || "
            "quote_ident(c.collname), '') FROM pg_index i CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY "
            "k(attnum, o) JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum LEFT JOIN "
            "pg_collation c ON c.oid = a.attcollation LEFT JOIN pg_namespace n ON n.oid = c.collnamespace "
            "WHERE i.indrelid = to_regclass(?) AND i.indisprimary ORDER BY k.o",
        .duplicateKeyLookup = false,
        .savepoint = "SAVEPOINT ",
        .rollbackToSavepoint = "ROLLBACK TO SAVEPOINT ",
        .releaseSavepoint = "RELEASE SAVEPOINT ",
        .batchSavepoint = true,
        .numberedInsertPermissionQuery = nullptr,
        .failedStatementSpoilsTransaction = true,
        .openTransactionsQuery = nullptr,
        .reopenTransaction = nullptr,  // PostgreSQL never ends a transaction on its own
        .reopenAfterEveryRollback = false,
        .oneActiveResult = false,
        .sessionSetup = nullptr,
        .schemaOfTableQuery = nullptr,
        .serverMadeColumnsQuery = nullptr,
        .sequenceDefaultCountQuery = nullptr,
        .typedMarkers = false,
        .roundsLikeSqlServer = false,
        // A statement that failed or timed out would spoil an open transaction: only the planner's
        // estimate, which reads statistics, is asked.
        .rowCount = RowCountMethod::PlannerEstimate,
        .countExpression = "COUNT(*)",
        .duplicateNumbers = {},
        .nullNumbers = {},
        .duplicateStates = kStandardDuplicateStates,
        .nullStates = kStandardNullStates,
        .refusalTextStates = kSqliteTextStates,
        .duplicateTexts = kSqliteDuplicateTexts,
        .nullTexts = kSqliteNullTexts,
        .cannotStoreNumbers = {},
    },
    {
        .backend = Backend::Sqlite,
        .name = "SQLite (ODBC)",
        .quote = QuoteStyle::DoubleQuotes,
        .scan = {.doubledBrackets = true, .backticks = false},
        .foldsUnquotedNames = false,
        .statementWords = kSelectOnly,
        .keepsWhollyQuotedName = false,
        .rowLimit = RowLimit::TrailingLimit,
        .dateEscapes = DateEscapes::Kept,
        .groupsWrites = true,
        .numberBack = NumberBack::Asked,
        .numberedInsert = NumberedInsert::Plain,
        .lastNumberQuery = "SELECT last_insert_rowid()",
        .batchRows = 1000,
        .batchParameters = 32766,
        .batchMinimumVersion = 0,
        .batchStatementRows = 0,
        .readsWhileWriting = false,  // not measured
        .numbersRollBack = true,
        .insertTriggerCountQuery = nullptr,
        .skipDuplicatesClause = nullptr,
        .skipDuplicatesBlockedQuery = nullptr,
        .foundRowsBlockedQuery = nullptr,
        .foundRowsUpdate = FoundRowsUpdate::RowByRow,
        .primaryKeyCastsQuery = nullptr,
        .duplicateKeyLookup = false,
        .savepoint = "SAVEPOINT ",
        .rollbackToSavepoint = "ROLLBACK TO SAVEPOINT ",
        .releaseSavepoint = "RELEASE SAVEPOINT ",
        .batchSavepoint = true,
        .numberedInsertPermissionQuery = nullptr,
        .failedStatementSpoilsTransaction = false,
        .openTransactionsQuery = nullptr,
        // The driver, whose ROLLBACK fails once SQLite ended the transaction, still believes it is
        // inside one.
        .reopenTransaction = "BEGIN",
        .reopenAfterEveryRollback = false,
        .oneActiveResult = false,
        .sessionSetup = nullptr,
        .schemaOfTableQuery = nullptr,
        .serverMadeColumnsQuery = nullptr,
        .sequenceDefaultCountQuery = nullptr,
        .typedMarkers = false,
        .roundsLikeSqlServer = false,
        .rowCount = RowCountMethod::CountWithTimeout,
        .countExpression = "COUNT(*)",
        .duplicateNumbers = {},
        .nullNumbers = {},
        .duplicateStates = kStandardDuplicateStates,
        .nullStates = kStandardNullStates,
        .refusalTextStates = kSqliteTextStates,
        .duplicateTexts = kSqliteDuplicateTexts,
        .nullTexts = kSqliteNullTexts,
        .cannotStoreNumbers = {},
    },
    {
        .backend = Backend::Other,
        .name = "ODBC",
        .quote = QuoteStyle::DoubleQuotes,
        .scan = {.doubledBrackets = true, .backticks = false},
        .foldsUnquotedNames = false,
        .statementWords = kSelectOnly,
        .keepsWhollyQuotedName = false,
        .rowLimit = RowLimit::TrailingLimit,
        .dateEscapes = DateEscapes::Kept,
        // Behaviour after a failed statement unknown: every write is committed alone.
        .groupsWrites = false,
        .numberBack = NumberBack::Asked,
        .numberedInsert = NumberedInsert::Plain,
        .lastNumberQuery = nullptr,
        .batchRows = 0,
        .batchParameters = 0,
        .batchMinimumVersion = 0,
        .batchStatementRows = 0,
        .readsWhileWriting = false,  // no batches
        .numbersRollBack = false,
        .insertTriggerCountQuery = nullptr,
        .skipDuplicatesClause = nullptr,
        .skipDuplicatesBlockedQuery = nullptr,
        .foundRowsBlockedQuery = nullptr,
        .foundRowsUpdate = FoundRowsUpdate::RowByRow,
        .primaryKeyCastsQuery = nullptr,
        .duplicateKeyLookup = false,
        .savepoint = "SAVEPOINT ",
        .rollbackToSavepoint = "ROLLBACK TO SAVEPOINT ",
        .releaseSavepoint = "RELEASE SAVEPOINT ",
        .batchSavepoint = true,
        .numberedInsertPermissionQuery = nullptr,
        .failedStatementSpoilsTransaction = false,
        .openTransactionsQuery = nullptr,
        .reopenTransaction = nullptr,
        .reopenAfterEveryRollback = false,
        .oneActiveResult = false,
        .sessionSetup = nullptr,
        .schemaOfTableQuery = nullptr,
        .serverMadeColumnsQuery = nullptr,
        .sequenceDefaultCountQuery = nullptr,
        .typedMarkers = false,
        .roundsLikeSqlServer = false,
        .rowCount = RowCountMethod::CountWithTimeout,
        .countExpression = "COUNT(*)",
        .duplicateNumbers = {},
        .nullNumbers = {},
        .duplicateStates = kStandardDuplicateStates,
        .nullStates = kStandardNullStates,
        .refusalTextStates = kSqliteTextStates,
        .duplicateTexts = kSqliteDuplicateTexts,
        .nullTexts = kSqliteNullTexts,
        .cannotStoreNumbers = {},
    },
    {
        .backend = Backend::EmbeddedSqlite,
        .name = "SQLite",
        .quote = QuoteStyle::DoubleQuotes,
        // SQLite ends a bracketed name at the first ']' and takes backticks as quotes.
        .scan = {.doubledBrackets = false, .backticks = true},
        .foldsUnquotedNames = false,
        // The engine also runs the statements of tests and tools (PRAGMA, CREATE …) as given.
        .statementWords = {"SELECT", "WITH", "VALUES", "PRAGMA", "EXPLAIN", "INSERT", "UPDATE", "DELETE", "CREATE",
                           "DROP"},
        .keepsWhollyQuotedName = true,
        .rowLimit = RowLimit::TrailingLimit,
        // SQLite stores dates as ISO 8601 text, so the text compares correctly.
        .dateEscapes = DateEscapes::QuotedText,
        .groupsWrites = true,
        .numberBack = NumberBack::Asked,
        .numberedInsert = NumberedInsert::Plain,
        .lastNumberQuery = "SELECT last_insert_rowid()",
        // A batch is written inside a savepoint as multi-row INSERTs of up to batchStatementRows
        // rows each (within the library's marker limit), and its last rows one statement each.
        .batchRows = 4096,
        .batchParameters = 0,
        .batchMinimumVersion = 0,
        .batchStatementRows = 64,
        .readsWhileWriting = false,  // measured: no gain, more processor time (README, Performance)
        .numbersRollBack = true,
        .insertTriggerCountQuery = nullptr,
        // DO NOTHING skips only uniqueness conflicts (INSERT OR IGNORE would also skip NOT NULL
        // refusals). A table with a trigger is not written that way (a BEFORE trigger's work stays
        // for a skipped row, while a failed INSERT undoes it), nor one declared AUTOINCREMENT (a
        // skipped row still uses up a number, which a failed INSERT gives back).
        .skipDuplicatesClause = " ON CONFLICT DO NOTHING",
        .skipDuplicatesBlockedQuery = "SELECT count(*) FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE AND "
                                      "(type = 'trigger' OR (type = 'table' AND sql LIKE '%AUTOINCREMENT%'))",
        // The table's one unique key is on exactly the column (a unique index of that one column,
        // not partial, or the column is the rowid's alias), no other unique index, no trigger on the
        // table, no foreign key of its own. The collations are compared by the engine.
        .foundRowsBlockedQuery =
            "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE) + "
            "(SELECT count(*) FROM sqlite_temp_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE) + "
            "(SELECT count(*) FROM pragma_foreign_key_list(?1)) + "
            "(SELECT count(*) FROM pragma_index_list(?1) AS l WHERE l.\"unique\" AND (l.partial OR "
            "(SELECT count(*) FROM pragma_index_info(l.name)) <> 1 OR NOT EXISTS "
            "(SELECT 1 FROM pragma_index_info(l.name) AS i WHERE i.name = ?2 COLLATE NOCASE))) + "
            "CASE WHEN EXISTS (SELECT 1 FROM pragma_index_list(?1) AS l WHERE l.\"unique\" AND NOT l.partial AND "
            "EXISTS (SELECT 1 FROM pragma_index_info(l.name) AS i WHERE i.name = ?2 COLLATE NOCASE)) OR "
            "((SELECT count(*) FROM pragma_table_info(?1) WHERE pk > 0) = 1 AND EXISTS (SELECT 1 FROM "
            "pragma_table_info(?1) WHERE pk = 1 AND name = ?2 COLLATE NOCASE AND upper(type) = 'INTEGER') AND "
            "NOT EXISTS (SELECT 1 FROM pragma_index_list(?1) WHERE origin = 'pk')) THEN 0 ELSE 1 END",
        .foundRowsUpdate = FoundRowsUpdate::RowByRow,
        .primaryKeyCastsQuery = nullptr,
        .duplicateKeyLookup = false,
        .savepoint = "SAVEPOINT ",
        .rollbackToSavepoint = "ROLLBACK TO SAVEPOINT ",
        .releaseSavepoint = "RELEASE SAVEPOINT ",
        .batchSavepoint = true,
        .numberedInsertPermissionQuery = nullptr,
        .failedStatementSpoilsTransaction = false,
        .openTransactionsQuery = nullptr,
        // A failed read may end SQLite's transaction by itself.
        .reopenTransaction = "BEGIN",
        .reopenAfterEveryRollback = false,
        .oneActiveResult = false,
        .sessionSetup = nullptr,
        .schemaOfTableQuery = nullptr,
        .serverMadeColumnsQuery = nullptr,
        .sequenceDefaultCountQuery = nullptr,
        .typedMarkers = false,
        .roundsLikeSqlServer = false,
        .rowCount = RowCountMethod::CountWithTimeout,
        .countExpression = "COUNT(*)",
        // SQLite's extended result codes SQLITE_CONSTRAINT_UNIQUE (2067), _PRIMARYKEY (1555) and
        // _NOTNULL (1299); SqliteDialect.cpp checks them against sqlite3.h.
        .duplicateNumbers = {2067, 1555},
        .nullNumbers = {1299},
        .duplicateStates = {},
        .nullStates = {},
        .refusalTextStates = {},
        .duplicateTexts = {},
        .nullTexts = {},
        .cannotStoreNumbers = {},
    },
    {
        .backend = Backend::LibpqPostgreSql,
        .name = "PostgreSQL",
        .quote = QuoteStyle::DoubleQuotes,
        .scan = {.doubledBrackets = true, .backticks = false},
        .foldsUnquotedNames = true,
        .statementWords = kSelectOnly,
        .keepsWhollyQuotedName = false,
        .rowLimit = RowLimit::TrailingLimit,
        // No driver turns ODBC escapes into dates: the quoted ISO text is read as a date where it
        // is compared with one.
        .dateEscapes = DateEscapes::QuotedText,
        .groupsWrites = true,
        .numberBack = NumberBack::Returning,
        .numberedInsert = NumberedInsert::OverridingSystemValue,
        .lastNumberQuery = nullptr,
        // A batch is one COPY of this many rows at most, whatever the number of columns: COPY
        // carries no parameters. 5,000 rows keep a savepoint's subtransactions far below the 64
        // a session caches within a one-second group, and a failed batch's rows cheap to redo.
        .batchRows = 5000,
        .batchParameters = 0,
        .batchMinimumVersion = 0,
        .batchStatementRows = 0,
        .readsWhileWriting = true,  // measured: a fifth less time (README, Performance)
        .numbersRollBack = false,
        .insertTriggerCountQuery = nullptr,
        // The engine's COPY batches skip duplicates through a temporary table and INSERT … SELECT
        // with this clause, under the same rule as on the ODBC road: a table with an exclusion
        // constraint or a trigger of its own is not written that way.
        .skipDuplicatesClause = " ON CONFLICT DO NOTHING",
        .skipDuplicatesBlockedQuery =
            "SELECT (SELECT count(*) FROM pg_trigger WHERE tgrelid = to_regclass(?) AND NOT tgisinternal) + "
            "(SELECT count(*) FROM pg_constraint WHERE conrelid = to_regclass(?) AND contype = 'x')",
        .foundRowsBlockedQuery = kPostgresFoundRowsBlockedQuery,
        .foundRowsUpdate = FoundRowsUpdate::FromValues,
        .primaryKeyCastsQuery = nullptr,
        .duplicateKeyLookup = false,
        .savepoint = "SAVEPOINT ",
        .rollbackToSavepoint = "ROLLBACK TO SAVEPOINT ",
        .releaseSavepoint = "RELEASE SAVEPOINT ",
        .batchSavepoint = true,
        .numberedInsertPermissionQuery = nullptr,
        .failedStatementSpoilsTransaction = true,
        .openTransactionsQuery = nullptr,
        .reopenTransaction = nullptr,
        .reopenAfterEveryRollback = false,
        .oneActiveResult = true,  // one query at a time on a connection: a result read half is kept aside
        .sessionSetup = nullptr,
        .schemaOfTableQuery = nullptr,
        .serverMadeColumnsQuery = nullptr,
        .sequenceDefaultCountQuery = nullptr,
        .typedMarkers = false,
        .roundsLikeSqlServer = false,
        .rowCount = RowCountMethod::PlannerEstimate,
        .countExpression = "COUNT(*)",
        .duplicateNumbers = {},
        .nullNumbers = {},
        .duplicateStates = kStandardDuplicateStates,
        .nullStates = kStandardNullStates,
        .refusalTextStates = {},
        .duplicateTexts = {},
        .nullTexts = {},
        .cannotStoreNumbers = {},
    },
};

bool containsNoCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < part.size() && same; ++j)
            same = std::tolower(static_cast<unsigned char>(text[i + j])) ==
                   std::tolower(static_cast<unsigned char>(part[j]));
        if (same) return true;
    }
    return false;
}

template <class List, class Item>
bool holds(const List& list, const Item& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool holdsTextOf(const std::vector<std::string_view>& texts, const std::string& description) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](std::string_view t) { return description.find(t) != std::string::npos; });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool startsWithStatement(std::string_view body, const Traits& traits) {
    Scanner scanner(body, traits.scan);
    const std::optional<Span> first = scanner.next();
    if (!first) return false;
    const bool known = std::any_of(traits.statementWords.begin(), traits.statementWords.end(),
                                   [&](std::string_view word) { return isWord(body, *first, word); });
    if (!known) return false;
    if (first->end == body.size()) return true;
    const char after = body[first->end];
    return isBlank(after) || after == '(' || after == '*';
}

// "'2003-02-01'" → "'20030201'"; nothing for any other shape.
std::optional<std::string> compactDate(std::string_view literal) {
    constexpr std::string_view shape = "'dddd-dd-dd'";
    if (literal.size() != shape.size()) return std::nullopt;
    std::string out = "'";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = literal[i];
        if (shape[i] == 'd') {
            if (c < '0' || c > '9') return std::nullopt;
            out += c;
        } else if (c != shape[i]) {
            return std::nullopt;
        }
    }
    return out + "'";
}

std::string dateEscapeText(std::string_view escape, DateEscapes rule) {
    const DateEscapeParts parts = dateEscapeParts(escape);
    switch (rule) {
        case DateEscapes::QuotedText: return std::string(parts.literal);
        case DateEscapes::CompactDate:
            if (parts.kind == "d" || parts.kind == "D")
                if (auto compact = compactDate(parts.literal)) return *compact;
            break;
        case DateEscapes::Kept: break;
    }
    return std::string(escape);
}

// After "SELECT [DISTINCT|ALL]": "TOP n" or "TOP (n)". Sets `cutFrom`/`cutTo` to the text to take
// out (from the end of the word before TOP to the end of the count) and returns the count.
std::optional<std::string> topCount(std::string_view body, const Traits& traits, std::size_t& cutFrom,
                                    std::size_t& cutTo) {
    Scanner scanner(body, traits.scan);
    std::optional<Span> span = scanner.next();  // SELECT
    cutFrom = span->end;
    span = scanner.nextSignificant();
    while (span && (isWord(body, *span, "DISTINCT") || isWord(body, *span, "ALL"))) {
        cutFrom = span->end;
        span = scanner.nextSignificant();
    }
    if (!span || !isWord(body, *span, "TOP")) return std::nullopt;
    span = scanner.nextSignificant();
    const bool paren = span && isChar(body, *span, '(');
    if (paren) span = scanner.nextSignificant();
    if (!span || span->kind != SpanKind::Word) return std::nullopt;
    const std::string_view count = textOf(body, *span);
    if (!std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    cutTo = span->end;
    if (paren) {
        Scanner rest(body, traits.scan, cutTo);
        if (const auto close = rest.nextSignificant(); close && isChar(body, *close, ')')) cutTo = close->end;
    }
    return std::string(count);
}

}  // namespace

Backend backendFromDbmsName(std::string_view dbmsName) {
    if (containsNoCase(dbmsName, "SQL Server")) return Backend::SqlServer;
    if (containsNoCase(dbmsName, "ACCESS")) return Backend::Access;
    if (containsNoCase(dbmsName, "PostgreSQL")) return Backend::PostgreSql;
    if (containsNoCase(dbmsName, "SQLite")) return Backend::Sqlite;
    return Backend::Other;
}

const Traits& traitsOf(Backend backend) {
    for (const Traits& row : kTable)
        if (row.backend == backend) return row;
    return traitsOf(Backend::Other);
}

std::string Dialect::foldedName(std::string name) const {
    if (traits_->foldsUnquotedNames)
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string Dialect::translateSql(const std::string& sql) const {
    const Traits& t = *traits_;
    const std::string_view body = trimmed(sql);
    if (body.empty()) return sql;

    if (!startsWithStatement(body, t)) {
        // A bare table name, spelled as the catalogue lists it (or, where the engine takes it so,
        // already quoted as a whole).
        if (t.keepsWhollyQuotedName) {
            Scanner scanner(body, t.scan);
            const std::optional<Span> only = scanner.next();
            if (only && only->kind == SpanKind::QuotedName && only->end == body.size())
                return "SELECT * FROM " + std::string(body);
        }
        return "SELECT * FROM " + quoteIdentifier(body);
    }

    std::size_t from = 0;
    std::string out;
    out.reserve(body.size() + 16);
    std::optional<std::string> limit;
    if (t.rowLimit == RowLimit::TrailingLimit && isWord(body, *Scanner(body, t.scan).next(), "SELECT")) {
        std::size_t cutFrom = 0, cutTo = 0;
        limit = topCount(body, t, cutFrom, cutTo);
        if (limit) {
            out += body.substr(0, cutFrom);
            from = cutTo;
        }
    }
    // The statement's end, before trailing blanks, ';' and comments (kept after the LIMIT).
    std::size_t statementEnd = out.size();
    std::vector<std::string_view> trailingComments;
    Scanner scanner(body, t.scan, from);
    while (const std::optional<Span> span = scanner.next()) {
        const std::string_view text = textOf(body, *span);
        if (span->kind == SpanKind::DateEscape)
            out += dateEscapeText(text, t.dateEscapes);
        else
            out += text;
        if (span->kind == SpanKind::Comment) {
            trailingComments.push_back(text);
        } else if (span->kind != SpanKind::Blank && !isChar(body, *span, ';')) {
            statementEnd = out.size();
            trailingComments.clear();
        }
    }
    if (limit) {
        out.resize(statementEnd);
        out += " LIMIT " + *limit;
        for (std::string_view comment : trailingComments) (out += ' ') += comment;
    }
    return out;
}

long Dialect::nativeNumberOf(long engineNumber) const {
    if (holds(traits_->duplicateNumbers, engineNumber)) return native::DuplicateKey;
    if (holds(traits_->nullNumbers, engineNumber)) return native::NullNotAllowed;
    return engineNumber;
}

void Dialect::mapNativeNumbers(std::vector<ProviderError>& records) const {
    const Traits& t = *traits_;
    for (ProviderError& r : records) {
        const std::string_view state = r.sqlState;
        if (holds(t.cannotStoreNumbers, r.nativeError)) r.cannotStore = true;
        r.nativeError = nativeNumberOf(r.nativeError);
        if (holds(t.duplicateStates, state)) {
            r.nativeError = native::DuplicateKey;
        } else if (holds(t.nullStates, state)) {
            r.nativeError = native::NullNotAllowed;
        } else if (holds(t.refusalTextStates, state)) {
            if (holdsTextOf(t.duplicateTexts, r.description))
                r.nativeError = native::DuplicateKey;
            else if (holdsTextOf(t.nullTexts, r.description))
                r.nativeError = native::NullNotAllowed;
        }
    }
}

std::string Dialect::insertSql(const std::string& table, const std::vector<std::string>& columns,
                               const std::string& returning, OnDuplicate onDuplicate) const {
    std::string sql = "INSERT INTO " + table;
    std::string markers;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i == 0 ? " (" : ", ") + columns[i];
        markers += i == 0 ? "?" : ", ?";
    }
    sql += columns.empty() ? " DEFAULT VALUES" : ") VALUES (" + markers + ")";
    sql += skipClause(onDuplicate);
    if (!returning.empty() && traits_->numberBack == NumberBack::Returning) sql += " RETURNING " + returning;
    if (!returning.empty() && traits_->numberBack == NumberBack::ScopeIdentity) sql += "; SELECT SCOPE_IDENTITY()";
    return sql;
}

std::string Dialect::insertWithNumberSql(const std::string& table, const std::vector<std::string>& columns) const {
    std::string sql = "INSERT INTO " + table;
    std::string markers;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i == 0 ? " (" : ", ") + columns[i];
        markers += i == 0 ? "?" : ", ?";
    }
    const NumberedInsert form = traits_->numberedInsert;
    sql += (form == NumberedInsert::OverridingSystemValue ? ") OVERRIDING SYSTEM VALUE VALUES (" : ") VALUES (") +
           markers + ")";
    if (form == NumberedInsert::IdentityInsert)
        sql = "SET IDENTITY_INSERT " + table + " ON; " + sql + "; SET IDENTITY_INSERT " + table + " OFF";
    return sql;
}

std::size_t Dialect::multiRowInsertCapacity(std::size_t columns, int serverMajorVersion) const {
    if (serverMajorVersion > 0 && serverMajorVersion < traits_->batchMinimumVersion) return 0;
    return multiRowInsertCapacity(columns);
}

std::string Dialect::countQuery(const std::string& translatedSql) const {
    // The statement's own ORDER BY, outside every parenthesis, runs to its end.
    std::string_view body = translatedSql;
    Scanner scanner(body, traits_->scan);
    int depth = 0;
    std::optional<std::size_t> orderAt;
    std::optional<Span> previousWord;
    while (const std::optional<Span> span = scanner.next()) {
        if (isChar(body, *span, '('))
            ++depth;
        else if (isChar(body, *span, ')'))
            --depth;
        if (span->kind != SpanKind::Word) continue;
        if (depth == 0 && previousWord && isWord(body, *previousWord, "ORDER") && isWord(body, *span, "BY"))
            orderAt = previousWord->begin;
        previousWord = span;
    }
    if (orderAt) {
        body = body.substr(0, *orderAt);
        while (!body.empty() && isBlank(body.back())) body.remove_suffix(1);
    }
    return std::string("SELECT ") + traits_->countExpression + " FROM (" + std::string(body) + ") counted";
}

std::string Dialect::duplicateLookupSql(const std::string& table, const std::vector<std::string>& keys,
                                        std::size_t rows) const {
    std::string row = "(";
    std::string names = "n";
    std::string match;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::string alias = "k" + std::to_string(k + 1);
        row += ", ?";
        names += ", " + alias;
        match += (k == 0 ? "d." : " AND d.") + keys[k] + " = v." + alias;
    }
    row += ")";
    std::string sql = "SELECT v.n FROM (VALUES ";
    sql.reserve(sql.size() + rows * (row.size() + 8) + names.size() + table.size() + match.size() + 64);
    for (std::size_t r = 0; r < rows; ++r) {
        sql += r == 0 ? "(" : ", (";
        sql += std::to_string(r);
        sql += row.substr(1);
    }
    sql += ") AS v (" + names + ") WHERE EXISTS (SELECT 1 FROM " + table + " AS d WHERE " + match + ")";
    return sql;
}

namespace {
std::string castMarker(const std::string& cast) { return cast.empty() ? "?" : "CAST(? AS " + cast + ")"; }
}  // namespace

std::string Dialect::foundRowsLookupSql(const std::string& table, const std::string& key, const std::string& cast,
                                        std::size_t rows) const {
    const std::string marker = castMarker(cast);
    std::string sql = "SELECT v.n FROM (VALUES ";
    sql.reserve(sql.size() + rows * (marker.size() + 12) + table.size() + key.size() + 128);
    for (std::size_t r = 0; r < rows; ++r) sql += (r == 0 ? "(" : ", (") + std::to_string(r) + ", " + marker + ")";
    sql += ") AS v (n, k)";
    if (traits_->foundRowsUpdate == FoundRowsUpdate::JoinValues)
        sql += " CROSS APPLY (SELECT TOP 1 1 AS f FROM " + table + " AS d WHERE d." + key + " = v.k) AS f";
    else
        sql += " CROSS JOIN LATERAL (SELECT 1 FROM " + table + " AS d WHERE d." + key + " = v.k LIMIT 1) AS f";
    return sql;
}

std::string Dialect::foundRowsUpdateSql(const std::string& table, const std::vector<std::string>& columns,
                                        const std::vector<std::string>& casts, std::size_t keyColumn, std::size_t rows,
                                        std::optional<std::size_t> firstPlace) const {
    const bool places = firstPlace && traits_->foundRowsUpdate == FoundRowsUpdate::FromValues;
    std::string row = "(";
    std::string names = places ? "n, " : "", set;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string alias = "e" + std::to_string(c);
        row += (c == 0 ? "" : ", ") + castMarker(c < casts.size() ? casts[c] : std::string());
        names += (c == 0 ? "" : ", ") + alias;
        set += (c == 0 ? "" : ", ") + columns[c] + " = v." + alias;
    }
    row += ")";
    std::string values;
    values.reserve(rows * (row.size() + 2));
    for (std::size_t r = 0; r < rows; ++r)
        values += (r == 0 ? "" : ", ") + (places ? "(" + std::to_string(*firstPlace + r) + ", " + row.substr(1) : row);
    const std::string match = "d." + columns[keyColumn] + " = v.e" + std::to_string(keyColumn);
    if (traits_->foundRowsUpdate == FoundRowsUpdate::JoinValues)
        return "UPDATE d SET " + set + " FROM " + table + " AS d JOIN (VALUES " + values + ") AS v (" + names +
               ") ON " + match;
    return "UPDATE " + table + " AS d SET " + set + " FROM (VALUES " + values + ") AS v (" + names + ") WHERE " +
           match + (places ? " RETURNING v.n" : "");
}

std::string Dialect::skipClause(OnDuplicate onDuplicate) const {
    if (onDuplicate == OnDuplicate::Fail) return {};
    if (!traits_->skipDuplicatesClause)
        throw Error(errc::InvalidArgument,
                    std::string(traits_->name) + " no puede omitir filas duplicadas en un INSERT", "Dialect");
    return traits_->skipDuplicatesClause;
}

std::size_t Dialect::multiRowInsertCapacity(std::size_t columns) const {
    if (columns == 0 || traits_->batchRows == 0) return 0;
    if (traits_->batchParameters == 0) return traits_->batchRows;
    return std::min(traits_->batchRows, traits_->batchParameters / columns);
}

std::size_t Dialect::batchStatementRows(std::size_t columns, std::size_t markerLimit) const {
    if (columns == 0 || traits_->batchStatementRows == 0) return 0;
    return std::min(traits_->batchStatementRows, markerLimit / columns);
}

std::string Dialect::multiRowInsertTellingWrittenSql(const std::string& table, const std::vector<std::string>& columns,
                                                     std::size_t rows, const std::vector<KeyCast>& keys) const {
    // The INSERT names its table "i", so that what it gives back can be compared with the batch.
    std::string sql = multiRowInsertSql(table, columns, rows, {}, OnDuplicate::Skip);
    sql.insert(std::string("INSERT INTO ").size() + table.size(), " AS i");
    std::string keyRow, names = "fila", matched;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        keyRow += ", CAST(? AS " + keys[k].type + ")";
        const std::string name = "clave" + std::to_string(k);
        names += ", " + name;
        matched += (k == 0 ? " WHERE b." : " AND b.") + name + " = i." + keys[k].column +
                   (keys[k].collation.empty() ? "" : " COLLATE " + keys[k].collation);
    }
    sql += " RETURNING (SELECT string_agg(b.fila::text, ',') FROM (VALUES ";
    for (std::size_t r = 0; r < rows; ++r) sql += (r == 0 ? "(" : ", (") + std::to_string(r) + keyRow + ")";
    sql += ") AS b (" + names + ")" + matched + ")";
    return sql;
}

std::string Dialect::multiRowInsertSql(const std::string& table, const std::vector<std::string>& columns,
                                       std::size_t rows, const std::string& returning, OnDuplicate onDuplicate) const {
    std::string sql = "INSERT INTO " + table;
    std::string row = "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i == 0 ? " (" : ", ") + columns[i];
        row += i == 0 ? "?" : ", ?";
    }
    row += ")";
    sql += ") VALUES ";
    sql.reserve(sql.size() + rows * (row.size() + 2) + returning.size() + 16);
    for (std::size_t r = 0; r < rows; ++r) sql += (r == 0 ? "" : ", ") + row;
    sql += skipClause(onDuplicate);
    if (!returning.empty() && traits_->numberBack == NumberBack::Returning) sql += " RETURNING " + returning;
    return sql;
}

}  // namespace dbaccess::sql
