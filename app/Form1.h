// The program's one window: every control of the layout table (FormLayout), the four event
// procedures, and the objects the procedures share. The procedures themselves live elsewhere
// (connect/, transfer/, DirectionSwitch); the window only hands them its controls through the
// interfaces they ask for and owns the dialogs and the module objects.
//
// Control arrays are addressed by their 16-bit index: txtfields(i), Label1(i), OptTipo(i), OptJet(i).
// A failure that escapes Form_Load or OptTipo_Click ends the program after a message with the
// error's number and description; one that escapes a button's procedure (its own recovery
// routine failed) is shown the same way and the window stays.
#pragma once

#include "app/DirectionSwitch.h"
#include "app/FormControls.h"
#include "connect/Command2.h"
#include "support/FormObjects.h"
#include "support/QtDialogs.h"
#include "transfer/Command1.h"

#include <QHash>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace app {

class Form1 : public QWidget, public connecting::ConnectForm, public transfer::TransferForm, public DirectionForm {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // The event procedures.
    void Form_Load();
    void OptTipo_Click(std::int16_t index);
    void Command2_Click();
    void Command1_Click();

    support::Dialogs& dialogs() { return dialogs_; }
    support::FormObjects& objects() { return objects_; }

    // Any control by name and index ("txtfields", 4), null when there is none.
    QWidget* control(const QString& name, int index = -1) const;
    QLineEdit* txtfields(std::int16_t index) const;
    QLabel* Label1(std::int16_t index) const;
    QRadioButton* OptTipo(std::int16_t index) const;
    QRadioButton* OptJet(std::int16_t index) const;
    QGroupBox* FrmAccess() const;
    QGroupBox* FrmSql() const;
    QGroupBox* FrmSqlDest() const;
    QListWidget* List1Widget() const;
    QCheckBox* ChkIgnoraBox() const;
    QPushButton* Command1Button() const;
    QPushButton* Command2Button() const;

    // connecting::ConnectForm and transfer::TransferForm
    bool OptTipo0Selected() const override;
    bool OptJet0Selected() const override;
    support::TextBoxArray& txtfields() override { return textBoxes_; }
    support::ListBoxControl& List1() override { return tableList_; }
    int ChkIgnora() const override;

    // DirectionForm
    bool OptTipoSelected(std::int16_t index) const override;
    void setFrmAccessCaption(const QString& caption) override;
    void setFrmSqlEnabled(bool on) override;
    void setFrmSqlDestEnabled(bool on) override;
    void setFrmAccessEnabled(bool on) override;

private:
    void buildControls();
    void applySettings();
    void applyTabOrder();
    void connectEvents();
    // Runs an event procedure; a failure it lets out is shown, and ends the program if `fatal`.
    void runEvent(const std::function<void()>& procedure, bool fatal);
    template <class T>
    T* typed(const QString& name, int index = -1) const;

    support::QtDialogs dialogs_;
    support::FormObjects objects_;
    QHash<QString, QWidget*> controls_;
    std::array<QLineEdit*, kTextBoxCount> txtfields_{};
    TextBoxes textBoxes_;
    TableList tableList_;
};

}  // namespace app
