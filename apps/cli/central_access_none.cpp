/*
 * Answers every central-history call without a server: nothing is forwarded, no server counts as
 * set, and sync, site questions and import each write their reason on `err` and return 2, the
 * status the header gives for no server.
 */
#include <ostream>

#include "apps/cli/central_access.h"

namespace zorvik::cli {

bool centralHistoryBuilt() { return false; }

// Null, as when no server is set, so callers need no other test.
std::shared_ptr<CentralForwarding> startForwarding(const std::string&, const std::string&) { return nullptr; }

int syncHistory(const std::string&, const std::string&, std::chrono::seconds, std::ostream&, std::ostream& err) {
  err << "zorvik-updater-cli: this build keeps the local update history only (no central history server)\n";
  return 2;
}

bool centralHistorySet(const std::string&) { return false; }

int askSite(const std::string&, const SiteQuestion&, std::ostream&, std::ostream& err) {
  err << "zorvik-updater-cli: this build keeps the local update history only (no central history server)\n";
  return 2;
}

int importHistory(const std::string&, const std::string&, std::ostream&, std::ostream& err) {
  err << "zorvik-updater-cli: this build keeps the local update history only (no central history server): import "
         "the file on a PC that reaches the server\n";
  return 2;
}

}  // namespace zorvik::cli
