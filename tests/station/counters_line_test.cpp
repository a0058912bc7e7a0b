// The counters as the operator reads them, on the command line and in the
// station window alike: what counts always shows, the results that are no
// verdict on a logger show once they occur, and the busy ports stand beside
// the total they are not part of.
#include <gtest/gtest.h>

#include <string>

#include "station/counters_line.h"

namespace zorvik::testing {
namespace {

TEST(CountersLine, NamesWhatOccurredInOneOrder) {
  const struct {
    const char* name;
    station::Counters counters;
    const char* line;
  } cases[] = {
      {"nothing yet", {}, "passed 0, failed 0, total 0"},
      {"passes, some already current",
       {.passed = 3, .alreadyCurrent = 2},
       "passed 3 (already current 2), failed 0, total 3"},
      {"every kind of result",
       {.passed = 2,
        .failed = 1,
        .unplugged = 1,
        .stopped = 1,
        .busyElsewhere = 2,
        .alreadyCurrent = 1,
        .leftInBootloader = 2},
       "passed 2 (already current 1), failed 1, unplugged 1, stopped 1, total 5 (skipped, busy elsewhere: 2); "
       "left in bootloader 2"},
      {"only busy ports", {.busyElsewhere = 1}, "passed 0, failed 0, total 0 (skipped, busy elsewhere: 1)"},
      {"a stop that left a logger in its bootloader",
       {.stopped = 1, .leftInBootloader = 1},
       "passed 0, failed 0, stopped 1, total 1; left in bootloader 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(station::countersLine(c.counters), c.line);
    EXPECT_EQ(station::stationStoppedLine(c.counters), std::string("Station stopped: ") + c.line);
  }
}

}  // namespace
}  // namespace zorvik::testing
