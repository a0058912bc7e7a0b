/*
 * Picks the site's history server from the first non-empty source (command line, then
 * ZORVIK_HISTORY_SERVER, then the settings file) and notes which one gave it.
 */
#include "forwarding/server_setting.h"

#include <cstdlib>

#include "engine/service_mode_setting.h"
#include "engine/settings_file.h"

namespace zorvik::forwarding {

ServerSetting historyServer(const std::string& commandLine) {
  if (!commandLine.empty()) return {commandLine, "--history-server"};
  if (const char* env = std::getenv("ZORVIK_HISTORY_SERVER"); env != nullptr && *env != '\0') {
    return {env, "ZORVIK_HISTORY_SERVER"};
  }
  const std::string path = engine::serviceModeSettingLocation();
  // No settings file location, or no historyServer value in it, gives an empty setting: the local
  // history alone.
  if (path.empty()) return {};
  std::string value = engine::generalSetting(path, "historyServer");
  if (value.empty()) return {};
  return {value, path};
}

}  // namespace zorvik::forwarding
