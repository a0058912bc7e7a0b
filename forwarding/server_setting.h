// Where the site's central history is: the command line's value, else
// ZORVIK_HISTORY_SERVER, else the historyServer line of the per-user
// settings file the window and the station read too ([General] section of
// the file engine/service_mode_setting.h names). Empty: no server, the local
// history alone, as on a PC nobody set up.
#pragma once

#include <string>

namespace zorvik::forwarding {

struct ServerSetting {
  std::string server;  // as CentralHistory takes it; empty for none
  std::string from;    // "--history-server", "ZORVIK_HISTORY_SERVER" or the settings file's path
};

ServerSetting historyServer(const std::string& commandLine);

}  // namespace zorvik::forwarding
