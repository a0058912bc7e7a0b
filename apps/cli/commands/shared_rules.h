// Refusals several modes share, each with its one text. A mode applies the
// ones that concern it, in this order, before its own.
#pragma once

#include "apps/cli/commands/arguments.h"

namespace zorvik::cli {

// --history-server in a build that has no central history.
void refuseUnbuiltServer(const Arguments& arguments);

// --timeout anywhere but --history-sync.
void refuseTimeout(const Arguments& arguments);

// --csv and --serial anywhere but the history's listing.
void refuseListingSwitches(const Arguments& arguments);

}  // namespace zorvik::cli
