// The Access engine's reading of the source texts it is given: any text either parses or is
// refused with the layer's error (nothing else escapes), and what translateSourceText makes of it
// reads back as what it was: a SELECT unchanged, a name in brackets as the name inside them, and any
// other text as a table of exactly that name, with no TOP or WHERE added.
#include "FuzzInput.h"
#include "dbaccess/Error.h"
#include "dbaccess/mdb/SourceQuery.h"
#include "dbaccess/sql/Quoting.h"

#include <cctype>

namespace {

std::optional<dbaccess::mdb::SourceQuery> parsed(const std::string& sql) {
    try {
        return dbaccess::mdb::parseSourceQuery(sql, {}, "Fuzz");
    } catch (const dbaccess::Error& e) {
        if (e.description().empty()) fuzz_support::broken("a refusal says why", sql);
        return std::nullopt;
    }
}

bool startsWithSelect(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::string head = text.substr(i, 6);
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return head == "SELECT";
}

// Whether the text, blanks around it aside, is already a name in brackets.
bool bracketed(const std::string& text) {
    std::size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return end - start >= 2 && text[start] == '[' && text[end - 1] == ']';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)parsed(text);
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
    const std::optional<dbaccess::mdb::SourceQuery> back = parsed(translated);
    if (translated == text) {
        if (!startsWithSelect(text)) fuzz_support::broken("only a SELECT comes back unchanged", text);
    } else if (translated.rfind("SELECT * FROM ", 0) != 0) {
        fuzz_support::broken("a name becomes SELECT * FROM it", text + " -> " + translated);
    } else if (back) {
        if (back->where || back->top) fuzz_support::broken("a name adds no clause", text + " -> " + translated);
        // A name in brackets reads back as itself written in brackets; any other text as itself.
        const std::string asWritten = translated.substr(14);
        if (bracketed(text) ? dbaccess::sql::quoteName(back->table, dbaccess::sql::QuoteStyle::Brackets) != asWritten
                            : back->table != text)
            fuzz_support::broken("the name read back", text + " -> " + translated + " -> " + back->table);
    }
    // A name written in brackets by the one quoter is read back as itself.
    const std::string sql = "SELECT * FROM " + dbaccess::sql::quoteName(text, dbaccess::sql::QuoteStyle::Brackets);
    if (const auto q = parsed(sql)) {
        if (q->table != text) fuzz_support::broken("bracketed name read back", sql + " -> " + q->table);
        if (q->where || q->top) fuzz_support::broken("a bracketed name adds no clause", sql);
    }
    // Refusing a name is allowed (an empty one, say); changing it is not.
    return 0;
}
