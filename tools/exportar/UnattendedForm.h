// The window's fields, as plain values, for the two procedures an unattended run calls: the
// connect procedure reads the direction and the connection fields and fills the table list; the
// transfer reads the list's selection, "Fecha Desde" and "Ignorar Datos Duplicados". The fields are
// found by their tags, as in the window.
#pragma once

#include "connect/Command2.h"
#include "transfer/Command1.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace exportar {

class FieldTexts : public support::TextBoxArray {
public:
    void set(const QString& tag, const QString& text);
    std::int16_t Count() const override { return static_cast<std::int16_t>(fields_.size()); }
    QString Tag(std::int16_t index) const override;
    QString Text(std::int16_t index) const override;

private:
    std::vector<std::pair<QString, QString>> fields_;
};

class TableList : public support::ListBoxControl {
public:
    void Clear() override;
    void AddItem(const QString& text) override;
    void Refresh() override {}
    std::int16_t ListCount() const override { return static_cast<std::int16_t>(items_.size()); }
    QString List(std::int16_t index) const override;
    bool Selected(std::int16_t index) const override;
    std::int16_t SelCount() const override;
    std::optional<QString> nextSelectedAfter(std::int16_t index) const noexcept override;

    const QStringList& items() const { return items_; }
    void select(int index) { selected_[static_cast<std::size_t>(index)] = true; }

private:
    QStringList items_;
    std::vector<bool> selected_;
};

class UnattendedForm : public connecting::ConnectForm, public transfer::TransferForm {
public:
    bool accessSource = false;
    bool jet35 = false;
    bool ignoreDuplicates = false;
    FieldTexts fields;
    TableList list;

    bool OptTipo0Selected() const override { return accessSource; }
    bool OptJet0Selected() const override { return jet35; }
    support::TextBoxArray& txtfields() override { return fields; }
    support::ListBoxControl& List1() override { return list; }
    int ChkIgnora() const override { return ignoreDuplicates ? 1 : 0; }
};

}  // namespace exportar
