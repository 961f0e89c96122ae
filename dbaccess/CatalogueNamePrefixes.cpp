#include "dbaccess/CatalogueNamePrefixes.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <array>

namespace dbaccess {

namespace {

// For each ASCII character, the characters of the Basic Multilingual Plane outside ASCII whose
// case folding is the folding of that character. Supplementary characters fold onto supplementary
// characters only, so the plane is all there is to walk; the walk runs once.
const std::array<std::vector<std::string>, 128>& foldTable() {
    static const std::array<std::vector<std::string>, 128> table = [] {
        std::array<std::vector<std::string>, 128> t;
        std::array<char16_t, 128> asciiFold{};
        for (char16_t a = 0; a < 128; ++a) asciiFold[a] = QChar(a).toCaseFolded().unicode();
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const char16_t folded = QChar(static_cast<char16_t>(c)).toCaseFolded().unicode();
            for (char16_t a = 0; a < 128; ++a)
                if (asciiFold[a] == folded)
                    t[a].push_back(QString(QChar(static_cast<char16_t>(c))).toUtf8().toStdString());
        }
        return t;
    }();
    return table;
}

// `spelling` with its last character's code point raised by one, as UTF-8.
std::string rangeEnd(const std::string& spelling) {
    QString text = QString::fromUtf8(spelling.data(), static_cast<qsizetype>(spelling.size()));
    const QChar last = text.back();
    text.back() = QChar(static_cast<char16_t>(last.unicode() + 1));
    return text.toUtf8().toStdString();
}

}  // namespace

const std::vector<std::string>& foldedOntoAscii(char ascii) {
    return foldTable()[static_cast<unsigned char>(ascii) & 0x7F];
}

std::optional<std::vector<NamePrefixRange>> catalogueNamePrefixes(std::string_view name, std::size_t maxPrefixes) {
    std::vector<std::string> spellings = {""};
    std::size_t bytes = 0;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || (byte & 0x80)) break;
        std::vector<std::string> forms = {std::string(1, c)};
        // equalsNoCase folds the ASCII letters alone between two ASCII names.
        if (c >= 'a' && c <= 'z')
            forms.emplace_back(1, static_cast<char>(c - 'a' + 'A'));
        else if (c >= 'A' && c <= 'Z')
            forms.emplace_back(1, static_cast<char>(c - 'A' + 'a'));
        for (const std::string& wide : foldedOntoAscii(c)) forms.push_back(wide);
        if (spellings.size() * forms.size() > maxPrefixes) break;
        std::size_t widest = 0;
        for (const std::string& f : forms) widest = std::max(widest, f.size());
        if (bytes + widest > kMaxPrefixBytes) break;
        bytes += widest;
        std::vector<std::string> longer;
        longer.reserve(spellings.size() * forms.size());
        for (const std::string& s : spellings)
            for (const std::string& f : forms) longer.push_back(s + f);
        spellings = std::move(longer);
    }
    if (spellings.front().empty()) return std::nullopt;
    std::vector<NamePrefixRange> ranges;
    ranges.reserve(spellings.size());
    for (std::string& s : spellings) {
        std::string to = rangeEnd(s);
        ranges.push_back({std::move(s), std::move(to)});
    }
    return ranges;
}

}  // namespace dbaccess
