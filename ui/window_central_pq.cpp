/*
 * Central history over libpq: when a history server is set and the history file has a path, start
 * builds a PqCentral whose forwarder sends that file to the server. statusLine reports the
 * forwarder's state, and each table() call builds its own CentralHistory for the server and lists
 * runs from every station.
 */
#include "central/central_history.h"
#include "forwarding/forwarder.h"
#include "forwarding/server_setting.h"
#include "forwarding/site_rows.h"
#include "history/history_listing.h"
#include "ui/window_central.h"

namespace zorvik::ui {
namespace {

class PqCentral final : public WindowCentral {
 public:
  PqCentral(const std::string& historyPath, std::string server)
      : server_(std::move(server)), forwarder_(historyPath, server_) {}

  std::string statusLine() const override { return forwarding::statusLine(forwarder_.status()); }

  HistoryTable table() const override {
    HistoryTable table;
    table.headings = history::tableHeadings();
    // Station goes in at index 1 of the headings and of each row's cells, so the columns stay
    // aligned.
    table.headings.insert(table.headings.begin() + 1, "Station");
    try {
      central::CentralHistory site(server_);
      site.checkSchema();
      table.source = "central history " + site.name() + ", every station";
      for (const central::RunRecord& run : site.runs({})) {
        std::vector<std::string> cells = history::tableCells(forwarding::updateRow(run));
        cells.insert(cells.begin() + 1, run.host);
        table.rows.push_back(std::move(cells));
      }
    } catch (const central::CentralError& e) {
      table.source = "central history";
      // Rows read before the failure stay in the table beside the problem.
      table.problem = std::string("The site's central history cannot be read: ") + e.what() + ".";
    }
    return table;
  }

 private:
  std::string server_;
  forwarding::Forwarder forwarder_;
};

}  // namespace

std::unique_ptr<WindowCentral> WindowCentral::start(const std::string& historyPath) {
  const forwarding::ServerSetting setting = forwarding::historyServer({});
  if (setting.server.empty() || historyPath.empty()) return nullptr;
  return std::make_unique<PqCentral>(historyPath, setting.server);
}

}  // namespace zorvik::ui
