// The update history as the command line uses it: a recorder for each update
// session, and --history's listing, kept in SQLite (history/) on Linux and
// on Windows alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "session/update_recorder.h"

namespace zorvik::cli {

using RecorderFactory = std::function<std::shared_ptr<session::UpdateRecorder>()>;

struct OpenedHistory {
  RecorderFactory recorders;  // gives nothing where no history is kept
  std::string problem;        // a named history that cannot be used: why; empty otherwise
};

// One store for this command line, its rows naming `operatorName` (empty:
// the login name). A history the user named (`path`) is opened now, so that
// one that cannot be used is known before anything is sent; the default
// place (`path` empty) is opened by the first update, and one that fails
// there is said per update and the update goes on. When the last copy of
// the factory goes, writes another program kept waiting are waited for up to
// `exitWait`, saying so on `err`, and records that could still not be
// written are named there as lost (nothing tries them after that).
OpenedHistory openRecorders(const std::string& path, const std::string& frontEnd, const std::string& operatorName,
                            std::chrono::milliseconds exitWait, std::ostream& err);

enum class HistoryFormat { Table, Json, Csv };

// --history: the rows newest first, of one logger when `serial` is given; to
// `csvFile` for Csv ("-": `out`). Never creates the history: at the default
// place a missing file is an empty history, a named one that is missing an
// error. Exit status: 0, or 1 when the history cannot be read or the listing
// cannot be written (a full disk, a closed standard output).
int listHistory(const std::string& path, HistoryFormat format, const std::string& csvFile,
                std::optional<std::uint32_t> serial, std::ostream& out, std::ostream& err);

// --history-export: appends to `file` the rows the site's server has not
// had yet, as the JSON lines of --history --json with each row's "runId" and
// "revision", and marks them handed on (as the forwarder marks a row the
// server confirmed), so that the next export writes only rows started or
// ended since. A Linux PC with a server imports the file (--history-import).
// Exit status 0, or 1 when the history cannot be read or the file written
// (nothing is marked then).
int exportHistory(const std::string& path, const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace zorvik::cli
