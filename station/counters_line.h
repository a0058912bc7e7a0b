// The station's counters in one line of words, for the command line's
// counters line and the line both front ends show when the station stops:
// the same counts, in the same order, wherever an operator reads them.
#pragma once

#include <string>

#include "station/production_station.h"

namespace zorvik::station {

// "passed 3 (already current 1), failed 1, unplugged 1, total 5 (skipped,
// busy elsewhere: 2); left in bootloader 1": the passed, failed and total
// always; the results that are no verdict on a logger only once they occur.
// The busy ports stand beside the total they are not part of.
std::string countersLine(const Counters& counters);

// "Station stopped: " and the counters line.
std::string stationStoppedLine(const Counters& counters);

}  // namespace zorvik::station
