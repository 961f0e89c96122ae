// "Fecha Desde:" as typed by anyone: SqlDate gives exactly the date the operator meant or refuses
// the text with the layer's error (type mismatch). What was meant is worked out here a second way,
// by hand and without the program's patterns or QDate's checks: blanks around dropped, three groups
// of ASCII digits split by '/' or '-', day first (d/m/yyyy, d-m-yyyy) unless a four-digit year
// leads with '-' (yyyy-mm-dd), and a real day of the Gregorian calendar from year 1 on. A day and
// month read the wrong way round, a date shifted or a text taken that is none all break it.
#include "FuzzInput.h"
#include "dbaccess/Error.h"
#include "support/Toolkit.h"

#include <QString>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Meant {
    int year, month, day;
};

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// The date the text names, or nothing when it names none.
std::optional<Meant> meant(QString text) {
    while (!text.isEmpty() && text.front().isSpace()) text.remove(0, 1);
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    std::vector<QString> groups(1);
    QChar separator;
    for (const QChar c : text) {
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            groups.back() += c;
        } else if ((c == u'/' || c == u'-') && (separator.isNull() || separator == c) && groups.size() < 3) {
            separator = c;
            groups.emplace_back();
        } else {
            return std::nullopt;
        }
    }
    if (groups.size() != 3) return std::nullopt;
    const auto sizes = [&](qsizetype a0, qsizetype a1, qsizetype b0, qsizetype b1, qsizetype c0, qsizetype c1) {
        return groups[0].size() >= a0 && groups[0].size() <= a1 && groups[1].size() >= b0 && groups[1].size() <= b1 &&
               groups[2].size() >= c0 && groups[2].size() <= c1;
    };
    Meant m{};
    if (sizes(1, 2, 1, 2, 4, 4))
        m = {groups[2].toInt(), groups[1].toInt(), groups[0].toInt()};
    else if (separator == u'-' && sizes(4, 4, 1, 2, 1, 2))
        m = {groups[0].toInt(), groups[1].toInt(), groups[2].toInt()};
    else
        return std::nullopt;
    if (m.year < 1 || m.month < 1 || m.month > 12 || m.day < 1 || m.day > daysIn(m.year, m.month)) return std::nullopt;
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<Meant> expected = meant(typed);
    QString literal;
    try {
        literal = support::Toolkit::SqlDate(typed);
    } catch (const dbaccess::Error& e) {
        if (e.number() != dbaccess::errc::TypeMismatch || e.description().empty())
            fuzz_support::broken("refusal is a type mismatch with a description", e.description());
        if (expected) fuzz_support::broken("a real date refused", typed.toStdString() + " -> " + e.description());
        return 0;
    }
    if (!expected)
        fuzz_support::broken("a text that is no date taken", typed.toStdString() + " -> " + literal.toStdString());
    char want[32];
    std::snprintf(want, sizeof want, "{d '%04d-%02d-%02d'}", expected->year, expected->month, expected->day);
    if (literal != QLatin1String(want))
        fuzz_support::broken("the date meant", typed.toStdString() + " -> " + literal.toStdString() + ", not " + want);
    return 0;
}
