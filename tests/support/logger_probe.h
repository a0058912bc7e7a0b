// What a simulated logger received before now, proven by an exchange of our
// own: the simulator handles its input in order, so once our query is
// answered, anything written before it has been taken. A fixed wait would
// pass when a stray frame merely came late.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "link/link.h"
#include "link/serial_port.h"
#include "link/sleeper.h"
#include "sim/simulated_logger.h"

namespace zorvik::testing {

struct ReceivedBeforeProbe {
  std::vector<sim::Request> requests;
  std::uint64_t bytes = 0;
};

// Leaves its own queries out of what it reports, so it can be asked again.
class LoggerProbe {
 public:
  explicit LoggerProbe(const sim::SimulatedLogger& logger) : logger_(logger) {}

  ReceivedBeforeProbe receivedSoFar() {
    exchange();
    const std::vector<sim::Request> all = logger_.requests();
    EXPECT_GT(all.size(), ownRequests_.size()) << "the probe itself was not counted";
    if (!all.empty()) ownRequests_.push_back(all.size() - 1);
    ReceivedBeforeProbe seen;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (std::find(ownRequests_.begin(), ownRequests_.end(), i) == ownRequests_.end()) seen.requests.push_back(all[i]);
    }
    const std::uint64_t own = kProbeBytes * ownRequests_.size();
    const std::uint64_t bytes = logger_.bytesReceived();
    seen.bytes = bytes >= own ? bytes - own : 0;
    return seen;
  }

 private:
  // Every command frame is eight bytes on the line.
  static constexpr std::uint64_t kProbeBytes = 8;

  void exchange() const {
    link::NoPauses noPauses;
    link::Link probe(noPauses, link::CancelToken());
    probe.attachPort(link::openSerialPort(logger_.devicePath(), 9600));
    EXPECT_TRUE(probe.hasPort()) << "the probe could not open the logger's port";
    if (!probe.hasPort()) return;
    try {
      probe.sendCommand(true, 1);
    } catch (const link::LinkError& e) {
      ADD_FAILURE() << "the logger did not answer the probe: error " << static_cast<int>(e.error());
    }
    probe.closePort();
  }

  const sim::SimulatedLogger& logger_;
  std::vector<std::size_t> ownRequests_;
};

}  // namespace zorvik::testing
