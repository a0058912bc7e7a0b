#include "apps/cli/trace_target.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "history/history_support.h"
#include "history/update_history.h"
#include "link/file_trace.h"
#include "link/serial_port.h"
#include "text/utf8_path.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zorvik::cli {
namespace {

namespace fs = std::filesystem;

// One file under two names: by device and inode where both exist (links
// followed), else by the absolute path with "." and ".." resolved, which is
// how a file that is not there yet (a history made by the first update) is
// told apart.
bool sameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
#ifndef _WIN32
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
#endif
  const fs::path pathA = text::pathFromUtf8(a);
  const fs::path pathB = text::pathFromUtf8(b);
#ifdef _WIN32
  if (fs::exists(pathA, error) && fs::exists(pathB, error)) return fs::equivalent(pathA, pathB, error) && !error;
#endif
  const fs::path left = fs::weakly_canonical(fs::absolute(pathA, error), error);
  const fs::path right = fs::weakly_canonical(fs::absolute(pathB, error), error);
  return !error && left == right;
}

#ifdef _WIN32
// COM5, NUL, LPT1.txt: Windows opens the device whatever folder is named.
bool windowsDeviceName(const std::string& file) {
  std::string stem = text::utf8FromPath(text::pathFromUtf8(file).filename());
  stem = stem.substr(0, stem.find('.'));
  std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
  static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(std::begin(kNames), std::end(kNames), stem) != std::end(kNames)) return true;
  return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
         std::isdigit(static_cast<unsigned char>(stem[3])) != 0;
}
#endif

// What kind of thing the path names where it is not a plain file; empty for
// a plain file or nothing at all.
std::string notAPlainFile(const std::string& file) {
#ifdef _WIN32
  if (file.rfind("\\\\.\\", 0) == 0 || windowsDeviceName(file)) return "is a device";
#endif
  std::error_code error;
  const fs::file_status status = fs::status(text::pathFromUtf8(file), error);
  if (error || !fs::exists(status)) return {};
  switch (status.type()) {
    case fs::file_type::regular:
      return {};
    case fs::file_type::directory:
      return "is a folder";
    case fs::file_type::character:
    case fs::file_type::block:
      return "is a device";
    default:
      return "is not a plain file (a pipe or a socket)";
  }
}

// An empty file holds nothing to lose; any other file must begin as our
// traces do.
bool emptyOrTrace(const std::string& file) {
  std::ifstream in(text::pathFromUtf8(file), std::ios::binary);
  if (!in) return false;
  std::string first;
  if (!std::getline(in, first)) return in.eof() && first.empty();
  return first == link::kTraceHeader;
}

}  // namespace

std::string historyFileOf(const std::string& named) {
  if (!named.empty()) return named;
  try {
    return history::defaultHistoryPath();
  } catch (const history::HistoryError&) {
    return {};
  }
}

std::string traceTargetProblem(const std::string& file, const TraceNeighbours& neighbours) {
  if (file.empty()) return "is no file name";
  for (const std::string& port : neighbours.ports) {
    if (sameFile(file, port) || sameFile(file, link::devicePath(port))) {
      return "is the port " + port + " itself: the trace would be written to the logger";
    }
  }
  if (sameFile(file, neighbours.history)) return "is the update history: a trace would destroy it";
  if (sameFile(file, neighbours.image)) return "is the image file to be sent: a trace would destroy it";
  const std::string kind = notAPlainFile(file);
  if (!kind.empty()) return kind + ": a trace is written to a new file";
  std::error_code error;
  if (fs::exists(text::pathFromUtf8(file), error) && !emptyOrTrace(file)) {
    return "exists and is not a trace of this program: a trace never replaces another file (name a new one, or "
           "remove it first)";
  }
  return {};
}

}  // namespace zorvik::cli
