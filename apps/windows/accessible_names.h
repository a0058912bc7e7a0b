// Names that screen readers read for the controls. Buttons and the check box
// are named by their captions and the port box by the label "Comport:"
// placed right before it; the controls that show no caption of their own get
// a name here.
#pragma once

#include "apps/windows/win_util.h"

namespace zorvik::win {

// For controls whose window text is not shown (progress bar, list view): the
// name becomes their window text, which every screen reader falls back on,
// and the system's accessibility annotation where there is one.
void nameForScreenReaders(HWND control, const wchar_t* name);

// For text boxes, whose window text is their content: the annotation only.
void annotateName(HWND control, const wchar_t* name);

// A window that tells the user something they must acknowledge: read as an
// alert named by its kind ("Information", "Warning") with its text as the
// description, and announced as an alert once it is on the screen.
void presentAsAlert(HWND window, const wchar_t* kind, const wchar_t* text);

// A part of a window whose summary changes: its name and description, set
// quietly (announceChange speaks them).
void describe(HWND control, const wchar_t* name, const wchar_t* description);

// A part of a window whose summary changes while the user works elsewhere
// (a station tile getting its result): the new name and description are
// spoken politely, without interrupting what is being read.
void announceChange(HWND control, const wchar_t* name, const wchar_t* description);

}  // namespace zorvik::win
