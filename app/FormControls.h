// The widgets behind the procedures' view of the window: the text-box array and the table list as
// the interfaces of support/Controls.h, and the option button, which selects itself when its
// accelerator key is pressed even when another option shares that letter.
#pragma once

#include "support/Controls.h"

#include <QRadioButton>

#include <array>

class QLineEdit;
class QListWidget;

namespace app {

constexpr int kTextBoxCount = 11;

class TextBoxes : public support::TextBoxArray {
public:
    // The array is the window's own, filled in as the window builds its controls.
    explicit TextBoxes(const std::array<QLineEdit*, kTextBoxCount>& boxes) : boxes_(boxes) {}
    std::int16_t Count() const override { return kTextBoxCount; }
    QString Tag(std::int16_t index) const override;
    QString Text(std::int16_t index) const override;

private:
    QLineEdit* at(std::int16_t index) const;
    const std::array<QLineEdit*, kTextBoxCount>& boxes_;
};

class TableList : public support::ListBoxControl {
public:
    explicit TableList(QListWidget* list) : list_(list) {}
    void Clear() override;
    void AddItem(const QString& text) override;
    void Refresh() override;
    std::int16_t ListCount() const override;
    QString List(std::int16_t index) const override;
    bool Selected(std::int16_t index) const override;
    std::int16_t SelCount() const override;
    std::optional<QString> nextSelectedAfter(std::int16_t index) const noexcept override;

private:
    void checkIndex(std::int16_t index) const;
    QListWidget* list_;
};

// An option button whose accelerator selects it. Qt only moves the focus when two buttons share
// a letter ("&Sql Server", "&Sql/Sql"); here each press selects the next one of them.
class OptionButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool event(QEvent* e) override;
};

// The property under which a text box keeps its tag.
inline constexpr char kTagProperty[] = "Tag";

}  // namespace app
