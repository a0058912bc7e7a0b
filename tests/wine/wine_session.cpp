/*
 * Runs host tools and Windows programs under Wine for tests, each as a forked Child whose standard
 * input is /dev/null and whose output goes to files under the output directory. WineSession's
 * constructor sets up the environment and the prefix once per process, then starts a server that
 * outlives clients briefly; its destructor removes the COM links it mapped, then kills the server
 * and waits for it to go. Child::wait polls until the program exits or its time runs out, then
 * returns the exit status with the contents of both output files. Free functions translate paths
 * between the host and the prefix's drive letters.
 */
#include "tests/wine/wine_session.h"

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zorvik::wine {
namespace fs = std::filesystem;

namespace {

const fs::path kPrefix = ZORVIK_WINE_PREFIX;
const fs::path kOutputDir = ZORVIK_WINE_OUTPUT_DIR;

// A stream that failed to open writes nothing into `text`, so a file not yet created reads as an
// empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs in the forked child only: on failure it calls _exit, which skips the parent's atexit
// handlers and stream flushes.
void redirect(int fd, const fs::path& path, int flags) {
  const int target = ::open(path.c_str(), flags, 0644);
  if (target < 0) _exit(127);
  dup2(target, fd);
  ::close(target);
}

// Runs a wine tool to its end with its output discarded; throws when it fails.
void runQuietly(const std::vector<std::string>& argv) {
  Child child(argv, "");
  const RunResult result = child.wait(std::chrono::seconds(180));
  // The message names only the first and last argument, e.g. "wineboot -i".
  if (result.status != 0) throw std::runtime_error("\"" + argv.front() + " " + argv.back() + "\" failed");
}

// Quiet, non-interactive Wine: no debug channels, no Mono or Gecko installer
// prompts, no window system.
void prepareEnvironment() {
  setenv("WINEPREFIX", kPrefix.c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  fs::create_directories(kOutputDir);
}

// Once per prefix; the tests that use it run one at a time (a CTest resource
// lock), so no two processes initialise it together.
void ensurePrefix() {
  // The marker is written only after both tools succeed, since runQuietly throws first otherwise,
  // so a failed initialisation is tried again by the next process.
  const fs::path ready = kPrefix / ".zorvik-ready";
  if (fs::exists(ready)) return;
  runQuietly({ZORVIK_WINEBOOT, "-i"});
  runQuietly({ZORVIK_WINESERVER, "-w"});  // the registry is written when the server ends
  std::ofstream(ready) << "initialised by wine_tests\n";
}

}  // namespace

// An empty stem sends both streams to /dev/null; otherwise they go to "<stem>.out" and
// "<stem>.err".
Child::Child(const std::vector<std::string>& argv, const fs::path& outputStem)
    : outPath_(outputStem.empty() ? fs::path("/dev/null") : fs::path(outputStem.string() + ".out")),
      errPath_(outputStem.empty() ? fs::path("/dev/null") : fs::path(outputStem.string() + ".err")) {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    redirect(STDOUT_FILENO, outPath_, O_WRONLY | O_CREAT | O_TRUNC);
    redirect(STDERR_FILENO, errPath_, O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does no PATH search, so argv[0] must be a full path; if exec fails the child exits
    // with 127, which wait reports as the status.
    execv(args.front(), args.data());
    _exit(127);
  }
}

Child::~Child() {
  // A zero limit puts the deadline in the past, so a program still running is killed with SIGKILL
  // at once and reaped, leaving no zombie.
  if (pid_ > 0) wait(std::chrono::seconds(0));
}

void Child::signal(int signalNumber) const {
  if (pid_ > 0) kill(pid_, signalNumber);
}

std::string Child::outputSoFar() const { return readFile(outPath_); }

RunResult Child::wait(std::chrono::seconds limit) {
  RunResult result;
  // After one wait pid_ is -1, so a second wait or the destructor returns the defaults (status -1,
  // no output).
  if (pid_ <= 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // Polls every 20 ms instead of blocking so the deadline can be checked.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  // A program killed at the deadline gives status -1 and signal 9.
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = readFile(outPath_);
  result.err = readFile(errPath_);
  return result;
}

WineSession::WineSession() {
  // A function-local static runs the lambda once per process, even with several sessions.
  static const bool prepared = [] {
    prepareEnvironment();
    ensurePrefix();
    return true;
  }();
  (void)prepared;
  // Our own server, so that its diagnostics at exit go nowhere instead of into
  // the output of the first program; it outlives the test by 5 s at most.
  runQuietly({ZORVIK_WINESERVER, "-p5"});
}

WineSession::~WineSession() {
  for (const auto& name : mapped_) fs::remove(portLink(name));
  // Ends every Windows process of the prefix and the server with them, and
  // waits until the server is gone: a program started while it is dying
  // would die with it.
  Child kill({ZORVIK_WINESERVER, "-k"}, "");
  kill.wait(std::chrono::seconds(30));
  Child gone({ZORVIK_WINESERVER, "-w"}, "");
  gone.wait(std::chrono::seconds(30));
}

// "COM5" becomes <prefix>/dosdevices/com5.
fs::path WineSession::portLink(const std::string& comName) const {
  std::string lower = comName;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return kPrefix / "dosdevices" / lower;
}

void WineSession::mapPort(const std::string& comName, const std::string& devicePath) {
  // create_symlink fails when the link name already exists, so mapping a port again first removes
  // the old link.
  unmapPort(comName);
  fs::create_symlink(devicePath, portLink(comName));
  mapped_.push_back(comName);
}

void WineSession::unmapPort(const std::string& comName) {
  std::error_code ignored;
  fs::remove(portLink(comName), ignored);
}

std::vector<std::string> WineSession::comLinks() const {
  std::vector<int> numbers;
  for (const auto& entry : fs::directory_iterator(kPrefix / "dosdevices")) {
    const std::string name = entry.path().filename().string();
    // "com12" gives 12; "com" and "com1a" are skipped. Sorting the numbers puts COM2 before COM10.
    if (name.size() > 3 && name.rfind("com", 0) == 0 && name.find_first_not_of("0123456789", 3) == std::string::npos) {
      numbers.push_back(std::stoi(name.substr(3)));
    }
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::string> ports;
  for (const int n : numbers) ports.push_back("COM" + std::to_string(n));
  return ports;
}

fs::path WineSession::nextOutputStem() {
  // With pid 4242 and a third run, the files are 4242-3.out and 4242-3.err.
  return kOutputDir / (std::to_string(getpid()) + "-" + std::to_string(++outputs_));
}

RunResult WineSession::run(const std::vector<std::string>& arguments, std::chrono::seconds limit) {
  std::vector<std::string> argv{ZORVIK_WINE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Child child(argv, nextOutputStem());
  return child.wait(limit);
}

Child WineSession::start(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{ZORVIK_WINE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Returned as a prvalue: Child has no copy or move, so it is built in place.
  return Child(argv, nextOutputStem());
}

Child WineSession::startUpdater(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{ZORVIK_WINE, ZORVIK_WINDOWS_EXE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return Child(argv, nextOutputStem());
}

RunResult WineSession::runUpdater(const std::vector<std::string>& arguments) {
  // The executable goes first, then run puts the wine program before it.
  std::vector<std::string> all{ZORVIK_WINDOWS_EXE};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return run(all);
}

std::string windowsPath(const std::string& unixPath) {
  // A relative path is made absolute and its "." and ".." removed before the slashes are turned
  // around.
  std::string path = "Z:" + fs::absolute(unixPath).lexically_normal().string();
  for (auto& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string unixPath(const std::string& windowsPath) {
  if (windowsPath.size() < 3 || windowsPath[1] != ':') return {};
  std::string rest = windowsPath.substr(2);
  for (auto& c : rest) {
    if (c == '\\') c = '/';
  }
  const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0])));
  return (kPrefix / "dosdevices" / (std::string(1, drive) + ":")).string() + rest;
}

}  // namespace zorvik::wine
