// The site's central history as the command line reaches it: while updates
// or a station run, a forwarder sends the rows of the local history file to
// the server; --history-sync sends what waits and says how many went. Where
// the server is: --history-server, else ZORVIK_HISTORY_SERVER, else the
// historyServer line of the per-user settings file. Builds without libpq
// (Windows) keep the local history alone (central_access_none.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "apps/cli/history_access.h"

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
// server that has not failed is given a moment (two seconds at most) to
// take the rows of this run; one that is down or refusing gets them when
// the program next runs.
std::shared_ptr<CentralForwarding> startForwarding(const std::string& serverOption, const std::string& historyDb);

// --history-sync: sends what waits, waiting at most `limit`. Exit status 0
// when nothing waits any more, 1 when rows still wait (the reason on `err`),
// 2 when no server is set.
int syncHistory(const std::string& serverOption, const std::string& historyDb, std::chrono::seconds limit,
                std::ostream& out, std::ostream& err);

// --history-import: sends the rows of a file written by --history-export on
// a PC without a server, with the forwarder's upsert (a row imported twice
// stays one; a later revision of it updates it). A line that is not such a
// row refuses the whole file before anything is sent. Exit status 0, 1 when
// the file is refused or the server cannot take it, 2 when no server is set
// or this build has none.
int importHistory(const std::string& serverOption, const std::string& file, std::ostream& out, std::ostream& err);

// Whether a server is set (in any of its places): --history then lists the
// whole site's history from it.
bool centralHistorySet(const std::string& serverOption);

// What the command line asks the whole site.
struct SiteQuestion {
  enum class Kind { List, Fleet, Recall } kind = Kind::List;
  HistoryFormat format = HistoryFormat::Table;
  std::string csvFile;                  // with Csv; "-" standard output
  std::optional<std::uint32_t> serial;  // List: one logger's updates only
  std::string since;                    // List: started at or after (ISO 8601 date or time); empty all
  std::string station;                  // List: one station's (host name) only; empty all
  std::uint16_t versionHigh = 0;        // Recall: the image
  std::uint16_t versionLow = 0;
};

// --history, --fleet and --recall against the server. Exit status 0, or 1
// when the server cannot be asked (the reason in one line on `err`) or the
// answer cannot be written.
int askSite(const std::string& serverOption, const SiteQuestion& question, std::ostream& out, std::ostream& err);

}  // namespace zorvik::cli
