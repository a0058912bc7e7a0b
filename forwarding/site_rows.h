// The site's rows in the shape the local history lists them, so that the
// command line and the window show both in one wording.
#pragma once

#include "central/central_history.h"
#include "history/update_history.h"

namespace zorvik::forwarding {

// A row from the server. Whether an update without an end still runs
// cannot be told from here: such a row is Unknown.
history::UpdateRow updateRow(const central::RunRecord& run);

}  // namespace zorvik::forwarding
