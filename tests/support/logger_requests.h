// What a simulated logger was asked, counted by kind: the tests' measure of
// how far a run got (data lines sent, identity queries repeated).
#pragma once

#include <algorithm>
#include <cstddef>

#include "sim/simulated_logger.h"

namespace zorvik::testing {

// How many requests of one kind the logger has understood so far.
inline std::size_t requestsOf(const sim::SimulatedLogger& logger, sim::Request kind) {
  const auto requests = logger.requests();
  return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), kind));
}

}  // namespace zorvik::testing
