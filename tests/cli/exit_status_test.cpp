// The exit status a script reads for each way an update can end: the error
// codes of the runs pass through, an update that passed is 0 (a logger found
// already current did not fail), anything else is 1.
#include <gtest/gtest.h>

#include "apps/cli/update_runner.h"
#include "engine/update_error.h"

namespace zorvik::testing {
namespace {

using engine::ErrorCode;
using engine::errorValue;

struct StatusCase {
  const char* name;
  std::int32_t outcome;
  int status;
};

TEST(ExitStatus, EachOutcomeHasItsStatus) {
  const StatusCase cases[] = {
      {"success", 0, 0},
      {"already current", errorValue(ErrorCode::AlreadyCurrent), 0},
      {"port not ready", errorValue(ErrorCode::PortNotReady), 10},
      {"port failed", errorValue(ErrorCode::PortIo), 11},
      {"cancelled", errorValue(ErrorCode::Cancelled), 20},
      {"no answer", errorValue(ErrorCode::NoAnswer), 30},
      {"no update", errorValue(ErrorCode::NoUpdate), 40},
      {"logger refused", errorValue(ErrorCode::LoggerException), 41},
      {"echo differed", errorValue(ErrorCode::Programming), 44},
      {"no image", errorValue(ErrorCode::NoImage), 47},
      {"another logger", errorValue(ErrorCode::OtherLogger), 48},
      {"read-info", errorValue(ErrorCode::InfoOnly), 70},
      {"no code of a run: between two", 49, 1},
      {"no code of a run: above the last", 72, 1},
      {"no code of a run: negative", -1, 1},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cli::exitStatusFor(c.outcome), c.status);
  }
}

}  // namespace
}  // namespace zorvik::testing
