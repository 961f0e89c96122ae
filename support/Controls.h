// What the procedures behind the window read and change of its controls, as interfaces: the
// window implements them with real widgets, tests with plain objects (and may make any read fail,
// to exercise the recovery routines). Every operation may throw dbaccess::Error, except a look
// ahead that says it never fails.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace support {

// A control array of text boxes (txtfields): each member has a tag and a text.
class TextBoxArray {
public:
    virtual ~TextBoxArray() = default;
    virtual std::int16_t Count() const = 0;
    virtual QString Tag(std::int16_t index) const = 0;
    virtual QString Text(std::int16_t index) const = 0;
};

// A list box with multiple selection (List1).
class ListBoxControl {
public:
    virtual ~ListBoxControl() = default;
    virtual void Clear() = 0;
    virtual void AddItem(const QString& text) = 0;
    virtual void Refresh() = 0;
    virtual std::int16_t ListCount() const = 0;
    virtual QString List(std::int16_t index) const = 0;
    virtual bool Selected(std::int16_t index) const = 0;
    virtual std::int16_t SelCount() const = 0;
    // The text of the first selected entry after `index`, for a look ahead that changes nothing
    // (the transfer hints its next table to the source): no read of the procedure's, so it never
    // fails and is never counted as one. Nothing when there is none or the list cannot tell.
    virtual std::optional<QString> nextSelectedAfter(std::int16_t index) const noexcept {
        (void)index;
        return std::nullopt;
    }
};

}  // namespace support
