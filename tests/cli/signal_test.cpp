// The command-line updater as tools and people stop it: signals sent to the
// real program while it programs the simulated logger on a pseudo-terminal,
// and a reader that goes away (`| head -2`). Every such stop ends the run
// cleanly (final line, history row, port released with its exclusive flag
// cleared), so that the next update on the same port works.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "images/catalogue.h"
#include "sim/simulated_logger.h"
#include "tests/support/cli_process.h"
#include "tests/support/logger_requests.h"

namespace zorvik::testing {
namespace {

#ifdef ZORVIK_CLI_PATH

using namespace std::chrono_literals;

constexpr int kImage = 12;  // the image the simulator's defaults receive

std::map<std::uint16_t, std::string> dataLinesOfImage() {
  const images::ImageSource builtIn;
  std::map<std::uint16_t, std::string> lines;
  for (int i = 0; i < builtIn.lastLine(kImage); ++i) {
    const std::string line(builtIn.line(kImage, i));
    if (line.rfind(":40", 0) != 0 || line.substr(7, 2) != "00") continue;
    lines[static_cast<std::uint16_t>(std::stoi(line.substr(3, 4), nullptr, 16))] = line;
  }
  return lines;
}

// Standard output on a pipe, standard error discarded, in a process group
// of its own as a shell's job is.
const CliStreams kShellJob{.in = Stream::Discarded, .out = Stream::Piped, .err = Stream::Discarded, .ownGroup = true};

std::string lastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.substr(text.find_last_of('\n') + 1);
}

// Until 20 more data lines came than `before` (the requests of earlier runs).
bool waitUntilProgramming(const sim::SimulatedLogger& logger, std::size_t before = 0) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (requestsOf(logger, sim::Request::DataLine) < before + 20) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The device's exclusive flag as another program meets it: set, an open
// is refused (EBUSY), or for root, which may open anyway, TIOCGEXCL says so.
bool exclusiveFlagSet(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == EBUSY;
  int exclusive = 0;
  const bool set = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
  ::close(fd);
  return set;
}

class StoppedUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!logger_.start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
    std::string folder = (std::filesystem::temp_directory_path() / "zorvik-signal-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    folder_ = folder;
    db_ = folder_ + "/history.sqlite";
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  std::vector<std::string> update(bool json = false) {
    std::vector<std::string> a{"--port", logger_.devicePath(), "--yes", "--history-db", db_};
    if (json) a.push_back("--json");
    return a;
  }

  std::string history() {
    const CliProcess cli = startCli({"--history", "--json", "--history-db", db_}, kShellJob);
    const std::string text = readAll(cli.out);
    howEnded(cli.pid);
    return text;
  }

  // After the stop: the port is free and not exclusive, and the next update
  // programs the whole image.
  void expectNextUpdateWorks() {
    EXPECT_FALSE(exclusiveFlagSet(logger_.devicePath())) << "the exclusive flag outlived the program";
    const int restarts = logger_.restarts();
    const CliProcess again = startCli(update(), kShellJob);
    const std::string text = readAll(again.out);
    EXPECT_EQ(howEnded(again.pid), "exit 0") << text;
    EXPECT_EQ(logger_.flash(), dataLinesOfImage()) << "the whole image after the second update";
    EXPECT_EQ(logger_.restarts(), restarts + 1);
  }

  sim::SimulatedLogger logger_;
  std::string folder_;
  std::string db_;
};

struct SignalCase {
  const char* name;
  int signal;
  bool toGroupToo;  // sent to the program, then to its process group
};
// gtest names the case instead of dumping its bytes.
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class StoppedBySignal : public StoppedUpdate, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(StoppedBySignal, CancelsCleanly) {
  const SignalCase& c = GetParam();
  const CliProcess cli = startCli(update(), kShellJob);
  ASSERT_TRUE(waitUntilProgramming(logger_));
  ::kill(cli.pid, c.signal);
  if (c.toGroupToo) ::kill(-cli.pid, c.signal);
  const std::string text = readAll(cli.out);
  EXPECT_EQ(howEnded(cli.pid), "exit 20") << text;
  EXPECT_EQ(logger_.restarts(), 0) << "stopped before the end of the image";
  // Cancelled with half an image: the last line says what that leaves.
  EXPECT_NE(text.find("Process cancelled!\nThe logger is left in its bootloader without working firmware: update "
                      "it again (it is found in its bootloader and finished)\n"),
            std::string::npos)
      << text;
  const std::string rows = history();
  const std::string newest = rows.substr(0, rows.find('\n'));
  EXPECT_NE(newest.find("\"state\":\"finished\""), std::string::npos) << "the row was ended: " << newest;
  EXPECT_NE(newest.find("\"imageSent\":false,"), std::string::npos) << newest;
  EXPECT_NE(newest.find("\"loggerState\":\"erased\""), std::string::npos) << "and says how it left the logger";
  expectNextUpdateWorks();
}

// Ctrl-C sent with kill; `timeout 3 zorvik-updater-cli ...` sends SIGTERM to
// the program and to its group; a closed terminal window sends SIGHUP the
// same way; kill -INT twice is the same request twice.
INSTANTIATE_TEST_SUITE_P(Signals, StoppedBySignal,
                         ::testing::Values(SignalCase{"SigintOnce", SIGINT, false},
                                           SignalCase{"SigintTwiceFromKill", SIGINT, true},
                                           SignalCase{"SigtermToTheProgramAndItsGroup", SIGTERM, true},
                                           SignalCase{"SighupToTheProgramAndItsGroup", SIGHUP, true}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// A station stopped by `timeout` (SIGTERM to it and its group) while it
// updates a unit ends as for a Ctrl-C: the unit's run ends, the counters are
// printed, and the status is the station's own, not 130.
TEST_F(StoppedUpdate, AStationStoppedByTimeoutPrintsItsCounters) {
  const std::filesystem::path watch = std::filesystem::path(folder_) / "watch";
  std::filesystem::create_directories(watch);
  const CliProcess cli =
      startCli({"--station", "--yes", "--json", "--watch-dir", watch.string(), "--history-db", db_}, kShellJob);
  // Plugged in once the station has begun: a logger found at the start that
  // is already current would be left as it is.
  std::string text;
  char buffer[256];
  while (text.find("\"type\":\"station\"") == std::string::npos) {
    const ssize_t n = ::read(cli.out, buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  std::filesystem::create_symlink(logger_.devicePath(), watch / "unit");
  ASSERT_TRUE(waitUntilProgramming(logger_)) << text;
  ::kill(cli.pid, SIGTERM);
  ::kill(-cli.pid, SIGTERM);
  text += readAll(cli.out);
  const std::string ended = howEnded(cli.pid);
  // Stopped during its image: no logger failed, but one has no firmware now.
  EXPECT_EQ(ended, "exit 3") << text;
  EXPECT_NE(lastLine(text).find("\"type\":\"counters\""), std::string::npos) << text;
  EXPECT_NE(lastLine(text).find("\"leftInBootloader\":1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"result\":\"STOPPED\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"leftInBootloader\":true"), std::string::npos) << text;
  EXPECT_NE(lastLine(text).find("\"final\":true"), std::string::npos) << text;
  expectNextUpdateWorks();
}

// SIGKILL cannot be handled: the row stays without an end, but it names the
// logger whose flash was left half-written, as that serial number was
// written into it when it was read.
TEST_F(StoppedUpdate, AKilledUpdateStillNamesItsLogger) {
  const CliProcess cli = startCli(update(), kShellJob);
  ASSERT_TRUE(waitUntilProgramming(logger_));
  ::kill(cli.pid, SIGKILL);
  readAll(cli.out);
  EXPECT_EQ(howEnded(cli.pid), "signal 9");
  const std::string rows = history();
  EXPECT_NE(rows.find("\"state\":\"interrupted\""), std::string::npos) << rows;
  EXPECT_NE(rows.find("\"serial\":100200,"), std::string::npos) << rows;
}

// `zorvik-updater-cli --port P --yes --json | head -2`: the reader leaves
// after two lines, and the update goes on to its end regardless.
TEST_F(StoppedUpdate, AClosedOutputPipeDoesNotStopTheUpdate) {
  const CliProcess cli = startCli(update(true), kShellJob);
  FILE* out = ::fdopen(cli.out, "r");
  ASSERT_NE(out, nullptr);
  char line[4096];
  for (int i = 0; i < 2; ++i) ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  std::fclose(out);  // head exits
  EXPECT_EQ(howEnded(cli.pid), "exit 0") << "the status still tells the update's result";
  EXPECT_EQ(logger_.flash(), dataLinesOfImage()) << "the whole image was programmed";
  EXPECT_EQ(logger_.restarts(), 1);
  const std::string rows = history();
  EXPECT_NE(rows.find("\"state\":\"finished\""), std::string::npos) << rows;
  EXPECT_NE(rows.find("\"resultCode\":0"), std::string::npos) << rows;
  EXPECT_FALSE(exclusiveFlagSet(logger_.devicePath()));
  const CliProcess identify = startCli({"--port", logger_.devicePath(), "--identify"}, kShellJob);
  const std::string text = readAll(identify.out);
  EXPECT_EQ(howEnded(identify.pid), "exit 0") << text;
}

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZORVIK_UNDER_THREAD_SANITIZER 1
#endif
#endif
#if !defined(ZORVIK_UNDER_THREAD_SANITIZER) && defined(__SANITIZE_THREAD__)
#define ZORVIK_UNDER_THREAD_SANITIZER 1
#endif
#ifndef ZORVIK_UNDER_THREAD_SANITIZER
#define ZORVIK_UNDER_THREAD_SANITIZER 0
#endif

// On a terminal, Ctrl-C typed twice at once is one request: the update is
// cancelled cleanly. A second Ctrl-C typed a second later, while the first
// has not yet ended the program (it waits out the pause before a repeat),
// quits at once.
class KeyboardInterrupt : public ::testing::Test {
 protected:
  static std::string scratchDb(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("zorvik-signal-" + name + "-" + std::to_string(::getpid()) + ".sqlite"))
        .string();
  }
  void start(const std::vector<std::string>& arguments) {
    const CliCommand command(arguments);
    const pid_t child = ::forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) command.exec();
    pid_ = child;
  }
  void typeCtrlC() {
    const char interrupt = 3;  // VINTR of a fresh terminal
    ASSERT_EQ(::write(master_, &interrupt, 1), 1);
  }
  // What the terminal showed until the program ended (EIO once it has
  // gone); the terminal is closed after.
  std::string shown() {
    const std::string text = readAll(master_);
    master_ = -1;
    return text;
  }
  // Reads until `text` appears; what was read.
  std::string waitFor(const std::string& text) {
    std::string seen;
    char buffer[512];
    while (seen.find(text) == std::string::npos) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen;
  }
  // The program's terminal with its output stopped (TCOOFF): its next write
  // there blocks until TCOON. The descriptor keeps the terminal open.
  int stopOutput() {
    const char* name = ::ptsname(master_);
    if (name == nullptr) return -1;
    const int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && ::tcflow(fd, TCOOFF) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  // Until `signal`, already sent, is no longer pending for `pid`: one of its
  // threads has entered the handler.
  static bool signalTaken(pid_t pid, int signal) {
    const unsigned long long bit = 1ULL << (signal - 1);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if ((pendingSignals(pid) & bit) == 0) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  // The signals pending for the process and for any of its threads.
  static unsigned long long pendingSignals(pid_t pid) {
    unsigned long long pending = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream status(task.path() / "status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
          pending |= std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
        }
      }
    }
    return pending;
  }
  // Until the main thread of `pid` sits in write() (system call 1 on
  // x86-64; the number heads /proc/PID/syscall while it blocks there).
  static bool blockedWriting(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
      std::string number;
      if (syscall >> number && number == "1") return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // Whether `pid` has ended (a zombie not yet waited for) within `limit`.
  static bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
        return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
  }

  pid_t pid_ = -1;
  int master_ = -1;
};

TEST_F(KeyboardInterrupt, TwoAtOnceCancelCleanly) {
  sim::SimulatedLogger logger;
  if (!logger.start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  const std::string db = scratchDb("kb1");
  start({"--port", logger.devicePath(), "--yes", "--history-db", db});
  ASSERT_TRUE(waitUntilProgramming(logger));
  const char both[] = {3, 3};
  ASSERT_EQ(::write(master_, both, 2), 2);
  const std::string text = shown();
  EXPECT_EQ(howEnded(pid_), "exit 20") << text;
  EXPECT_NE(text.find("Process cancelled!"), std::string::npos) << text;
  EXPECT_FALSE(exclusiveFlagSet(logger.devicePath()));
  std::remove(db.c_str());
}

TEST_F(KeyboardInterrupt, ASecondOneASecondLaterQuitsAtOnce) {
#if ZORVIK_UNDER_THREAD_SANITIZER
  // ThreadSanitizer runs a handler only once the interrupted system call
  // returns; the handler restarts the write the held terminal keeps, so the
  // second Ctrl-C's quit waits for the terminal here, as it does not in a
  // program built without it.
  GTEST_SKIP() << "ThreadSanitizer defers signal handlers past a restarted write";
#endif
  sim::SimulatedLogger logger;
  if (!logger.start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  logger.injectFault({sim::FaultKind::NoAnswer, sim::Request::IdentityQuery, 0, 1000});
  const std::string db = scratchDb("kb2");
  start({"--port", logger.devicePath(), "--yes", "--history-db", db});
  const std::string before = waitFor("Repeat update because communication error!");
  ASSERT_NE(before.find("Repeat update"), std::string::npos) << before;
  // The first Ctrl-C is taken during the pause, which holds the clean end
  // for 1.5 s. Once its handler has run, the terminal's output is stopped
  // (as Ctrl-S would, but a Ctrl-C cannot restart it): the clean end then
  // cannot print its final line however long the second Ctrl-C takes.
  typeCtrlC();
  const std::string echoed = waitFor("^C");
  ASSERT_NE(echoed.find("^C"), std::string::npos) << "the terminal took the first Ctrl-C";
  ASSERT_TRUE(signalTaken(pid_, SIGINT)) << "the first Ctrl-C's handler never ran";
  const int terminal = stopOutput();
  ASSERT_GE(terminal, 0);
  // kQuitAfterMs (1000 ms) after the handler took the time, with room for
  // it having been held between taking the signal and reading the clock.
  std::this_thread::sleep_for(1500ms);
  typeCtrlC();
  const bool quit = endsWithin(pid_, 20s);
  ::tcflow(terminal, TCOON);  // if it did not quit, let the clean end finish
  ::close(terminal);
  const std::string text = shown();
  EXPECT_TRUE(quit) << "the second Ctrl-C did not end the program";
  EXPECT_EQ(howEnded(pid_), "exit 130") << text;
  EXPECT_EQ(text.find("Process cancelled!"), std::string::npos) << "quit before the cancel could end the run";
  std::remove(db.c_str());
}

// Ctrl-C at the question is "No": the program ends at once, the logger
// untouched, even though the handler lets held writes go on.
TEST_F(KeyboardInterrupt, AtTheQuestionEndsWithoutTouchingTheLogger) {
  sim::SimulatedLogger logger;
  if (!logger.start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  const std::string db = scratchDb("question");
  start({"--port", logger.devicePath(), "--history-db", db});
  const std::string asked = waitFor("[Yes/No] ");
  ASSERT_NE(asked.find("[Yes/No] "), std::string::npos) << asked;
  typeCtrlC();
  const bool ended = endsWithin(pid_, 20s);
  if (!ended) ::kill(pid_, SIGKILL);
  const std::string text = shown();
  EXPECT_TRUE(ended) << "Ctrl-C at the question left the program waiting for an answer";
  EXPECT_NE(howEnded(pid_), "exit 0") << text;
  EXPECT_EQ(logger.mode(), sim::Mode::Application);
  const std::vector<sim::Request> requests = logger.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), sim::Request::BootloaderEntry), 0);
  std::remove(db.c_str());
}

// A terminal whose output is held (Ctrl-S, or a terminal that is slow to
// read) leaves the program blocked in a write; a signal then must not cost
// the lines still to come, the final one least of all.
TEST_F(KeyboardInterrupt, ASignalDuringAHeldTerminalWriteLosesNoLine) {
  sim::SimulatedLogger logger;
  if (!logger.start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  const std::string db = scratchDb("held");
  start({"--port", logger.devicePath(), "--yes", "--history-db", db});
  ASSERT_TRUE(waitUntilProgramming(logger));
  const int terminal = stopOutput();
  ASSERT_GE(terminal, 0);
  // The bar is redrawn many times a second: soon a write waits on the held
  // terminal, and nothing else but that write keeps the thread.
  ASSERT_TRUE(blockedWriting(pid_)) << "no thread of the program waits in a write to the terminal";
  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  ASSERT_TRUE(signalTaken(pid_, SIGTERM));
  ::tcflow(terminal, TCOON);
  ::close(terminal);
  const std::string text = shown();
  EXPECT_EQ(howEnded(pid_), "exit 20") << text;
  EXPECT_NE(text.find("Process cancelled!"), std::string::npos)
      << text.substr(text.size() > 600 ? text.size() - 600 : 0);
  std::remove(db.c_str());
}

#endif

}  // namespace
}  // namespace zorvik::testing
