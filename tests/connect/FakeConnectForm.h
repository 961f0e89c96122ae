// The part of the window that "Conectar al Servidor" reads and changes: the two option states,
// the eleven text boxes and the table list. Any read can be made to fail, and the text of one
// chosen field (by its stored tag) can be made to fail on its own, so a test can hit one step.
#pragma once

#include "connect/Command2.h"
#include "tests/common/FakeControls.h"

#include <map>

namespace connect_tests {

class FakeConnectForm : public connecting::ConnectForm {
public:
    bool accessSource = false;  // OptTipo(0) "&Access"
    bool jet35 = true;          // OptJet(0) "Jet 3.5"
    testing_support::FakeTextBoxes fields;
    testing_support::FakeListBox list;
    testing_support::FaultPlan faults;  // "OptTipo0", "OptJet0"

    // The next `times` reads of the text of the member tagged `storedTag` fail.
    void failTextOf(const QString& storedTag, int times = 1) { boxes_.armed[storedTag] = times; }

    bool OptTipo0Selected() const override {
        faults.check("OptTipo0");
        return accessSource;
    }
    bool OptJet0Selected() const override {
        faults.check("OptJet0");
        return jet35;
    }
    support::TextBoxArray& txtfields() override { return boxes_; }
    support::ListBoxControl& List1() override { return list; }

private:
    class FieldsWithFaults : public support::TextBoxArray {
    public:
        explicit FieldsWithFaults(testing_support::FakeTextBoxes& inner) : inner_(inner) {}
        std::int16_t Count() const override { return inner_.Count(); }
        QString Tag(std::int16_t i) const override { return inner_.Tag(i); }
        QString Text(std::int16_t i) const override {
            auto it = armed.find(inner_.Tag(i));
            if (it != armed.end() && it->second > 0) {
                --it->second;
                throw dbaccess::Error(dbaccess::errc::ApplicationDefined,
                                      "injected failure reading " + it->first.toStdString(), "FakeConnectForm");
            }
            return inner_.Text(i);
        }
        mutable std::map<QString, int> armed;

    private:
        testing_support::FakeTextBoxes& inner_;
    };
    FieldsWithFaults boxes_{fields};
};

}  // namespace connect_tests
