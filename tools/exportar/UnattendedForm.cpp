/*
 * Holds the window's tagged fields and table list as plain containers whose index access throws a
 * dbaccess::Error when out of range. Clear and AddItem change items_ and selected_ together, so an
 * index valid for one is valid for the other.
 */
#include "tools/exportar/UnattendedForm.h"

#include "dbaccess/Error.h"

namespace exportar {

namespace {
[[noreturn]] void outOfRange(const char* what) {
    throw dbaccess::Error(dbaccess::errc::ApplicationDefined, std::string("Índice fuera de rango: ") + what,
                          "exportar");
}
}  // namespace

// An existing tag has its text replaced in place; a new one is appended, so tags stay unique and
// earlier indices never move.
void FieldTexts::set(const QString& tag, const QString& text) {
    for (auto& [t, value] : fields_)
        if (t == tag) {
            value = text;
            return;
        }
    fields_.emplace_back(tag, text);
}

QString FieldTexts::Tag(std::int16_t index) const {
    if (index < 0 || index >= Count()) outOfRange("campos");
    return fields_[static_cast<std::size_t>(index)].first;
}

QString FieldTexts::Text(std::int16_t index) const {
    if (index < 0 || index >= Count()) outOfRange("campos");
    return fields_[static_cast<std::size_t>(index)].second;
}

void TableList::Clear() {
    items_.clear();
    selected_.clear();
}

void TableList::AddItem(const QString& text) {
    items_ << text;
    selected_.push_back(false);
}

QString TableList::List(std::int16_t index) const {
    if (index < 0 || index >= ListCount()) outOfRange("lista de tablas");
    return items_[index];
}

bool TableList::Selected(std::int16_t index) const {
    if (index < 0 || index >= ListCount()) outOfRange("lista de tablas");
    return selected_[static_cast<std::size_t>(index)];
}

std::int16_t TableList::SelCount() const {
    return static_cast<std::int16_t>(std::count(selected_.begin(), selected_.end(), true));
}

// Scans from index + 1, so -1 gives the first selected item; nullopt when no selected item
// follows.
std::optional<QString> TableList::nextSelectedAfter(std::int16_t index) const noexcept {
    for (qsizetype i = index + 1; i < items_.size(); ++i)
        if (selected_[static_cast<std::size_t>(i)]) return items_[i];
    return std::nullopt;
}

}  // namespace exportar
