// Whether --trace may write its file. A trace is made by emptying the file it
// names, so a mistyped path would destroy whatever is there: the update
// history, the image file about to be sent, or the port itself (whose
// logger would then be fed the trace's text as garbage frames). Only a new
// file, an empty one or an earlier trace of ours may be written.
#pragma once

#include <string>
#include <vector>

namespace zorvik::cli {

// The files of this command a trace must never replace.
struct TraceNeighbours {
  std::string history;             // the update history's file; empty: none kept
  std::string image;               // the image file to be sent; empty: built-in images
  std::vector<std::string> ports;  // the ports of the update, as given
};

// The history file of a command: `named`, else the default place; empty when
// no default place is known.
std::string historyFileOf(const std::string& named);

// Empty when `file` may take a trace; otherwise why not, as the end of a
// sentence that begins with the file's name ("is the update history ...").
std::string traceTargetProblem(const std::string& file, const TraceNeighbours& neighbours);

}  // namespace zorvik::cli
