// What the main window holds: every control with its kind, container, position and size in twips
// (15 twips make one pixel), its place in the tab order and its caption or tag. Form1 builds its
// widgets from this table; the settings that only some controls have (masking, length limit,
// colours, initial selection) are applied by Form1 itself.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace app {

enum class ControlKind { Label, OptionButton, Frame, ListBox, TextBox, CommandButton, CheckBox };

struct ControlSpec {
    QString name;  // "txtfields", "FrmSql", …
    int index;     // member index in a control array, -1 for a single control
    ControlKind kind;
    QString container;             // the frame that holds it, empty for the window itself
    int left, top, width, height;  // twips, relative to the container
    int tab;                       // place in the tab order, 0 first
    QString caption;               // shown text (ampersand marks the accelerator)
    QString tag;                   // text boxes: the role the procedures look them up by
};

constexpr int kTwipsPerPixel = 15;
constexpr int kClientWidthTwips = 10215;
constexpr int kClientHeightTwips = 6045;

const std::vector<ControlSpec>& formLayout();

// "txtfields(3)" for an array member, "List1" for a single control: the key Form1::control takes.
QString controlKey(const QString& name, int index = -1);

}  // namespace app
