/*
 * Builds one line from a Counters value by appending its parts in a fixed order: passed, failed
 * and total always, and the already-current, unplugged, stopped, busy-elsewhere and
 * left-in-bootloader counts only when they are not zero; stationStoppedLine puts "Station stopped:
 * " in front of that same line.
 */
#include "station/counters_line.h"

#include "engine/logger_state_texts.h"

namespace zorvik::station {

std::string countersLine(const Counters& c) {
  std::string line = "passed " + std::to_string(c.passed);
  if (c.alreadyCurrent != 0) line += " (already current " + std::to_string(c.alreadyCurrent) + ")";
  line += ", failed " + std::to_string(c.failed);
  if (c.unplugged != 0) line += ", unplugged " + std::to_string(c.unplugged);
  if (c.stopped != 0) line += ", stopped " + std::to_string(c.stopped);
  line += ", total " + std::to_string(c.total());
  if (c.busyElsewhere != 0) line += " (skipped, busy elsewhere: " + std::to_string(c.busyElsewhere) + ")";
  if (c.leftInBootloader != 0) {
    // The wording comes from engine::kLeftInBootloader, so this count reads the same as the
    // engine's logger-state texts.
    line += "; " + std::string(engine::kLeftInBootloader) + " " + std::to_string(c.leftInBootloader);
  }
  return line;
}

std::string stationStoppedLine(const Counters& counters) { return "Station stopped: " + countersLine(counters); }

}  // namespace zorvik::station
