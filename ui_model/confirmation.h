// The confirmation box every window asks with: caption "Confirm", the
// question icon, the buttons "Yes" and "No" (only "Yes" confirms; Escape and
// the close box say no), the text shown as it is written (never read as
// markup, nor "&" as a mnemonic: a port or file name may hold either), and
// which answer Return gives.
#pragma once

#include <string>
#include <vector>

#include "session/update_session.h"

namespace zorvik::ui_model {

enum class Answer { Yes, No };

inline constexpr char kConfirmCaption[] = "Confirm";
inline constexpr char kYesButton[] = "Yes";
inline constexpr char kNoButton[] = "No";

struct ConfirmationBox {
  std::vector<std::string> lines;  // the question's one or two lines
  std::string detail;              // what the answer is about, under them; may be empty
  Answer defaultAnswer;            // the answer of Return
};

// The main window's questions: Return says "Yes", as the system's own
// confirmation box does.
ConfirmationBox mainWindowConfirmation(const session::Question& question);
// The station's: starting it erases every logger plugged in, and stopping it
// leaves loggers in their bootloader; Return says "No", so that neither
// happens by a key pressed for something else.
ConfirmationBox stationConfirmation(const session::Question& question);

// The lines joined by `lineBreak`, then the detail after a blank line: the
// whole text for a box with one text area.
std::string boxText(const ConfirmationBox& box, const std::string& lineBreak);
// The lines alone, joined by `lineBreak`.
std::string questionLines(const ConfirmationBox& box, const std::string& lineBreak);

}  // namespace zorvik::ui_model
