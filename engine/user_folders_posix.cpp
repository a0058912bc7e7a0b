/*
 * Picks the per-user data, config or state folder by the XDG rules. An absolute XDG variable wins;
 * otherwise it is a fixed subfolder of the home directory, taken from HOME or, failing that, the
 * password database.
 */
#include "engine/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zorvik::engine {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// A process started without HOME (a service, say) still has a home: its
// user's entry says where.
std::string passwordHome() {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf can report no limit (-1), so the buffer starts at 16384 bytes then, and each ERANGE
  // doubles it until the entry fits.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  // found stays null when the user has no entry or the lookup fails for another reason, and that
  // gives an empty home.
  return found != nullptr && found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
}

}  // namespace

std::string userFolder(UserFolder kind) {
  const char* name = kind == UserFolder::data     ? "XDG_DATA_HOME"
                     : kind == UserFolder::config ? "XDG_CONFIG_HOME"
                                                  : "XDG_STATE_HOME";
  if (const std::string xdg = variable(name); !xdg.empty() && xdg.front() == '/') return xdg;
  std::string home = variable("HOME");
  if (home.empty()) home = passwordHome();
  if (home.empty()) return {};
  const char* below = kind == UserFolder::data     ? "/.local/share"
                      : kind == UserFolder::config ? "/.config"
                                                   : "/.local/state";
  return home + below;
}

}  // namespace zorvik::engine
