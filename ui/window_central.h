// Private to its library.
// The site's central history as the windows meet it: a forwarder that sends
// the window's history file to the server, its status for one line of the
// window, and the site's rows for the "History" list. Built with libpq
// (window_central_pq.cpp); without it, never started (window_central_none.cpp).
#pragma once

#include <memory>
#include <string>

#include "ui/window_history.h"

namespace zorvik::ui {

class WindowCentral {
 public:
  // Null when no server is set (ZORVIK_HISTORY_SERVER, historyServer= in the
  // settings file) or `historyPath` is empty. Waits for nothing.
  static std::unique_ptr<WindowCentral> start(const std::string& historyPath);
  virtual ~WindowCentral() = default;
  virtual std::string statusLine() const = 0;
  virtual HistoryTable table() const = 0;
};

}  // namespace zorvik::ui
