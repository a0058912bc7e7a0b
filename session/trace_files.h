// Where a window writes the line trace a user asked for: the user names no
// file there, so each update gets a new one in a per-user folder, named by
// when it started and which port it used, and the report says where it is.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "link/line_trace.h"

namespace zorvik::session {

// zorvik-updater/traces in the user's state folder (engine::userFolder);
// %LOCALAPPDATA%\zorvik-updater\traces on Windows. Empty when neither the
// variable nor a home directory is known.
std::filesystem::path defaultTraceDirectory();

// How much of a port's name goes into a file name: its last path part
// ("ttyUSB0"), or the whole path with its separators as "-" ("dev-ttyUSB0")
// where the last parts of several ports would be the same.
enum class PortNamePart { last, whole };

// A port's name as part of a file name that is safe on every system we
// write to: anything but letters, digits, '-', '_' and '.' becomes '_', and
// a name left empty, "." or ".." becomes "port".
std::string portInFileName(const std::string& port, PortNamePart part = PortNamePart::last);

// "trace-20261210-165012-ttyUSB0.txt" (UTC), the port as portInFileName gives it.
std::string traceFileName(const std::string& port, std::chrono::system_clock::time_point when);

struct OpenedTrace {
  std::filesystem::path path;
  std::shared_ptr<link::LineTrace> trace;  // null when it could not be created
  std::string problem;                     // why not, in words
};

// Creates the folder if need be and a new trace file in it; a file of the
// same name (two updates in one second) is never overwritten: "-2", "-3", ...
// go before the extension.
OpenedTrace openTraceFile(const std::filesystem::path& directory, const std::string& port,
                          std::chrono::system_clock::time_point when);

}  // namespace zorvik::session
