// Controls of a dialog template placed when the dialog is made.
#ifndef VXUI_DIALOG_LAYOUT_H
#define VXUI_DIALOG_LAYOUT_H

#include <cstdint>

namespace VXUI
{

// The place of a control that the dialog's columns give it when the dialog is made (its X and Y):
// down columns from (4, 4), each control its height and 4 below the last (a combo box one line of
// 12), a column stopping 4 short of the template's height or of 200, the next one 6 right of the
// widest control of the last. A control with a text there takes the text's measured width and the
// room its kind draws around it; the dialog widens to hold its columns.
constexpr int Unplaced = INT32_MIN;

} // namespace VXUI

#endif
