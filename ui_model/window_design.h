// How the windows look, said once for every toolkit: the sizes and places
// they were designed with (pixels at 96 dots per inch; a window scales them
// to the screen), their captions and fonts, and the one layout rule that
// depends on the mode. The Qt windows and the native Windows windows both
// build from it, so that neither can drift from the other.
#pragma once

#include <array>

namespace zorvik::ui_model {

struct Rect {
  int x, y, width, height;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// A font by its family and its size, in points or in pixels (the designs
// give some of each; the other one is 0).
struct FontDesign {
  const char* family;
  int points;
  int pixels;
};

namespace main_window {

inline constexpr int kClientWidth = 355;
inline constexpr int kPanelHeight = 161;  // every control but the status bar
inline constexpr int kStatusBarHeight = 15;
inline constexpr FontDesign kFont{"Microsoft Sans Serif", 8, 0};
inline constexpr char kMenuCaption[] = "Info v2025-04-24";

// Places inside the panel.
inline constexpr Rect kDividerLine{0, 0, kClientWidth, 8};
inline constexpr Rect kPortLabel{13, 14, 42, 13};
inline constexpr Rect kPortBox{77, 11, 263, 21};
inline constexpr Rect kProgressBar{13, 46, 327, 26};
inline constexpr Rect kUpdateButton{40, 86, 113, 32};
inline constexpr Rect kCloseButton{200, 86, 111, 32};  // "Cancel" lies exactly over it
inline constexpr Rect kFileButton{101, 86, 52, 32};
inline constexpr Rect kReadInfoOnlyBox{26, 134, 116, 14};
inline constexpr Rect kTraceBox{200, 134, 111, 14};  // under "Close", beside "Read info only"
// The widest the port label may grow: a wider substitute for the designed
// font gets the room up to the port box, so that the caption is never cut.
inline constexpr int kPortLabelRoom = kPortBox.x - kPortLabel.x - 2;

inline constexpr char kPortLabelCaption[] = "Comport:";
inline constexpr char kUpdateCaption[] = "Update";
inline constexpr char kCancelCaption[] = "Cancel";
inline constexpr char kCloseCaption[] = "Close";
inline constexpr char kFileCaption[] = "File";
inline constexpr char kReadInfoOnlyCaption[] = "Read info only";
inline constexpr char kTraceCaption[] = "Write trace";
// The progress bar's name for screen readers.
inline constexpr char kProgressName[] = "Progress";

// The "Info" menu's entries; a separator stands before "Exit".
inline constexpr char kFirmwareEntry[] = "Firmware";
inline constexpr char kFileVersionEntry[] = "File version";
inline constexpr char kHistoryEntry[] = "History";
inline constexpr char kCheckPortEntry[] = "Check port";
inline constexpr char kStationEntry[] = "Station";
inline constexpr char kAboutEntry[] = "About";
inline constexpr char kExitEntry[] = "Exit";

// "Update" and "File" as the mode lays them out: without "File", "Update" is
// as wide as "Close"; with it, both are half that, side by side with 8
// pixels between them.
struct ButtonRow {
  Rect update;
  Rect file;
};
constexpr ButtonRow buttonRow(bool fileMode) {
  ButtonRow row{kUpdateButton, kFileButton};
  row.update.width = fileMode ? kCloseButton.width / 2 : kCloseButton.width;
  if (fileMode) {
    row.file.width = kCloseButton.width / 2;
    row.file.x = row.update.x + row.update.width + 8;
  }
  return row;
}

}  // namespace main_window

// The window with a run's result and its "OK".
namespace message_window {
inline constexpr char kCaption[] = "Information";
inline constexpr int kClientWidth = 435;
inline constexpr int kClientHeight = 101;  // the least it has; a long text makes it taller
inline constexpr int kPanelHeight = 45;    // along the bottom, with "OK"
inline constexpr int kButtonWidth = 93;
inline constexpr int kMargin = 3;
inline constexpr int kTextMargin = 10;  // around the icon and the text
inline constexpr int kInset = 10;       // from the main window's sides and bottom
inline constexpr FontDesign kFont{"Tahoma", 8, 0};
}  // namespace message_window

// The service staff's report of every run, docked under the main window.
namespace report_window {
inline constexpr char kCaption[] = "Report";
inline constexpr int kClientWidth = 454;
inline constexpr int kClientHeight = 141;
inline constexpr FontDesign kFont{"MS Sans Serif", 0, 10};
}  // namespace report_window

// The list of the firmware images ("Info" -> "Firmware").
namespace overview {
inline constexpr char kCaption[] = "Overview";
inline constexpr int kClientWidth = 318;
inline constexpr int kClientHeight = 209;
inline constexpr int kPanelHeight = 37;          // along the bottom, with "OK"
inline constexpr Rect kOkButton{13, 7, 98, 24};  // inside that panel
inline constexpr int kColumnPadding = 5;         // added to each column's width
inline constexpr int kWidthPadding = 30;         // the sum of the columns and this make the width
inline constexpr FontDesign kFont{"MS Sans Serif", 0, 10};
inline constexpr std::array<const char*, 6> kColumns{"Firmware", "Version", "Platform", "Print", "Date", "BL"};
}  // namespace overview

}  // namespace zorvik::ui_model
