// The site's central history as the command line reaches it: while updates
// or a station run, a forwarder sends the rows of the local history file to
// the server; --history-sync sends what waits and says how many went. Where
// the server is: --history-server, else ZORVIK_HISTORY_SERVER, else the
// historyServer line of the per-user settings file. Builds without libpq
// (Windows) keep the local history alone (central_access_none.cpp).
#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>

namespace zorvik::cli {

// Whether this build can send to a server at all.
bool centralHistoryBuilt();

class CentralForwarding {
 public:
  virtual ~CentralForwarding() = default;
  // "central history: 3 waiting (cannot connect)"; empty while nothing waits.
  virtual std::string statusLine() const = 0;
};

// Starts sending the rows of the history file (`historyDb` empty: the
// default place) when a server is set; null when none is. Waits for nothing:
// the server is reached on the forwarder's own thread. When it ends, a
// server that answers is given a moment to take the rows of this run; one
// that does not gets them when the program next runs.
std::shared_ptr<CentralForwarding> startForwarding(const std::string& serverOption, const std::string& historyDb);

// --history-sync: sends what waits, waiting at most `limit`. Exit status 0
// when nothing waits any more, 1 when rows still wait (the reason on `err`),
// 2 when no server is set.
int syncHistory(const std::string& serverOption, const std::string& historyDb, std::chrono::seconds limit,
                std::ostream& out, std::ostream& err);

}  // namespace zorvik::cli
