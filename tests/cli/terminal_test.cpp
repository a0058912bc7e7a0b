// The command-line updater on a pseudo-terminal, as on a person's terminal,
// against the same update through a pipe: the terminal gets the same report
// lines less the progress lines (the bar shows those), and the update's last
// line is its final message.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "sim/simulated_logger.h"
#include "tests/support/cli_process.h"

namespace zorvik::testing {
namespace {

#ifdef ZORVIK_CLI_PATH

struct Output {
  int status = -1;
  std::string text;
};

// stdout and stderr on one pseudo-terminal, as a terminal window shows them;
// with stdoutFile, standard output goes to that file instead ("cli > file").
Output runOnTerminal(const std::vector<std::string>& arguments, const std::string& stdoutFile = {}) {
  const CliCommand command(arguments, CliCommand::environmentWith("TERM", "xterm", "NO_COLOR"), true);
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return {};
  if (child == 0) {
    if (!stdoutFile.empty()) {
      const int fd = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
      ::close(fd);
    }
    command.exec();
  }
  Output output;
  output.text = readAll(master);  // until EIO: the child has gone
  output.status = exitStatus(child);
  return output;
}

Output runThroughPipe(const std::vector<std::string>& arguments) {
  const CliProcess cli = startCli(arguments, {.out = Stream::Piped, .err = Stream::Discarded});
  if (cli.pid < 0) return {};
  Output output;
  output.text = readAll(cli.out);
  output.status = exitStatus(cli.pid);
  return output;
}

// A line as the terminal shows it: what the bar's erasing ("\r\033[J")
// left of it.
std::string shownLine(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::size_t erased = line.rfind("\033[J");
  return erased == std::string::npos ? line : line.substr(erased + 3);
}

// Report lines ("hh-nn-ss -> text") without their time stamps.
std::vector<std::string> reportTexts(const std::string& text) {
  std::vector<std::string> texts;
  std::istringstream stream(text);
  for (std::string raw; std::getline(stream, raw);) {
    const std::string line = shownLine(raw);
    const std::size_t arrow = line.find(" -> ");
    if (arrow == 8) texts.push_back(line.substr(arrow + 4));
  }
  return texts;
}

std::string lastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.pop_back();
  return shownLine(trimmed.substr(trimmed.find_last_of('\n') + 1));
}

TEST(Terminal, ReportLinesAreThePipesLessProgressAndTheFinalMessageIsLast) {
  sim::SimulatedLogger onTerminal;
  sim::SimulatedLogger onPipe;
  if (!onTerminal.start() || !onPipe.start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  const Output terminal = runOnTerminal({"--port", onTerminal.devicePath(), "--yes"});
  const Output pipe = runThroughPipe({"--port", onPipe.devicePath(), "--yes"});
  ASSERT_EQ(terminal.status, 0) << terminal.text;
  ASSERT_EQ(pipe.status, 0) << pipe.text;

  std::vector<std::string> expected = reportTexts(pipe.text);
  const auto progressLines = std::count_if(expected.begin(), expected.end(),
                                           [](const std::string& t) { return t.rfind("Progress ", 0) == 0; });
  EXPECT_GT(progressLines, 50) << "a pipe keeps a line per percent";
  std::erase_if(expected, [](const std::string& t) { return t.rfind("Progress ", 0) == 0; });
  std::vector<std::string> shown = reportTexts(terminal.text);
  // The start line carries the port, which differs between the two loggers.
  ASSERT_FALSE(shown.empty());
  ASSERT_FALSE(expected.empty());
  shown.erase(shown.begin());
  expected.erase(expected.begin());
  EXPECT_EQ(shown, expected);

  // The bar says how far the image has gone and, once measured, what is left.
  EXPECT_TRUE(std::regex_search(terminal.text, std::regex(R"(\] \d+%  lines \d+/\d+\x1b)")));
  EXPECT_TRUE(std::regex_search(terminal.text, std::regex(R"(\] \d+%  lines \d+/\d+  \d+:\d\d left\x1b)")));
  EXPECT_EQ(pipe.text.find(" left"), std::string::npos) << "a pipe has no bar";
  // ... and ends with every line through, not at the last percent reached.
  const std::size_t full = terminal.text.rfind("] 100%  lines 827/827  0:0");
  EXPECT_NE(full, std::string::npos) << terminal.text.substr(terminal.text.size() > 800 ? terminal.text.size() - 800
                                                                                        : 0);
  EXPECT_GT(full, terminal.text.rfind("] 98%  lines ")) << "the full bar is the last one drawn";

  const std::string success = "Update ZorvikB V6.26 succesfully completed.";
  EXPECT_EQ(lastLine(terminal.text), "\033[32m" + success + "\033[0m") << "green, and nothing after it";
  EXPECT_EQ(lastLine(pipe.text), success);
}

// The final line's colour goes to standard output, so standard output
// decides it: a file behind "> file" gets plain text even when the progress
// bar still draws on the terminal.
TEST(Terminal, OutputToAFileGetsNoColourWhileTheBarStaysOnTheTerminal) {
  sim::SimulatedLogger logger;
  if (!logger.start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  char path[] = "/tmp/zorvik-terminal-out-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const Output terminal = runOnTerminal({"--port", logger.devicePath(), "--yes"}, path);
  std::ifstream file(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ::unlink(path);

  ASSERT_EQ(terminal.status, 0) << terminal.text;
  EXPECT_NE(terminal.text.find("lines 827/827"), std::string::npos) << "the bar still draws on the terminal";
  EXPECT_EQ(written.find('\033'), std::string::npos) << written.substr(written.size() > 400 ? written.size() - 400 : 0);
  EXPECT_EQ(lastLine(written), "Update ZorvikB V6.26 succesfully completed.");
}

#endif

}  // namespace
}  // namespace zorvik::testing
