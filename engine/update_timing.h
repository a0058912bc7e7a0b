// The update's fixed pauses: before a repeat, and after the image's last
// line.
#pragma once

#include <chrono>

namespace zorvik::engine {

// The pause before a repeat after no answer: every front end, command line,
// window and station, waits this long unless told otherwise.
inline constexpr std::chrono::milliseconds kRepeatPause{1500};

// Before the end record, and while the logger restarts into its new
// firmware. A front end's time left counts them, or it would reach "0:00"
// seconds before the update is over.
inline constexpr std::chrono::milliseconds kBeforeEndRecord{500};
inline constexpr std::chrono::milliseconds kRestartPause{2000};
inline constexpr std::chrono::milliseconds kPausesAfterLastLine = kBeforeEndRecord + kRestartPause;

}  // namespace zorvik::engine
