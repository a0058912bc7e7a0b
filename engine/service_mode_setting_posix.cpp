/*
 * Outside Windows, service mode is on only when the "intern" value in the user's config-folder
 * settings file equals the access code.
 */
#include <string>

#include "engine/service_mode_setting.h"
#include "engine/settings_file.h"
#include "engine/startup_options.h"
#include "engine/user_folders.h"

namespace zorvik::engine {

std::string serviceModeSettingLocation() {
  const std::string base = userFolder(UserFolder::config);
  return base.empty() ? base : base + "/Harventa/Qorn.conf";
}

bool readServiceModeSetting() {
  const std::string path = serviceModeSettingLocation();
  if (path.empty()) return false;
  // The comparison is on text, so a value with a leading zero does not match.
  return generalSetting(path, "intern") == std::to_string(kServiceAccessCode);
}

}  // namespace zorvik::engine
