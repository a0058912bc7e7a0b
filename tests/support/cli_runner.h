// The command line run in this process as a user runs it from a shell: its
// arguments, what is typed, and what it prints on each stream. The simulator
// answers at once, so the protocol's pauses and the pause before a repeat
// are left out unless a test asks for them.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/cli/cli.h"
#include "link/cancel_token.h"
#include "link/sleeper.h"

namespace zorvik::testing {

struct CliResult {
  int status = 0;
  std::string out;
  std::string err;
};

struct CliSetup {
  std::string typed{};           // standard input
  bool inputIsTerminal = false;  // questions are asked only on a terminal
  std::shared_ptr<link::Sleeper> sleeper = std::make_shared<link::NoPauses>();
  std::chrono::milliseconds repeatPause{0};
  bool keepHistory = true;
  std::chrono::milliseconds historyExitWait{12000};
  bool errorIsTerminal = false;  // standard error draws the progress bar
  // The line-rate clock behind the time left; none: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> clock{};
  // The user's Ctrl-C: a test keeps a copy and cancels it, and writes to the
  // pipe behind interruptFd where the command waits on descriptors.
  link::CancelToken interrupt{};
  int interruptFd = -1;
};

// Runs the command with its output on streams the caller holds, for a test
// that reads them while the command still runs (the station).
inline int runCliOn(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                    const CliSetup& setup = {}) {
  std::istringstream in(setup.typed);
  cli::CliIo io{out, err, in, setup.inputIsTerminal, setup.errorIsTerminal};
  io.sleeper = setup.sleeper;
  io.repeatPause = setup.repeatPause;
  io.keepHistory = setup.keepHistory;
  io.historyExitWait = setup.historyExitWait;
  if (setup.clock) io.clock = setup.clock;
  io.interrupt = setup.interrupt;
  io.interruptFd = setup.interruptFd;
  return cli::runCli(arguments, io);
}

inline CliResult runCliHere(const std::vector<std::string>& arguments, const CliSetup& setup = {}) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = runCliOn(arguments, out, err, setup);
  return {status, out.str(), err.str()};
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace zorvik::testing
