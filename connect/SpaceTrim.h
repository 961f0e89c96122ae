// Trimming as this program does it wherever it trims: leading and trailing space characters only.
// Tabs, line breaks and other white space stay, so a value keeps everything the operator or the
// database put in it apart from the blanks around it.
#pragma once

#include <QString>

#include <string_view>

namespace connecting {

inline QString trimSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && text.at(first) == QLatin1Char(' ')) ++first;
    while (end > first && text.at(end - 1) == QLatin1Char(' ')) --end;
    return text.mid(first, end - first);
}

inline std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace connecting
