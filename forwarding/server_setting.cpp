#include "forwarding/server_setting.h"

#include <cstdlib>
#include <fstream>

#include "engine/service_mode_setting.h"

namespace zorvik::forwarding {
namespace {

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The value of `key` in the [General] section of a Qt-style settings file.
// A value Qt wrote with a '=' or a ';' in it stands in quotes.
std::string generalValue(const std::string& path, const std::string& key) {
  std::ifstream file(path);
  std::string line;
  bool general = false;
  while (std::getline(file, line)) {
    line = trimmed(line);
    if (!line.empty() && line.front() == '[') {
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

}  // namespace

ServerSetting historyServer(const std::string& commandLine) {
  if (!commandLine.empty()) return {commandLine, "--history-server"};
  if (const char* env = std::getenv("ZORVIK_HISTORY_SERVER"); env != nullptr && *env != '\0') {
    return {env, "ZORVIK_HISTORY_SERVER"};
  }
  const std::string path = engine::serviceModeSettingLocation();
  if (path.empty()) return {};
  std::string value = generalValue(path, "historyServer");
  if (value.empty()) return {};
  return {value, path};
}

}  // namespace zorvik::forwarding
