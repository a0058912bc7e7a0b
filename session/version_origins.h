// Where the two version marks a user meets come from, for "About" in both
// windows and the command line's --version: the program's version is its
// release (the one its packages carry); the menu's "Info v2025-04-24" is the
// date of the firmware it brings, its newest built-in image.
#pragma once

#include <string>

namespace zorvik::session {

// "Info v2025-04-24": the date of the newest built-in image, year first.
std::string firmwareMark();

// Two lines, without a final line end: what `programVersion` is, and what
// firmwareMark() names.
std::string versionOrigins(const std::string& programVersion);

}  // namespace zorvik::session
