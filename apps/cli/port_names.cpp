/*
 * Derives trace file names for a set of ports and finds two port names that reach one device.
 * traceFilesFor tries last path parts, then whole paths, then numbered whole paths, and keeps the
 * first naming whose names are all distinct; sameDeviceTwice compares every pair through sameFile.
 */
#include "apps/cli/port_names.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "session/trace_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zorvik::cli {
namespace {

// Follows links on both sides and compares the files themselves. On POSIX by
// device and inode: the standard library's equivalent() refuses to compare
// two character devices (GCC 12 answers "Operation not supported").
bool sameFile(const std::string& a, const std::string& b) {
#ifdef _WIN32
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
#else
  struct stat first {};
  struct stat second {};
  // A port that cannot be found fails stat, so it never matches another.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
#endif
}

std::string lastPart(const std::string& port) { return session::portInFileName(port, session::PortNamePart::last); }

std::string wholePath(const std::string& port) { return session::portInFileName(port, session::PortNamePart::whole); }

bool unique(const std::vector<std::string>& names) {
  return std::set<std::string>(names.begin(), names.end()).size() == names.size();
}

std::vector<std::string> namesBy(const std::vector<std::string>& ports, std::string (*name)(const std::string&)) {
  std::vector<std::string> names;
  for (const auto& port : ports) names.push_back(name(port));
  return names;
}

}  // namespace

std::vector<std::string> traceFilesFor(const std::string& file, const std::vector<std::string>& ports) {
  // A single port writes to the file name unchanged.
  if (ports.size() == 1) return {file};
  std::vector<std::string> names = namesBy(ports, lastPart);
  if (!unique(names)) names = namesBy(ports, wholePath);
  if (!unique(names)) {
    // Numbers follow port order from 1, so two ports both giving x get x-1 and x-2; an empty port
    // list gives no files.
    for (std::size_t i = 0; i < names.size(); ++i) names[i] += "-" + std::to_string(i + 1);
  }
  std::vector<std::string> files;
  for (const auto& name : names) files.push_back(file + "." + name);
  return files;
}

// Pairs are tried with i before j, so the answer is the lowest i with any later match, then its
// lowest j.
std::optional<std::pair<std::size_t, std::size_t>> sameDeviceTwice(const std::vector<std::string>& ports) {
  for (std::size_t i = 0; i < ports.size(); ++i) {
    for (std::size_t j = i + 1; j < ports.size(); ++j) {
      if (sameFile(ports[i], ports[j])) return std::make_pair(i, j);
    }
  }
  return std::nullopt;
}

}  // namespace zorvik::cli
