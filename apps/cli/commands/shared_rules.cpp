/*
 * Three refusals, each throwing a UsageError with its own text when a named switch has a non-empty
 * value where it does not belong, and returning quietly otherwise.
 */
#include "apps/cli/commands/shared_rules.h"

#include "apps/cli/central_access.h"

namespace zorvik::cli {

void refuseUnbuiltServer(const Arguments& a) {
  // The server switch is refused only when the build has no central history; with it built, any
  // value passes here.
  if (!a.value("--history-server").empty() && !centralHistoryBuilt()) {
    throw UsageError{"--history-server: this build keeps the local update history only (no central history server)"};
  }
}

void refuseTimeout(const Arguments& a) {
  if (!a.value("--timeout").empty()) throw UsageError{"--timeout belongs to --history-sync"};
}

void refuseListingSwitches(const Arguments& a) {
  if (!a.value("--csv").empty() || !a.value("--serial").empty()) {
    throw UsageError{"--csv and --serial belong to --history"};
  }
}

}  // namespace zorvik::cli
