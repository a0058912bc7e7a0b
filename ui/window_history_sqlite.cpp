/*
 * SQLite WindowHistory: its Impl pairs the local recorders with a central history started for the
 * same file path, when a server is set. table prefers the server's rows and otherwise lists the
 * local file's rows.
 */
#include "history/history_listing.h"
#include "history/history_recorder.h"
#include "history/history_support.h"
#include "ui/window_central.h"
#include "ui/window_history.h"

namespace zorvik::ui {

struct WindowHistory::Impl {
  Impl(const std::string& path, const std::string& frontEnd, const std::string& operatorName)
      : recorders(path, frontEnd, operatorName), central(WindowCentral::start(filePath(path))) {}

  // Resolves an empty path to the default; when no default place exists, the empty result makes
  // WindowCentral::start return null, so nothing is forwarded.
  static std::string filePath(const std::string& path) {
    try {
      return path.empty() ? history::defaultHistoryPath() : path;
    } catch (const history::HistoryError&) {
      return {};  // no place for a history: nothing to send either
    }
  }

  history::HistoryRecorders recorders;
  std::unique_ptr<WindowCentral> central;  // null: no server set
};

WindowHistory::WindowHistory(const std::string& path, const std::string& frontEnd, const std::string& operatorName)
    : impl_(std::make_unique<Impl>(path, frontEnd, operatorName)) {}

WindowHistory::~WindowHistory() = default;

// Each call makes a fresh recorder for one update session.
std::shared_ptr<session::UpdateRecorder> WindowHistory::recorder() const { return impl_->recorders.make(); }

std::string WindowHistory::centralStatus() const { return impl_->central ? impl_->central->statusLine() : ""; }

HistoryTable WindowHistory::table() const {
  if (impl_->central) return impl_->central->table();
  HistoryTable table;
  table.headings = history::tableHeadings();
  try {
    for (const history::UpdateRow& row : impl_->recorders.rows()) table.rows.push_back(history::tableCells(row));
  } catch (const history::HistoryError& e) {
    // Rows read before the error stay in the table beside the problem.
    table.problem = std::string("The update history cannot be read (") + e.what() + ").";
  }
  return table;
}

}  // namespace zorvik::ui
