// Where a window puts the trace of an update: a new file per update, named so
// that a person finds the right one, never over an earlier one, and a clear
// reason when it cannot be had.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <pwd.h>
#include <unistd.h>

#include "link/file_trace.h"
#include "session/trace_files.h"
#include "tests/support/scoped_variable.h"

namespace zorvik::testing {
namespace {

namespace fs = std::filesystem;

// 2026-12-10 16:50:12 UTC.
const auto kWhen = std::chrono::system_clock::from_time_t(1796921412);

// The process id and the test name keep the folders of parallel runs apart. Anything left from an
// earlier run is removed before the test uses the folder.
fs::path scratchDir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("zorvik-trace-files-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  return dir;
}

// Returns an empty text when the file cannot be read or is empty.
std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Only the last part of the port's path goes into the name. The Windows device prefix is dropped,
// characters unfit for a file name become underscores, and a name of nothing or ".." becomes
// "port".
TEST(TraceFiles, NameTellsWhenAndWhichPort) {
  const std::pair<const char*, const char*> cases[] = {
      {"/dev/ttyUSB0", "trace-20261210-165012-ttyUSB0.txt"},
      {"/dev/serial/by-id/usb-Maker_Adapter_A1B2-if00-port0",
       "trace-20261210-165012-usb-Maker_Adapter_A1B2-if00-port0.txt"},
      {"COM3", "trace-20261210-165012-COM3.txt"},
      {"\\\\.\\COM12", "trace-20261210-165012-COM12.txt"},
      {"/tmp/odd name:*?", "trace-20261210-165012-odd_name___.txt"},
      {"/dev/", "trace-20261210-165012-port.txt"},
      {"..", "trace-20261210-165012-port.txt"},
  };
  for (const auto& [port, name] : cases) EXPECT_EQ(session::traceFileName(port, kWhen), name) << port;
}

TEST(TraceFiles, EachUpdateGetsANewFileInAFolderMadeForIt) {
  // Two levels below the scratch folder, so opening must create every missing parent folder.
  const fs::path dir = scratchDir("new") / "deeper" / "traces";
  const session::OpenedTrace first = session::openTraceFile(dir, "/dev/ttyUSB0", kWhen);
  ASSERT_TRUE(first.trace) << first.problem;
  first.trace->note("first update");
  // Same folder, port and time: the name collides, so the second file gets "-2" and the third "-3"
  // instead of replacing the first.
  const session::OpenedTrace second = session::openTraceFile(dir, "/dev/ttyUSB0", kWhen);
  const session::OpenedTrace third = session::openTraceFile(dir, "/dev/ttyUSB0", kWhen);
  ASSERT_TRUE(second.trace && third.trace);
  EXPECT_EQ(first.path, dir / "trace-20261210-165012-ttyUSB0.txt");
  EXPECT_EQ(second.path, dir / "trace-20261210-165012-ttyUSB0-2.txt");
  EXPECT_EQ(third.path, dir / "trace-20261210-165012-ttyUSB0-3.txt");
  // Every new file begins with the trace header, including the renamed ones.
  for (const auto& opened : {first, second, third}) EXPECT_EQ(firstLine(opened.path), link::kTraceHeader);
  std::ifstream in(first.path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("# first update"), std::string::npos) << "the first file was not written over";
  // Removes the scratch folder itself, which includes the "deeper" folder that opening created.
  fs::remove_all(dir.parent_path().parent_path());
}

// A plain file where a parent folder must go, or an empty folder path, must give no trace and a
// problem text that names the reason.
TEST(TraceFiles, AFolderThatCannotBeMadeIsAReasonNotATrace) {
  const fs::path base = scratchDir("blocked");
  fs::create_directories(base);
  std::ofstream(base / "file") << "a file where the folder should be";
  const struct {
    const char* name;
    fs::path dir;
    const char* words;
  } cases[] = {
      {"a file in the way", base / "file" / "traces", "cannot create the folder"},
      {"no folder known", fs::path(), "no folder for traces"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const session::OpenedTrace opened = session::openTraceFile(c.dir, "/dev/ttyUSB0", kWhen);
    EXPECT_FALSE(opened.trace);
    EXPECT_NE(opened.problem.find(c.words), std::string::npos) << opened.problem;
  }
  fs::remove_all(base);
}

// An absolute XDG_STATE_HOME is used as it is. A relative one, or none, falls back to HOME's
// ".local/state". With neither set, the home directory from the password database is used.
TEST(TraceFiles, DefaultFolderFollowsTheUsersStateHome) {
  const struct {
    const char* name;
    const char* stateHome;
    const char* home;
    const char* expected;
  } cases[] = {
      {"state home set", "/var/state", "/home/ann", "/var/state/zorvik-updater/traces"},
      {"a relative state home is ignored", "state", "/home/ann", "/home/ann/.local/state/zorvik-updater/traces"},
      {"no state home", nullptr, "/home/ann", "/home/ann/.local/state/zorvik-updater/traces"},
      {"neither set: the password database's home", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedVariable state("XDG_STATE_HOME", c.stateHome);
    const ScopedVariable home("HOME", c.home);
    if (c.expected == nullptr) {
      const passwd* entry = ::getpwuid(::getuid());
      // Without a password entry for this user there is nothing to compare against, so that case
      // is skipped.
      if (entry == nullptr) continue;
      EXPECT_EQ(session::defaultTraceDirectory(), fs::path(entry->pw_dir) / ".local/state/zorvik-updater/traces");
      continue;
    }
    EXPECT_EQ(session::defaultTraceDirectory(), fs::path(c.expected));
  }
}

}  // namespace
}  // namespace zorvik::testing
