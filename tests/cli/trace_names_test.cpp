// Which file each port's trace goes to, and two names for one device: with
// several ports no two traces may share a file (they would interleave and
// could not be replayed), and one logger named twice is refused before
// anything is sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "apps/cli/cli.h"
#include "tests/support/cli_runner.h"
#include "apps/cli/port_names.h"
#include "session/trace_files.h"
#include "sim/simulated_logger.h"
#include "tests/support/logger_probe.h"
#include "tests/support/test_support.h"

namespace zorvik::testing {
namespace {

namespace fs = std::filesystem;

TEST(TraceFiles, EveryPortHasAFileOfItsOwn) {
  const struct {
    const char* name;
    std::vector<std::string> ports;
    std::vector<std::string> files;
  } cases[] = {
      {"one port: the file itself", {"/dev/pts/3"}, {"F"}},
      {"last parts that differ", {"/dev/ttyUSB0", "/dev/ttyUSB1"}, {"F.ttyUSB0", "F.ttyUSB1"}},
      {"Windows names", {"COM5", "\\\\.\\COM7"}, {"F.COM5", "F.COM7"}},
      {"same last part", {"/dev/pts/3", "/x/3"}, {"F.dev-pts-3", "F.x-3"}},
      {"a bare name and its path", {"ttyUSB0", "/dev/ttyUSB0"}, {"F.ttyUSB0", "F.dev-ttyUSB0"}},
      {"same whole path once flattened", {"/a-b/c", "/a/b/c", "/d"}, {"F.a-b-c-1", "F.a-b-c-2", "F.d-3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cli::traceFilesFor("F", c.ports), c.files);
  }
}

// A port's name inside a file name is made once for the window's traces and
// the command line's --trace files: the same port gives the same name in
// both, and no character a file system refuses or a shell splits on survives.
TEST(TraceFiles, APortHasOneNameInEveryTraceFile) {
  const auto when = std::chrono::system_clock::time_point{} + std::chrono::seconds(1765385412);  // 2025-12-10 16:50:12
  const struct {
    const char* port;
    const char* last;   // the name while it tells the ports apart
    const char* whole;  // the name where only the whole path does
  } cases[] = {
      {"/dev/ttyUSB0", "ttyUSB0", "dev-ttyUSB0"},
      {"/dev/serial/by-id/usb-X-if00-port0", "usb-X-if00-port0", "dev-serial-by-id-usb-X-if00-port0"},
      {"COM5", "COM5", "COM5"},
      {"\\\\.\\COM12", "COM12", "COM12"},
      {"/tmp/odd name", "odd_name", "tmp-odd_name"},
      {"/tmp/a*b?c|d\"e<f>", "a_b_c_d_e_f_", "tmp-a_b_c_d_e_f_"},
      {"/dev/pts/../pts/3", "3", "dev-pts-..-pts-3"},
      {"/dev/", "port", "dev-"},
      {"..", "port", "port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(session::portInFileName(c.port), c.last);
    EXPECT_EQ(session::traceFileName(c.port, when), std::string("trace-20251210-165012-") + c.last + ".txt");
    // With another port whose last part differs, --trace F names the file by
    // the last part; with one whose last part is the same, by the whole path.
    EXPECT_EQ(cli::traceFilesFor("F", {c.port, "/other/unrelated"}).front(), std::string("F.") + c.last);
    EXPECT_EQ(cli::traceFilesFor("F", {c.port, std::string("/x/") + c.port}).front(), std::string("F.") + c.whole);
  }
}

class TracedPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zorvik-trace-names-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    first_ = std::make_unique<sim::SimulatedLogger>();
    second_ = std::make_unique<sim::SimulatedLogger>();
    if (!first_->start() || !second_->start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  }
  void TearDown() override {
    first_.reset();
    second_.reset();
    ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }

  static CliResult cli(const std::vector<std::string>& arguments) { return runCliHere(arguments); }

  fs::path dir_;
  std::unique_ptr<sim::SimulatedLogger> first_;
  std::unique_ptr<sim::SimulatedLogger> second_;
};

// The case: /dev/pts/N and another folder's link named N.
TEST_F(TracedPorts, PortsWithTheSameLastPartWriteTwoTraces) {
  const std::string firstPort = first_->devicePath();
  const fs::path link = dir_ / "x" / fs::path(firstPort).filename();
  fs::create_directories(link.parent_path());
  fs::create_symlink(second_->devicePath(), link);
  const std::string trace = (dir_ / "F").string();

  const auto r = cli({"--port", firstPort, "--port", link.string(), "--yes", "--read-info", "--trace", trace});
  ASSERT_EQ(r.status, 70) << r.out << r.err;
  const std::vector<std::string> files = cli::traceFilesFor(trace, {firstPort, link.string()});
  ASSERT_NE(files[0], files[1]);
  const std::string firstTrace = readFile(files[0]);
  const std::string secondTrace = readFile(files[1]);
  EXPECT_NE(firstTrace.find("# open " + firstPort + "\n"), std::string::npos) << firstTrace;
  EXPECT_EQ(firstTrace.find("# open " + link.string()), std::string::npos) << "the other port's bytes are in it";
  EXPECT_NE(secondTrace.find("# open " + link.string()), std::string::npos) << secondTrace;
  for (const std::string* text : {&firstTrace, &secondTrace}) {
    EXPECT_EQ(text->rfind("zorvik-line-trace 1", 0), 0u) << "one header at the start";
    EXPECT_EQ(text->find("zorvik-line-trace 1", 1), std::string::npos) << "a second trace in the same file";
  }
}

// One logger by two names would be two runs fighting over it: refused before
// the port is opened.
TEST_F(TracedPorts, TwoNamesOfOneDeviceAreAUsageError) {
  const std::string port = first_->devicePath();
  const fs::path link = dir_ / "by-id-link";
  fs::create_symlink(port, link);
  const fs::path viaParent =
      fs::path(port).parent_path() / ".." / fs::path(port).parent_path().filename() / fs::path(port).filename();
  for (const std::string& other : {viaParent.string(), link.string()}) {
    SCOPED_TRACE(other);
    const auto r = cli({"--port", port, "--port", other, "--yes"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find("are one device"), std::string::npos) << r.err;
  }
  const ReceivedBeforeProbe seen = LoggerProbe(*first_).receivedSoFar();
  EXPECT_TRUE(seen.requests.empty());
  EXPECT_EQ(seen.bytes, 0u);
}

}  // namespace
}  // namespace zorvik::testing
