/*
 * Reads one [General] value from a Qt-style settings file line by line. It tracks which section
 * each line falls in and returns the first matching key's value, with spaces and quotes trimmed.
 */
#include "engine/settings_file.h"

#include <fstream>

namespace zorvik::engine {
namespace {

// Strips spaces, tabs and the CR that a CRLF file leaves; a line made only of those comes back
// empty.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string generalSetting(const std::string& path, const std::string& key) {
  std::ifstream file(path);
  std::string line;
  bool general = false;
  while (std::getline(file, line)) {
    line = trimmed(line);
    if (!line.empty() && line.front() == '[') {
      // Any other section header ends [General], so the same key under a later section is ignored.
      general = line == "[General]";
      continue;
    }
    const auto eq = line.find('=');
    if (!general || eq == std::string::npos || trimmed(line.substr(0, eq)) != key) continue;
    std::string value = trimmed(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

}  // namespace zorvik::engine
