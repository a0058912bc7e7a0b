// Where the update history, the window's traces and the service-mode
// setting live for one user: the three follow the same rules, so a relative
// XDG_* value or a missing HOME cannot put one of them somewhere the others
// are not looked for.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "engine/service_mode_setting.h"
#include "history/history_support.h"
#include "session/trace_files.h"
#include "tests/support/scoped_variable.h"

namespace zorvik::testing {
namespace {

std::string homeInPasswordDatabase() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

TEST(UserFolders, HistoryTracesAndSettingFollowOneRule) {
  const std::string passwdHome = homeInPasswordDatabase();
  if (passwdHome.empty()) GTEST_SKIP() << "this user has no entry in the password database";
  const struct {
    const char* name;
    const char* xdg;   // the value of every XDG_* variable; null: unset
    const char* home;  // null: unset
    std::string base;  // the home the defaults are under; empty: the XDG value itself
  } cases[] = {
      {"absolute XDG folders", "/srv/u", "/home/ann", ""},
      {"relative XDG folders are ignored", "rel/u", "/home/ann", "/home/ann"},
      {"empty XDG folders", "", "/home/ann", "/home/ann"},
      {"unset XDG folders", nullptr, "/home/ann", "/home/ann"},
      {"no HOME: the password database's home", nullptr, nullptr, passwdHome},
      {"empty HOME: the password database's home", "rel", "", passwdHome},
      {"no HOME, absolute XDG folders", "/srv/u", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedVariable data("XDG_DATA_HOME", c.xdg);
    const ScopedVariable config("XDG_CONFIG_HOME", c.xdg);
    const ScopedVariable state("XDG_STATE_HOME", c.xdg);
    const ScopedVariable home("HOME", c.home);
    const bool fromXdg = c.base.empty();
    EXPECT_EQ(history::defaultHistoryPath(),
              (fromXdg ? std::string(c.xdg) : c.base + "/.local/share") + "/zorvik-updater/history.sqlite");
    EXPECT_EQ(session::defaultTraceDirectory().string(),
              (fromXdg ? std::string(c.xdg) : c.base + "/.local/state") + "/zorvik-updater/traces");
    EXPECT_EQ(engine::serviceModeSettingLocation(),
              (fromXdg ? std::string(c.xdg) : c.base + "/.config") + "/Harventa/Qorn.conf");
  }
}

}  // namespace
}  // namespace zorvik::testing
