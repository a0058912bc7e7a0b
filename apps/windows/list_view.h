// What the dialogs with a list of rows (the firmware overview, the update
// history) do to a list view alike.
#pragma once

#include <windows.h>

namespace zorvik::win {

// Each column as wide as the wider of its heading and its widest cell, plus
// `padding` pixels; returns the sum of the widths.
int fitColumns(HWND list, int columns, int padding);

}  // namespace zorvik::win
