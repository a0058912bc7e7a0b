// Private to its library.
// The update history as the windows keep and show it: one store opened per
// window, a recorder for each of its update sessions, and the rows as a
// table for the "History" list. Platform file: Linux keeps the history in
// SQLite (history/); a build without it keeps none and says so.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session/update_recorder.h"

namespace zorvik::ui {

// The rows newest first, as cells under their headings; or why none can be shown.
struct HistoryTable {
  std::vector<std::string> headings;
  std::vector<std::vector<std::string>> rows;
  std::string problem;  // empty when the rows could be read
  std::string source;   // which history: empty for this PC's own file, else the site's server
};

class WindowHistory {
 public:
  // `path` empty: the default place. Never fails: a history that cannot be
  // opened gives recorders that say so once per update, and the update goes on.
  // `operatorName` empty: the login name is recorded.
  WindowHistory(const std::string& path, const std::string& frontEnd, const std::string& operatorName = {});
  ~WindowHistory();
  WindowHistory(const WindowHistory&) = delete;
  WindowHistory& operator=(const WindowHistory&) = delete;

  // For one update session; null where no history is kept.
  std::shared_ptr<session::UpdateRecorder> recorder() const;
  // The site's central history when a server is set (its rows, and which
  // server), else this PC's file.
  HistoryTable table() const;
  // "central history: 3 waiting (cannot connect)" while the server is
  // behind; empty while it is not, or when no server is set.
  std::string centralStatus() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvik::ui
