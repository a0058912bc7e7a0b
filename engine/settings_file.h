// The per-user settings file Qt's settings keep for the program outside
// Windows (serviceModeSettingLocation names it): the updater reads a few of
// its [General] values without Qt, so the command line and the station see
// what the window's user set.
#pragma once

#include <string>

namespace zorvik::engine {

// The value of `key` in the [General] section of the Qt-style settings file
// at `path`; "" where the file, the section or the key is missing. A value
// Qt wrote with a '=' or a ';' in it stands in quotes, which go.
std::string generalSetting(const std::string& path, const std::string& key);

}  // namespace zorvik::engine
