// The per-user folders the update history, the window's traces and the
// service-mode setting live under, decided in one place so that a user whose
// environment is unusual (a relative XDG_* value, a service started without
// HOME) finds all three where the same rules put them. POSIX only: the
// Windows builds take their folders from the system's own variables.
#pragma once

#include <string>

namespace zorvik::engine {

enum class UserFolder {
  data,    // $XDG_DATA_HOME, else ~/.local/share
  config,  // $XDG_CONFIG_HOME, else ~/.config
  state,   // $XDG_STATE_HOME, else ~/.local/state
};

// The XDG variable when it holds an absolute path (the XDG rules ignore a
// relative one, and an empty one is the same as none); else the folder under
// the home directory, which is $HOME, or this user's entry in the password
// database when HOME is unset or empty. Empty when no home is known either.
std::string userFolder(UserFolder kind);

}  // namespace zorvik::engine
