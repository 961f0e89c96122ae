// The next day's batches on the libpq engine: most of a batch's rows are already in the table,
// and staging all of them to let INSERT … ON CONFLICT DO NOTHING find that out costs the server
// more than the first copy did. So the batch first asks, in one query, which of its rows' primary
// keys the table holds (the server compares them with the key columns' own equality), and copies
// only the other rows, straight into the table, inside the batch's savepoint. The rows left out are
// the skipped duplicates; the rows copied were written.
//
// That is the row copy's outcome only where a row whose key is found would, written alone, be
// refused for its key and for nothing before it; so the way is taken only when:
// - the table is a plain one (not partitioned, no row security), without CHECK constraints, domain
//   columns, deferred unique keys, triggers of its own or exclusion constraints, and every column
//   the batch leaves out takes a null and has no default;
// - its primary key is given by the batch, in types the lookup can send and the database's
//   collation, every key value known to go in (PgValueFit.h);
// - every value of every row found certainly goes into its column (PgValueFit.h), so the server
//   would have reached the key;
// - no two rows left to copy carry the same key text.
// Anything else, before a statement is sent, leaves the batch to the staging way, which the server
// judges row by row. Once sent, a refusal of the lookup or the COPY (two new rows with keys equal
// under the column's equality, a row another unique key holds, a value the column refuses, a row
// another session wrote meanwhile) is undone by going back to the batch's savepoint, and the batch
// goes the staging way too; a lost connection is thrown as it is, the group's loss.
#include "dbaccess/pg/PgSession.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace dbaccess::pg {

namespace {

// An element of an array's text form: always quoted, so that blanks and the word NULL stay text.
void appendArrayElement(const std::string& text, std::string& out) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

const PgSession::KeyLookupFacts& PgSession::keyLookupFacts(const std::string& table) {
    if (const auto known = keyLookups_.find(table); known != keyLookups_.end()) return known->second;
    KeyLookupFacts facts;
    group_.read([&] {
        const std::string quoted = quoteIdentifier(table);
        Result plain = conn_->executeParams(
            "SELECT c.relkind = 'r' AND NOT c.relrowsecurity "
            "AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conrelid = c.oid AND k.contype = 'c') "
            "AND NOT EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid AND NOT i.indimmediate) "
            "AND NOT EXISTS (SELECT 1 FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
            "WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped AND t.typtype = 'd') "
            "AND current_setting('server_encoding') = 'UTF8' AND current_setting('client_encoding') = 'UTF8' "
            "FROM pg_class c WHERE c.oid = to_regclass($1)",
            {quoted.c_str()});
        facts.allowed = PQntuples(plain.get()) == 1 && PQgetvalue(plain.get(), 0, 0)[0] == 't';
        if (!facts.allowed) return;
        Result columns = conn_->executeParams(
            "SELECT a.attname, a.atttypid, a.atttypmod, a.attnotnull, a.atthasdef, quote_ident(n.nspname) || '.' || "
            "quote_ident(t.typname), a.attcollation NOT IN (0, 100) FROM pg_attribute a JOIN pg_type t ON t.oid = "
            "a.atttypid JOIN pg_namespace n ON n.oid = t.typnamespace WHERE a.attrelid = to_regclass($1) "
            "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
            {quoted.c_str()});
        for (int i = 0; i < PQntuples(columns.get()); ++i) {
            LookupColumn column;
            column.name = PQgetvalue(columns.get(), i, 0);
            column.type.type = static_cast<Oid>(std::strtoul(PQgetvalue(columns.get(), i, 1), nullptr, 10));
            column.type.typmod = std::atoi(PQgetvalue(columns.get(), i, 2));
            column.type.notNull = PQgetvalue(columns.get(), i, 3)[0] == 't';
            column.hasDefault = PQgetvalue(columns.get(), i, 4)[0] == 't';
            column.typeName = PQgetvalue(columns.get(), i, 5);
            column.ownCollation = PQgetvalue(columns.get(), i, 6)[0] == 't';
            facts.columns.push_back(std::move(column));
        }
    });
    return keyLookups_.emplace(table, std::move(facts)).first->second;
}

bool PgSession::writeOnlyUnknownKeys(const std::string& table, const std::vector<std::string>& columns,
                                     const RowBatch& batch, std::vector<char>& skipped) {
    const KeyLookupFacts& facts = keyLookups_.at(table);
    const std::vector<std::string>& key = primaryKeys_.at(table);
    if (!facts.allowed || key.empty()) return false;
    // The catalogue's word on each column of the batch; a column left out must take a null.
    std::vector<const LookupColumn*> given(columns.size(), nullptr);
    for (const LookupColumn& column : facts.columns) {
        const auto at = std::find(columns.begin(), columns.end(), column.name);
        if (at == columns.end()) {
            if (column.type.notNull || column.hasDefault) return false;
        } else {
            given[static_cast<std::size_t>(at - columns.begin())] = &column;
        }
    }
    if (std::find(given.begin(), given.end(), nullptr) != given.end()) return false;
    std::vector<std::size_t> keyAt;
    for (const std::string& k : key) {
        const std::size_t at = static_cast<std::size_t>(std::find(columns.begin(), columns.end(), k) - columns.begin());
        if (at == columns.size() || !knownType(given[at]->type.type) || given[at]->ownCollation) return false;
        keyAt.push_back(at);
    }

    // The key values as arrays, one per key column; and each row's key text, to find two rows to
    // copy with one key.
    const std::size_t rows = batch.rows();
    std::vector<std::string> arrays(key.size(), "{");
    std::vector<std::string> rowKeys(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < key.size(); ++k) {
            const Value& v = batch.at(r, keyAt[k]);
            if (v.isNull() || !certainlyTakes(given[keyAt[k]]->type, v)) return false;
            encodeText(v, scratch_);
            if (r > 0) arrays[k] += ',';
            appendArrayElement(scratch_, arrays[k]);
            rowKeys[r] += scratch_;
            rowKeys[r] += '\x1f';
        }
    }
    std::string sql = "SELECT v.n FROM unnest(";
    std::string names, match;
    for (std::size_t k = 0; k < key.size(); ++k) {
        arrays[k] += '}';
        const std::string name = "k" + std::to_string(k);
        sql += (k == 0 ? "$" : ", $") + std::to_string(k + 1) + "::" + given[keyAt[k]]->typeName + "[]";
        names += name + ", ";
        match += (k == 0 ? "" : " AND ") + ("d." + quoteIdentifier(key[k]) + " = v." + name);
    }
    // One probe of the key's index per row, whatever the planner believes of the table: asked as a
    // semi-join, a table just filled (its statistics those of an empty one) was read whole and
    // hashed for every batch, which grows with the table instead of the batch.
    sql += ") WITH ORDINALITY AS v(" + names + "n) CROSS JOIN LATERAL (SELECT 1 FROM " + quoteIdentifier(table) +
           " AS d WHERE " + match + " LIMIT 1) AS found";
    std::vector<const char*> params;
    for (const std::string& a : arrays) params.push_back(a.c_str());

    Result known;
    try {
        known = conn_->executeParams(sql, params, PGRES_TUPLES_OK);
    } catch (const Error&) {
        if (conn_->lost()) throw;
        undoBatch();
        return false;
    }
    std::vector<char> found(rows, 0);
    for (int i = 0; i < PQntuples(known.get()); ++i) {
        const long n = std::atol(PQgetvalue(known.get(), i, 0));
        if (n < 1 || n > static_cast<long>(rows)) throw misuse("the key lookup named no row of the batch", kSource);
        found[static_cast<std::size_t>(n - 1)] = 1;
    }
    known.reset();
    // A row found is skipped only where nothing but its key would refuse it; two rows to copy with
    // one key text would refuse the COPY, so the server judges them.
    std::unordered_set<std::string> copiedKeys;
    std::size_t toCopy = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        if (found[r]) {
            for (std::size_t c = 0; c < columns.size(); ++c)
                if (!certainlyTakes(given[c]->type, batch.at(r, c))) return false;
        } else {
            if (!copiedKeys.insert(rowKeys[r]).second) return false;
            ++toCopy;
        }
    }
    if (toCopy > 0) {
        std::string list;
        for (std::size_t c = 0; c < columns.size(); ++c) list += (c == 0 ? "" : ", ") + quoteIdentifier(columns[c]);
        try {
            copyRows(quoteIdentifier(table) + " (" + list + ")", batch, &found, false);
        } catch (const Error&) {
            if (conn_->lost()) throw;
            undoBatch();
            return false;
        }
    }
    skipped = std::move(found);
    return true;
}

}  // namespace dbaccess::pg
