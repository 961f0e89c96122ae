// Plain stand-ins for the window's controls, for tests of the procedures behind the window. Any
// read can be made to fail a given number of times, to exercise the recovery routines.
#pragma once

#include "dbaccess/Error.h"
#include "support/Controls.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// Counts down failures armed per operation name ("Text", "Tag", "ListCount", "SelCount", …).
class FaultPlan {
public:
    void fail(const std::string& op, int times = 1, long number = dbaccess::errc::ApplicationDefined) {
        faults_[op] = {times, number};
    }
    void check(const std::string& op) const {
        auto it = faults_.find(op);
        if (it == faults_.end() || it->second.times == 0) return;
        --it->second.times;
        throw dbaccess::Error(it->second.number, "injected failure of " + op, "FakeControls");
    }

private:
    struct Fault {
        int times;
        long number;
    };
    mutable std::map<std::string, Fault> faults_;
};

// The window's eleven text boxes with their tags, all empty.
class FakeTextBoxes : public support::TextBoxArray {
public:
    FakeTextBoxes()
        : tags_{"Serverori",  "Server",      "database",           "usuario",    "password",  "databaseori",
                "usuarioori", "passwordori", "baseaccesspassword", "baseaccess", "FechaDesde"},
          texts_(tags_.size()) {}
    // Sets the text of the member with this tag (exact tag as stored).
    void set(const QString& tag, const QString& text) { texts_[tags_.indexOf(tag)] = text; }
    std::int16_t Count() const override {
        faults.check("Count");
        return static_cast<std::int16_t>(tags_.size());
    }
    QString Tag(std::int16_t i) const override {
        faults.check("Tag");
        return tags_.at(i);
    }
    QString Text(std::int16_t i) const override {
        faults.check("Text");
        return texts_.at(i);
    }
    FaultPlan faults;

private:
    QStringList tags_;
    QStringList texts_;
};

class FakeListBox : public support::ListBoxControl {
public:
    void Clear() override {
        faults.check("Clear");
        items.clear();
        selected.clear();
        ++clears;
    }
    void AddItem(const QString& t) override {
        faults.check("AddItem");
        items.push_back(t);
        selected.push_back(false);
    }
    void Refresh() override {
        faults.check("Refresh");
        ++refreshes;
    }
    std::int16_t ListCount() const override {
        faults.check("ListCount");
        return static_cast<std::int16_t>(items.size());
    }
    QString List(std::int16_t i) const override {
        faults.check("List");
        return items.at(i);
    }
    bool Selected(std::int16_t i) const override {
        faults.check("Selected");
        return selected.at(i);
    }
    std::int16_t SelCount() const override {
        faults.check("SelCount");
        return static_cast<std::int16_t>(std::count(selected.begin(), selected.end(), true));
    }
    // No fault of the plan reaches it: it is no read of the procedure's.
    std::optional<QString> nextSelectedAfter(std::int16_t index) const noexcept override {
        for (qsizetype i = index + 1; i >= 0 && i < items.size(); ++i)
            if (selected[static_cast<std::size_t>(i)]) return items[i];
        return std::nullopt;
    }
    void select(int i, bool on = true) { selected.at(i) = on; }

    QStringList items;
    std::vector<bool> selected;
    int clears = 0;
    int refreshes = 0;
    FaultPlan faults;
};

}  // namespace testing_support
