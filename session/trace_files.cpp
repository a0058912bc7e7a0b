/*
 * Places, names and opens the trace file of one update. defaultTraceDirectory picks the per-user
 * folder. traceFileName builds the name from the start time in UTC and the port name, which
 * portInFileName cuts down to plain characters. openTraceFile creates the folder, finds a free
 * name and opens the file, returning the path, the trace or the problem in words instead of
 * throwing.
 */
#include "session/trace_files.h"

#include <cstdlib>
#include <exception>
#include <system_error>

#include "engine/user_folders.h"
#include "link/file_trace.h"
#include "text/utc_time.h"
#include "text/utf8_path.h"

namespace zorvik::session {
namespace {

#ifdef _WIN32
// The wide environment: the narrow one is in the ANSI code page, which
// cannot hold every user's folder name.
std::filesystem::path fromVariable(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  // An unset or empty variable gives an empty path, which openTraceFile reports as no folder for
  // traces.
  return value != nullptr && *value != L'\0' ? std::filesystem::path(value) : std::filesystem::path();
}
#endif

bool plainCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

}  // namespace

std::filesystem::path defaultTraceDirectory() {
#ifdef _WIN32
  const std::filesystem::path base = fromVariable(L"LOCALAPPDATA");
  return base.empty() ? base : base / "zorvik-updater" / "traces";
#else
  const std::filesystem::path state = engine::userFolder(engine::UserFolder::state);
  return state.empty() ? state : state / "zorvik-updater" / "traces";
#endif
}

std::string portInFileName(const std::string& port, PortNamePart part) {
  std::string name;
  if (part == PortNamePart::last) {
    const std::size_t slash = port.find_last_of("/\\");
    // "/dev/ttyUSB0" gives "ttyUSB0"; a name ending in a separator gives an empty string, which
    // becomes "port" below.
    name = slash == std::string::npos ? port : port.substr(slash + 1);
  } else {
    name = port;
    for (char& c : name) {
      // For example, "\\.\COM5" becomes "--.-COM5", and the cut below leaves "COM5".
      if (c == '/' || c == '\\' || c == ':') c = '-';
    }
    // The leading separators, and the dots of "\\.\COM5", say nothing.
    const std::size_t start = name.find_first_not_of("-.");
    name = start == std::string::npos ? std::string() : name.substr(start);
  }
  for (char& c : name) {
    if (!plainCharacter(c)) c = '_';
  }
  // plainCharacter lets "." and ".." through, but as file names they would mean the folder itself
  // or its parent.
  if (name.empty() || name == "." || name == "..") name = "port";
  return name;
}

std::string traceFileName(const std::string& port, std::chrono::system_clock::time_point when) {
  const std::string name = portInFileName(port);
  // "2026-12-10T16:50:12.345Z" -> "20261210-165012": the UTC stamp every
  // record of ours uses, in a form a file name can carry.
  const std::string utc = text::utcTimestamp(when);
  // Takes fixed positions of the stamp: year 0-3, month 5-6, day 8-9, hours 11-12, minutes 14-15,
  // seconds 17-18. The milliseconds are dropped, so two updates in one second get the same name.
  const std::string stamp = utc.substr(0, 4) + utc.substr(5, 2) + utc.substr(8, 2) + "-" + utc.substr(11, 2) +
                            utc.substr(14, 2) + utc.substr(17, 2);
  return std::string("trace-") + stamp + "-" + name + ".txt";
}

OpenedTrace openTraceFile(const std::filesystem::path& directory, const std::string& port,
                          std::chrono::system_clock::time_point when) {
  OpenedTrace opened;
  if (directory.empty()) {
    opened.problem = "no folder for traces (no home directory is known)";
    return opened;
  }
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    opened.problem = "cannot create the folder " + text::utf8FromPath(directory) + ": " + error.message();
    return opened;
  }
  const std::filesystem::path first = directory / traceFileName(port, when);
  opened.path = first;
  // When "trace-20261210-165012-ttyUSB0.txt" is taken, the next tries are
  // "trace-20261210-165012-ttyUSB0-2.txt", then "-3". Each is built from the first name, so the
  // suffixes never pile up. If exists fails, it returns false and the last name tried is used.
  for (int n = 2; std::filesystem::exists(opened.path, error); ++n) {
    opened.path = directory / (first.stem().string() + "-" + std::to_string(n) + first.extension().string());
  }
  try {
    // Any exception from opening becomes the problem in words; trace stays null while path keeps
    // the name that was tried.
    opened.trace = std::make_shared<link::FileTrace>(text::utf8FromPath(opened.path));
  } catch (const std::exception& e) {
    opened.problem = e.what();
  }
  return opened;
}

}  // namespace zorvik::session
