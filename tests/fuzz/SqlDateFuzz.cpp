// "Fecha Desde:" as typed by anyone: SqlDate either refuses the text with the layer's error (type
// mismatch) or gives a date escape of a real calendar date; nothing else may come out of it.
#include "FuzzInput.h"
#include "dbaccess/Error.h"
#include "support/Toolkit.h"

#include <QDate>
#include <QRegularExpression>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString literal;
    try {
        literal = support::Toolkit::SqlDate(typed);
    } catch (const dbaccess::Error& e) {
        if (e.number() != dbaccess::errc::TypeMismatch || e.description().empty())
            fuzz_support::broken("refusal is a type mismatch with a description", e.description());
        return 0;
    }
    static const QRegularExpression escape(QStringLiteral("^\\{d '(\\d{4})-(\\d{2})-(\\d{2})'\\}$"));
    const auto m = escape.match(literal);
    if (!m.hasMatch()) fuzz_support::broken("a date escape", literal.toStdString());
    if (!QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid())
        fuzz_support::broken("a real date", literal.toStdString());
    return 0;
}
