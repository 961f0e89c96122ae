// The Access engine's reading of the source texts it is given: any text either parses or is
// refused with the layer's error, and a table name, however odd, survives being turned into a
// SELECT (translateSourceText) and parsed back.
#include "FuzzInput.h"
#include "dbaccess/Error.h"
#include "dbaccess/mdb/SourceQuery.h"
#include "dbaccess/sql/Quoting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)dbaccess::mdb::parseSourceQuery(text, {}, "Fuzz");
    } catch (const dbaccess::Error&) {
    }
    try {
        (void)dbaccess::mdb::parseSourceQuery(text, {dbaccess::Value::text("x"), dbaccess::Value::integer(3)}, "Fuzz");
    } catch (const dbaccess::Error&) {
    }
    std::string translated;
    try {
        translated = dbaccess::mdb::translateSourceText(text);
    } catch (const dbaccess::Error&) {
        return 0;
    }
    try {
        (void)dbaccess::mdb::parseSourceQuery(translated, {}, "Fuzz");
    } catch (const dbaccess::Error&) {
    }
    // A name written in brackets by the one quoter is read back as itself.
    const std::string sql = "SELECT * FROM " + dbaccess::sql::quoteName(text, dbaccess::sql::QuoteStyle::Brackets);
    try {
        const auto q = dbaccess::mdb::parseSourceQuery(sql, {}, "Fuzz");
        if (q.table != text) fuzz_support::broken("bracketed name read back", sql + " -> " + q.table);
        if (q.where || q.top) fuzz_support::broken("a bracketed name adds no clause", sql);
    } catch (const dbaccess::Error&) {
        // Refusing a name is allowed (an empty one, say); changing it is not.
    }
    return 0;
}
