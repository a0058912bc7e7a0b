// "Info" -> "History": every update recorded, newest first, one row each
// (the columns of the command line's --history), narrowed to one logger by
// its serial number, and the rows shown exported as CSV; or why the history
// cannot be read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/windows/win_util.h"
#include "history/history_recorder.h"

namespace zorvik::win {

class HistoryDialog {
 public:
  HistoryDialog(const Scale& scale, const history::HistoryRecorders& history);

  // Shows the dialog modally over owner and returns when the user has
  // pressed "OK".
  void execute(HWND owner);

 private:
  static INT_PTR CALLBACK procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void create(HWND dialog);
  void command(int id, int notification);
  // Reads the rows again for the serial number in the filter box.
  void refill();
  void showRows();
  int autoSizeColumns();
  void placeOver(HWND owner);
  void exportCsv();
  void layout();

  Scale scale_;
  const history::HistoryRecorders& history_;
  Font font_;
  HWND dialog_ = nullptr;
  HWND serialBox_ = nullptr;
  HWND list_ = nullptr;
  HWND problem_ = nullptr;
  std::vector<history::UpdateRow> rows_;  // as shown, for the export
  int columnsWidth_ = 0;
};

// The serial number a filter box holds: nothing for an empty box; a text
// that is no serial number (too long, not only digits) matches no logger,
// as the command line's --serial would refuse it.
struct SerialFilter {
  bool all = true;                            // the box is empty
  std::optional<std::uint32_t> serialNumber;  // when it holds one
};
SerialFilter serialFilter(const std::string& text);

}  // namespace zorvik::win
