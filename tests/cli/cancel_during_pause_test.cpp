// Ctrl-C while the updater waits before repeating a run that got no answer:
// the repeat must stop at its first exchange, not start the update again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sim/simulated_logger.h"
#include "tests/support/cli_runner.h"
#include "tests/support/logger_requests.h"

namespace zorvik::testing {
namespace {

TEST(CancelDuringRepeatPause, StopsTheRepeatBeforeItsFirstExchange) {
  sim::SimulatedLogger logger;
  if (!logger.start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  logger.injectFault({sim::FaultKind::NoAnswer, sim::Request::IdentityQuery, 0, 1000});
  CliSetup setup;
  setup.repeatPause = std::chrono::seconds(3);
  const auto identityQueries = [&logger] { return requestsOf(logger, sim::Request::IdentityQuery); };
  // The user presses Ctrl-C (the interrupt handler cancels this token) once
  // the first run has spent its five attempts and the updater is waiting:
  // the fifth attempt's read times out after about 0.2 s, the pause lasts 3 s.
  std::jthread user([&] {
    while (identityQueries() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    setup.interrupt.cancel();
  });
  const CliResult r = runCliHere({"--port", logger.devicePath(), "--yes", "--max-repeats", "3"}, setup);
  EXPECT_EQ(r.status, 20) << r.out;
  EXPECT_EQ(identityQueries(), 5u) << "only the first run's five attempts";
  EXPECT_NE(r.out.find("Repeat update because communication error!"), std::string::npos)
      << "the cancel came during the pause, after the first run had ended";
}

}  // namespace
}  // namespace zorvik::testing
