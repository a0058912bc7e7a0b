#include <filesystem>
#include <ostream>

#include "apps/cli/central_access.h"
#include "forwarding/forwarder.h"
#include "forwarding/server_setting.h"
#include "history/history_support.h"

namespace zorvik::cli {
namespace {

// How long the end of a run waits for a server that answers to take its rows.
constexpr std::chrono::milliseconds kEndingWait{2000};

class PqForwarding final : public CentralForwarding {
 public:
  PqForwarding(const std::string& path, const std::string& server) : forwarder_(path, server) {}
  ~PqForwarding() override {
    // Only a server that took the last attempt is waited for, and briefly:
    // one that is down, refusing or hanging gets the rows next time.
    if (forwarder_.status().problem.empty()) forwarder_.sync(kEndingWait);
  }
  PqForwarding(const PqForwarding&) = delete;
  PqForwarding& operator=(const PqForwarding&) = delete;

  std::string statusLine() const override { return forwarding::statusLine(forwarder_.status()); }

 private:
  forwarding::Forwarder forwarder_;
};

std::string historyPath(const std::string& historyDb) {
  return historyDb.empty() ? history::defaultHistoryPath() : historyDb;
}

}  // namespace

bool centralHistoryBuilt() { return true; }

std::shared_ptr<CentralForwarding> startForwarding(const std::string& serverOption, const std::string& historyDb) {
  const forwarding::ServerSetting setting = forwarding::historyServer(serverOption);
  if (setting.server.empty()) return nullptr;
  try {
    return std::make_shared<PqForwarding>(historyPath(historyDb), setting.server);
  } catch (const history::HistoryError&) {
    return nullptr;  // no default place known: the recorders say so per update
  }
}

int syncHistory(const std::string& serverOption, const std::string& historyDb, std::chrono::seconds limit,
                std::ostream& out, std::ostream& err) {
  const forwarding::ServerSetting setting = forwarding::historyServer(serverOption);
  if (setting.server.empty()) {
    err << "zorvik-updater-cli: no central history server is set: give --history-server, ZORVIK_HISTORY_SERVER, "
           "or historyServer= in the settings file\n";
    return 2;
  }
  std::string path;
  try {
    path = historyPath(historyDb);
  } catch (const history::HistoryError& e) {
    err << "zorvik-updater-cli: " << e.what() << '\n';
    return 1;
  }
  std::error_code missing;
  if (!std::filesystem::exists(history::fileSystemPath(path), missing)) {
    out << "central history: 0 rows sent, 0 waiting (no update history here yet)\n";
    return 0;
  }
  forwarding::Forwarder forwarder(path, setting.server);
  const forwarding::ForwarderStatus status = forwarder.sync(limit);
  out << "central history: " << status.sent << (status.sent == 1 ? " row" : " rows") << " sent, " << status.waiting
      << " waiting\n";
  if (status.waiting == 0 && status.problem.empty()) return 0;
  err << "zorvik-updater-cli: " << (status.problem.empty() ? "the server did not take every row in time" : status.problem)
      << '\n';
  return 1;
}

}  // namespace zorvik::cli
