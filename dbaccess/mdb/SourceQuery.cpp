#include "dbaccess/mdb/SourceQuery.h"

#include "dbaccess/ValueCompare.h"

#include "dbaccess/mdb/AccessErrors.h"
#include "dbaccess/sql/Quoting.h"

#include <QString>

#include <cctype>
#include <cstdlib>

namespace dbaccess::mdb {

namespace {

// libmdb's column type numbers.
enum AccessType {
    kBool = 0x01,
    kByte,
    kInt,
    kLongInt,
    kMoney,
    kFloat,
    kDouble,
    kDateTime,
    kBinary,
    kText,
    kOle,
    kMemo,
    kRepId = 0x0f,
    kNumeric = 0x10,
    kComplex = 0x12,
    kBigInt = 0x13,
    kExtendedDate = 0x14
};

[[noreturn]] void syntaxError(std::string_view sql, const std::string& source, const std::string& why) {
    throw accessError(jet::SyntaxError, "42000",
                      "Error de sintaxis en el texto de origen \"" + std::string(sql) + "\": " + why +
                          ". El motor de Access lee un nombre de tabla, o SELECT * FROM una tabla con como mucho "
                          "una comparación WHERE de una columna con un literal.",
                      source);
}

bool isNameByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

class Parser {
public:
    Parser(std::string_view sql, const std::vector<Value>& params, const std::string& source)
        : sql_(sql), params_(params), source_(source) {}

    SourceQuery parse() {
        SourceQuery q;
        skipSpace();
        if (!keyword("SELECT")) fail("no empieza por SELECT");
        skipSpace();
        if (keyword("TOP")) {
            skipSpace();
            const std::size_t start = pos_;
            std::uint64_t n = 0;
            while (!atEnd() && std::isdigit(static_cast<unsigned char>(peek())) && pos_ - start < 18)
                n = n * 10 + static_cast<std::uint64_t>(sql_[pos_++] - '0');
            if (pos_ == start || (!atEnd() && isNameByte(static_cast<unsigned char>(peek()))))
                fail("TOP no va seguido de un número entero");
            q.top = n;
            skipSpace();
        }
        if (!take('*')) fail("solo se admite SELECT *");
        skipSpace();
        if (!keyword("FROM")) fail("falta FROM");
        skipSpace();
        q.table = name("nombre de la tabla");
        skipSpace();
        if (keyword("WHERE")) {
            Predicate p;
            skipSpace();
            p.column = name("nombre de la columna");
            skipSpace();
            p.op = compareOp();
            skipSpace();
            p.literal = literal();
            q.where = std::move(p);
            skipSpace();
        }
        if (take(';')) skipSpace();
        if (pos_ != sql_.size())
            fail("hay texto inesperado después " +
                 std::string(q.where ? "de la comparación" : "del nombre de la tabla"));
        if (nextParam_ != params_.size()) fail("tiene menos marcas '?' que parámetros");
        return q;
    }

private:
    [[noreturn]] void fail(const std::string& why) { syntaxError(sql_, source_, why); }

    bool atEnd() const { return pos_ >= sql_.size(); }
    char peek() const { return atEnd() ? '\0' : sql_[pos_]; }
    void skipSpace() {
        while (!atEnd() && std::isspace(static_cast<unsigned char>(sql_[pos_]))) ++pos_;
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    bool keyword(std::string_view word) {
        if (sql_.size() - pos_ < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(sql_[pos_ + i])) != word[i]) return false;
        const std::size_t end = pos_ + word.size();
        if (end < sql_.size() && isNameByte(static_cast<unsigned char>(sql_[end]))) return false;
        pos_ = end;
        return true;
    }

    std::string name(const char* what) {
        std::string out;
        if (take('[')) {
            for (;;) {
                if (atEnd()) fail(std::string("el corchete del ") + what + " no está cerrado");
                const char c = sql_[pos_++];
                if (c == ']') {
                    if (!take(']')) break;
                }
                out += c;
            }
            if (out.empty()) fail("el " + std::string(what) + " está vacío");
            return out;
        }
        while (!atEnd() && isNameByte(static_cast<unsigned char>(sql_[pos_]))) out += sql_[pos_++];
        if (out.empty()) fail("falta el " + std::string(what));
        return out;
    }

    CompareOp compareOp() {
        if (take('=')) return CompareOp::Equal;
        if (take('<')) {
            if (take('>')) return CompareOp::NotEqual;
            if (take('=')) return CompareOp::LessOrEqual;
            return CompareOp::Less;
        }
        if (take('>')) return take('=') ? CompareOp::GreaterOrEqual : CompareOp::Greater;
        fail("falta el operador de comparación o no es uno de = <> < <= > >=");
    }

    std::string quotedText() {
        if (!take('\'')) fail("se esperaba un texto entre comillas");
        std::string out;
        for (;;) {
            if (atEnd()) fail("un texto entre comillas no está cerrado");
            const char c = sql_[pos_++];
            if (c == '\'') {
                if (!take('\'')) break;
            }
            out += c;
        }
        return out;
    }

    Value odbcEscape() {
        skipSpace();
        const bool timestamp = keyword("TS");
        if (!timestamp && !keyword("D")) fail("solo se admiten las secuencias {d '…'} y {ts '…'}");
        skipSpace();
        const std::string text = quotedText();
        skipSpace();
        if (!take('}')) fail("la secuencia no se cierra con }");
        DateTime d;
        if (!DateTime::parseIso(text, d) || (!timestamp && d.hasTime) || (timestamp && !d.hasTime))
            fail("'" + text + "' no es " + (timestamp ? "una fecha y hora válida" : "una fecha válida"));
        return Value::dateTime(d);
    }

    static bool number(std::string_view text, std::size_t& pos, int maxDigits, int& out) {
        const std::size_t start = pos;
        out = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) &&
               pos - start < static_cast<std::size_t>(maxDigits))
            out = out * 10 + (text[pos++] - '0');
        return pos > start;
    }

    Value accessDate() {
        const std::size_t close = sql_.find('#', pos_);
        if (close == std::string_view::npos) fail("una #fecha# no está cerrada");
        const std::string_view text = sql_.substr(pos_, close - pos_);
        pos_ = close + 1;
        DateTime d;
        std::size_t p = 0;
        int a = 0, b = 0, c = 0;
        bool ok = number(text, p, 4, a);
        if (ok && p < text.size() && text[p] == '-') {  // yyyy-mm-dd
            ++p;
            ok = number(text, p, 2, b) && p < text.size() && text[p++] == '-' && number(text, p, 2, c);
            d.year = a, d.month = b, d.day = c;
        } else {  // mm/dd/yyyy
            ok = ok && p < text.size() && text[p++] == '/' && number(text, p, 2, b) && p < text.size() &&
                 text[p++] == '/' && number(text, p, 4, c);
            d.month = a, d.day = b, d.year = c;
        }
        if (ok && p < text.size()) {
            ok = text[p++] == ' ' && number(text, p, 2, d.hour) && p < text.size() && text[p++] == ':' &&
                 number(text, p, 2, d.minute);
            if (ok && p < text.size()) ok = text[p++] == ':' && number(text, p, 2, d.second);
            d.hasTime = true;
        }
        if (!ok || p != text.size() || !d.isValid()) fail("'#" + std::string(text) + "#' no es una fecha válida");
        return Value::dateTime(d);
    }

    Value literal() {
        if (take('{')) return odbcEscape();
        if (take('#')) return accessDate();
        if (peek() == '\'') return Value::text(quotedText());
        if (take('?')) {
            if (nextParam_ >= params_.size()) fail("tiene más marcas '?' que parámetros");
            return params_[nextParam_++];
        }
        const std::size_t start = pos_;
        if (peek() == '-' || peek() == '+') ++pos_;
        while (!atEnd() && (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '.')) ++pos_;
        Decimal d;
        if (pos_ == start || !Decimal::parse(sql_.substr(start, pos_ - start), d))
            fail("el valor comparado no es una fecha, un texto entre comillas, un número ni '?'");
        return Value::decimal(d);
    }

    std::string_view sql_;
    const std::vector<Value>& params_;
    const std::string& source_;
    std::size_t pos_ = 0;
    std::size_t nextParam_ = 0;
};

[[noreturn]] void mismatch(std::string_view sql, const std::string& source) {
    throw accessError(jet::TypeMismatch, "22018",
                      "No coinciden los tipos de datos en la expresión de criterios de \"" + std::string(sql) + "\".",
                      source);
}

bool apply(CompareOp op, int c) {
    switch (op) {
        case CompareOp::Equal: return c == 0;
        case CompareOp::NotEqual: return c != 0;
        case CompareOp::Less: return c < 0;
        case CompareOp::LessOrEqual: return c <= 0;
        case CompareOp::Greater: return c > 0;
        case CompareOp::GreaterOrEqual: return c >= 0;
    }
    return false;
}

}  // namespace

SourceQuery parseSourceQuery(std::string_view sql, const std::vector<Value>& params, const std::string& source) {
    return Parser(sql, params, source).parse();
}

std::string translateSourceText(std::string_view text) {
    std::size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    const std::string_view body = text.substr(start, end - start);
    if (body.size() >= 6) {
        std::string head(body.substr(0, 6));
        for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (head == "SELECT" && (body.size() == 6 || !isNameByte(static_cast<unsigned char>(body[6]))))
            return std::string(text);
    }
    // A name already in brackets keeps them.
    if (body.size() >= 2 && body.front() == '[' && body.back() == ']') return "SELECT * FROM " + std::string(body);
    return "SELECT * FROM " + sql::quoteName(text, sql::QuoteStyle::Brackets);
}

bool satisfies(const Predicate& predicate, int accessType, const Value& value, std::string_view sql,
               const std::string& source) {
    const Value& literal = predicate.literal;
    if (value.isNull() || literal.isNull()) return false;
    switch (accessType) {
        case kDateTime:
        case kExtendedDate: {
            DateTime wanted;
            if (literal.type() == ValueType::DateTime)
                wanted = literal.asDateTime();
            else if (literal.type() != ValueType::Text || !DateTime::parseIso(literal.asText(), wanted))
                mismatch(sql, source);
            if (value.type() == ValueType::DateTime)
                return apply(predicate.op, compareDateTimes(value.asDateTime(), wanted));
            // A stored day count beyond the years a date holds lies before or after every date.
            if (value.type() == ValueType::Double) return apply(predicate.op, value.asReal() < 0 ? -1 : 1);
            mismatch(sql, source);
        }
        case kText:
        case kMemo:
        case kRepId: {
            if (literal.type() != ValueType::Text || value.type() != ValueType::Text) mismatch(sql, source);
            const int c = QString::fromStdString(value.asText())
                              .compare(QString::fromStdString(literal.asText()), Qt::CaseInsensitive);
            return apply(predicate.op, c < 0 ? -1 : (c > 0 ? 1 : 0));
        }
        case kBool:
        case kByte:
        case kInt:
        case kLongInt:
        case kMoney:
        case kFloat:
        case kDouble:
        case kNumeric:
        case kComplex:
        case kBigInt: {
            const auto a = numberOf(value, true), b = numberOf(literal, true);
            if (!a || !b) mismatch(sql, source);
            return apply(predicate.op, compareNumbers(*a, *b));
        }
        default: mismatch(sql, source);
    }
}

}  // namespace dbaccess::mdb
