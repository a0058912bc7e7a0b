// Sends the rows of the local history file to the site's central history:
// the file is the outbox, written first as always, and a thread of the
// forwarder's own hands on what the server does not have yet, oldest first,
// and marks it sent. A server that is down, refuses or hangs holds up only
// that thread: rows wait in the file, the thread tries again after growing
// pauses, and what is left goes when the program next runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "central/central_history.h"
#include "history/sqlite_history.h"

namespace zorvik::forwarding {

// A row of the local file as the server keeps it.
central::RunRecord runRecord(const history::OutboxRow& row);

struct ForwarderStatus {
  std::size_t waiting = 0;  // rows the server does not have yet, as last counted
  std::size_t sent = 0;     // rows sent since the forwarder started
  std::string problem;      // the last attempt's error line; empty when it went through
  // The cause of that error, for the short status lines.
  central::Cause cause = central::Cause::CannotConnect;
  bool caughtUp = false;  // an attempt went through and found nothing left to send
};

// "central history: 3 waiting (cannot connect)"; empty when nothing waits.
std::string statusLine(const ForwarderStatus& status);

class Forwarder {
 public:
  struct Pauses {
    std::chrono::milliseconds first{500};      // after the first failed attempt
    std::chrono::milliseconds longest{60000};  // the pause doubles up to this
    std::chrono::milliseconds idle{1000};      // between looks at the file while all is sent
  };

  // Starts the thread; opens nothing here, so that it never holds up its
  // caller. `historyPath`: the local file; `server`: as CentralHistory takes it.
  Forwarder(std::string historyPath, std::string server, Pauses pauses);
  Forwarder(std::string historyPath, std::string server) : Forwarder(std::move(historyPath), std::move(server), {}) {}
  // Stops the thread. One that waits on the server at that moment (one that
  // hangs) is left to end with the process instead of holding up its exit.
  ~Forwarder();
  Forwarder(const Forwarder&) = delete;
  Forwarder& operator=(const Forwarder&) = delete;

  ForwarderStatus status() const;
  // Tries at once, not after the pause under way; waits up to `limit` until
  // every row went, or an attempt failed for a cause that waiting does not
  // mend (login refused, no permission, newer schema). The status then.
  ForwarderStatus sync(std::chrono::milliseconds limit);
  // Waits up to `limit` until an attempt ends with a status that `reached`
  // accepts (or the status at once, when it already does); the status then.
  ForwarderStatus waitUntil(const std::function<bool(const ForwarderStatus&)>& reached,
                            std::chrono::milliseconds limit);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace zorvik::forwarding
