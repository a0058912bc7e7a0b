// A history file carried from a PC that cannot reach the site's server (one
// with no libpq, such as a Windows PC): the JSON lines of --history --json,
// each with the row's run id and revision, read back into the server's
// records so that they are sent with the same upsert as the forwarder's.
#pragma once

#include <cstddef>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "central/central_history.h"

namespace zorvik::forwarding {

// A line that is not such a row: what() names the line (counted from 1)
// and what is wrong with it.
class HistoryFileError : public std::runtime_error {
 public:
  HistoryFileError(std::size_t lineNumber, const std::string& problem)
      : std::runtime_error("line " + std::to_string(lineNumber) + ": " + problem), lineNumber_(lineNumber) {}
  std::size_t lineNumber() const { return lineNumber_; }

 private:
  std::size_t lineNumber_;
};

// Every row of the file, in its order. The whole file is read before any of
// it is used: one bad line refuses the file, so that nothing of a damaged
// copy is half taken. Empty lines are skipped. Throws HistoryFileError.
std::vector<central::RunRecord> readHistoryFile(std::istream& in);

}  // namespace zorvik::forwarding
