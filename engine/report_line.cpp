/*
 * Prefixes report text with an hour-minute-second stamp; for example, 9:05:07 gives "09-05-07 ->
 * text".
 */
#include "engine/report_line.h"

#include <cstdio>

namespace zorvik::engine {

std::string reportLine(const std::tm& t, const std::string& text) {
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%.2d-%.2d-%.2d", t.tm_hour, t.tm_min, t.tm_sec);
  return std::string(stamp) + " -> " + text;
}

std::string reportLineNow(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // Both fill the caller's struct with local time; Windows and POSIX name the call differently.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return reportLine(local, text);
}

}  // namespace zorvik::engine
