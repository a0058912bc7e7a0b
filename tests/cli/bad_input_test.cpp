// Bad input wherever a user can reach the command-line updater: port names,
// image files and switches. Each gets a clear error, and nothing changes:
// the logger hears nothing (or at least is never programmed) and files stay
// as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <thread>

#include "apps/cli/cli.h"
#include "tests/support/cli_runner.h"
#include "apps/cli/port_names.h"
#include "engine/run_options.h"
#include "images/catalogue.h"
#include "images/image_file.h"
#include "link/file_trace.h"
#include "sim/simulated_logger.h"
#include "tests/support/logger_probe.h"
#include "tests/support/test_support.h"

namespace zorvik::testing {
namespace {

namespace fs = std::filesystem;
using sim::Request;

// The header of a service-mode image file made for image 12's logger.
constexpr const char* kImage12Header =
    "bootloader=3\nbootloader version=0\nclass=26113\nversionH=6\nversionL=26\nplatform=24\nprint=53\n"
    "date=01.01.2026 00:00:00\n";

// Image 12 as a service-mode file; `extra` stands before record line `at`.
std::string image12File(int at = -1, const std::string& extra = {}) {
  const images::ImageSource builtIn;
  std::string file = kImage12Header;
  for (int i = 0; i <= builtIn.lastLine(12); ++i) {
    if (i == at) file += extra;
    file += std::string(builtIn.line(12, i)) + "\n";
  }
  return file;
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zorvik-bad-input-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    logger_ = std::make_unique<sim::SimulatedLogger>();
    if (!logger_->start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  }
  void TearDown() override {
    logger_.reset();
    ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }

  void enableServiceMode() {
    fs::create_directories(dir_ / "Harventa");
    std::ofstream(dir_ / "Harventa" / "Qorn.conf") << "[General]\nintern=7406\n";
  }

  fs::path write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static CliResult cli(const std::vector<std::string>& arguments) { return runCliHere(arguments); }

  // The header's keys keep their case; the record lines' digits do not.
  static std::string lowerCase(const std::string& text) {
    std::string out = text;
    for (std::size_t at = out.find(':'); at != std::string::npos; at = out.find(':', at + 1)) {
      for (std::size_t i = at; i < out.size() && out[i] != '\n'; ++i) {
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
      }
    }
    return out;
  }
  static std::string crOnly(std::string text) {
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
  }

  // Frames written without an answer may still be on their way: an
  // exchange of our own goes after them.
  void expectLoggerUntouched() {
    if (!probe_) probe_.emplace(*logger_);
    const ReceivedBeforeProbe seen = probe_->receivedSoFar();
    EXPECT_TRUE(seen.requests.empty());
    EXPECT_EQ(seen.bytes, 0u);
  }

  std::string port() const { return logger_->devicePath(); }

  fs::path dir_;
  std::unique_ptr<sim::SimulatedLogger> logger_;
  std::optional<LoggerProbe> probe_;
};

// No port name that is not a serial port gets anything written to it.
TEST_F(BadInput, PortNamesThatAreNoSerialPort) {
  const fs::path file = write("notes.txt", "keep me\n");
  const std::string fileBefore = readFile(file);
  const auto fileTime = fs::last_write_time(file);
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string port;
    int status;
    const char* text;  // in the error stream (usage) or the report (error 10)
  } cases[] = {
      {"empty", "", 2, "no port given"},
      {"10,000 characters", std::string(10'000, 'x'), 10, "is not ready!"},
      {"10,000 characters after the logger's path", port() + std::string(10'000, '/'), 10, "is not ready!"},
      {"a regular file", file.string(), 10, "is not ready!"},
      {"a directory", dir_.string(), 10, "is not ready!"},
      {"a fifo", fifo.string(), 10, "is not ready!"},
      {"not a terminal", "/dev/null", 10, "is not ready!"},
      {"newline inside", port() + "\nX", 10, "is not ready!"},
      {"trailing blank", port() + " ", 10, "is not ready!"},
      {"shell characters", "/dev/tty*;$(touch x)`id`", 10, "is not ready!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = cli({"--port", c.port, "--yes"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE((c.status == 2 ? r.err : r.out).find(c.text), std::string::npos) << r.out << r.err;
    expectLoggerUntouched();
  }
  EXPECT_EQ(readFile(file), fileBefore);
  EXPECT_EQ(fs::last_write_time(file), fileTime);
  EXPECT_FALSE(fs::exists("x")) << "the port name reached a shell";
}

// A file that programming would not take whole is refused before the port is
// opened: the logger is neither switched to its bootloader nor written.
TEST_F(BadInput, ImageFilesThatAreNoWholeImage) {
  enableServiceMode();
  const images::ImageSource builtIn;
  std::string image12;
  for (int i = 0; i <= builtIn.lastLine(12); ++i) image12 += std::string(builtIn.line(12, i)) + "\n";
  const std::string header = kImage12Header;
  const std::string firstLine = std::string(builtIn.line(12, 0)) + "\n";
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 131 + 7) % 256));
  std::string withNul = firstLine;
  withNul[20] = '\0';

  const struct {
    const char* name;
    std::string content;
    const char* text;
  } cases[] = {
      {"binary garbage", garbage, "header is not a firmware image header"},
      {"only NUL bytes", std::string(1000, '\0'), "header is not a firmware image header"},
      {"a line of 10,000 characters", header + firstLine + std::string(10'000, 'A') + "\n:00000001FF\n",
       "record line 1 "},
      {"a NUL byte inside a record", header + withNul + ":00000001FF\n", "record line 0 "},
      {"no end line", header + image12.substr(0, image12.rfind(":00000001FF")), "not the end record"},
      {"header only", header, "not the end record"},
      {"a blank line amid the records", header + firstLine + "\n" + ":00000001FF\n", "record line 1 "},
      // Sound records, but none programming sends: the start record would
      // erase the logger and the run would end "successfully" with nothing written.
      {"only 16-byte records",
       header +
           ":10000000000102030405060708090A0B0C0D0E0F78\n:10001000101112131415161718191A1B1C1D1E1F68\n:00000001FF\n",
       "no data line to program"},
      {"only an extended address record", header + ":020000040800F2\n:00000001FF\n", "no data line to program"},
      // Each fault named with its line, as an editor counts it.
      {"lower-case digits throughout", lowerCase(header + firstLine + ":00000001FF\n"),
       "record line 1 (counted from 0, header left out; line 10 of the file): its hexadecimal digits are lower case"},
      {"a blank after a header value", "bootloader=3\nbootloader version=0\nclass=26113 \n" + header.substr(46),
       "line 3 (\"class=26113 \"): its value \"26113 \" has a blank"},
      {"a blank line between header lines", "bootloader=3\n\n" + header.substr(13) + firstLine + ":00000001FF\n",
       "line 2 (\"\"): it is blank"},
      {"lines ending in CR alone", crOnly(header + firstLine + ":00000001FF\n"),
       "line 1 (\"bootloader=3\"): its line ends in a carriage return alone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = write("image.txt", c.content);
    const auto r = cli({"--port", port(), "--image", file.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot load image file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was sent"), std::string::npos);
    EXPECT_EQ(readFile(file), c.content);
    expectLoggerUntouched();
    EXPECT_EQ(logger_->mode(), sim::Mode::Application) << "the logger keeps running its programmed image";
  }
  {
    SCOPED_TRACE("a huge file");
    const fs::path file = write("huge.txt", header);
    fs::resize_file(file, images::kMaxImageFileBytes * 4);  // sparse
    const auto r = cli({"--port", port(), "--image", file.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("far larger"), std::string::npos) << r.err;
    EXPECT_EQ(fs::file_size(file), images::kMaxImageFileBytes * 4);
    expectLoggerUntouched();
  }
}

// A switch that is misused, or a value that is not one: a usage error (2)
// naming it, and the logger hears nothing.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* text;
  // A logger's port goes first, so that everything else an update needs is
  // there and only the bad switch can stop it.
  bool withPort = true;
};
// gtest names the case instead of dumping its bytes.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class UsageError : public BadInput, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageError, IsNamedAndTheLoggerHearsNothing) {
  const UsageCase& c = GetParam();
  std::vector<std::string> arguments = c.arguments;
  if (c.withPort) arguments.insert(arguments.begin(), {"--port", port()});
  arguments.push_back("--yes");
  const auto r = cli(arguments);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
  expectLoggerUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Switches, UsageError,
    ::testing::Values(
        UsageCase{"HugeRepeatCount", {"--max-repeats", "99999999999999999999999"}, "--max-repeats needs a number"},
        UsageCase{"JustTooManyRepeats", {"--max-repeats", "1000000"}, "--max-repeats needs a number"},
        UsageCase{"NegativeRepeatCount", {"--max-repeats", "-1"}, "--max-repeats needs a number"},
        UsageCase{"NegativeRepeatCountAfterEquals", {"--max-repeats=-1"}, "--max-repeats needs a number"},
        UsageCase{"RepeatCountWithASign", {"--max-repeats", "+3"}, "--max-repeats needs a number"},
        UsageCase{"RepeatCountInHex", {"--max-repeats", "0x10"}, "--max-repeats needs a number"},
        UsageCase{"RepeatCountAWord", {"--max-repeats", "many"}, "--max-repeats needs a number"},
        UsageCase{"EmptyRepeatCount", {"--max-repeats="}, "--max-repeats needs a number"},
        UsageCase{"MissingRepeatCount", {"--max-repeats"}, "--max-repeats needs a value"},
        UsageCase{"RepeatCountGivenTwice",
                  {"--max-repeats", "1", "--max-repeats=2"},
                  "--max-repeats is given more than once"},
        UsageCase{"MissingPort", {"--port"}, "--port needs a value", false},
        UsageCase{"PortSwallowingTheNextSwitch", {"--port", "--yes"}, "--port needs a value", false},
        UsageCase{"NoPortAtAll", {}, "no port given: use --port PORT", false},
        UsageCase{"SamePortGivenTwice",
                  {"--port", "/dev/ttyUSB0", "--port", "/dev/ttyUSB0"},
                  "\"/dev/ttyUSB0\" is given more than once",
                  false},
        UsageCase{"EmptyPortAmongOthers", {"--port", "/dev/ttyUSB0", "--port", ""}, "no port given", false},
        UsageCase{"MissingImage", {"--image"}, "--image needs a value"},
        UsageCase{"HistoryExportWithAPort",
                  {"--history-export", "rows.jsonl"},
                  "--history-export and --history-import carry the update history in a file; they go alone"},
        UsageCase{"HistoryExportAndImportAtOnce",
                  {"--history-export", "a.jsonl", "--history-import", "b.jsonl"},
                  "they go alone",
                  false},
        UsageCase{"HistoryExportToNoName", {"--history-export="}, "--history-export needs a file name"},
        UsageCase{"UnknownSwitch", {"--frobnicate"}, "unknown argument \"--frobnicate\""},
        UsageCase{"SingleDash", {"-port"}, "unknown argument"}, UsageCase{"BareWord", {"update"}, "unknown argument"},
        UsageCase{"ValueOnAFlag", {"--yes=no"}, "--yes takes no value"},
        // Without service mode: none of them may be ignored, and none may
        // send an image file or skip a check.
        UsageCase{"ImageOutsideServiceMode", {"--image", "/etc/hostname"}, "service-mode options"},
        UsageCase{"ClassCheckOffOutsideServiceMode", {"--no-check-class"}, "service-mode options"},
        UsageCase{"PlatformCheckOffOutsideServiceMode", {"--no-check-platform"}, "service-mode options"},
        // --identify never leaves the application; --read-info needs the
        // bootloader: one of them would be ignored without a word.
        UsageCase{
            "IdentifyAndReadInfo", {"--identify", "--read-info"}, "--identify and --read-info do not go together"},
        UsageCase{"IdentifyWithoutAPort", {"--identify"}, "--identify takes one --port", false},
        // A station finds its own ports and ends only on Ctrl-C: what
        // belongs to one update, or to a station alone, is refused.
        UsageCase{"StationWithAPort", {"--station"}, "--station finds its ports itself: leave out --port"},
        UsageCase{"StationReadingInfo", {"--station", "--read-info"}, "--read-info does not go with --station", false},
        UsageCase{"WatchFolderWithoutAStation", {"--watch-dir", "/tmp"}, "--watch-dir belongs to --station", false},
        UsageCase{"AllPortsWithoutAStation", {"--all-ports"}, "--all-ports belongs to --station"},
        // Every new COM port is a Windows choice; here a folder of links is.
        UsageCase{"StationOnEveryComPort",
                  {"--station", "--all-ports"},
                  "--all-ports is for the COM ports of Windows: give --watch-dir DIR",
                  false},
        // A station's units come and go: one trace file cannot hold them,
        // and writing none without a word would lose what was asked for.
        UsageCase{"StationWithATrace",
                  {"--station", "--trace", "/tmp/zorvik-station-trace"},
                  "--trace does not go with --station",
                  false},
        // A batch's own switches mean nothing to a single update.
        UsageCase{"SkipCurrentOnASingleUpdate", {"--skip-current"}, "--skip-current belongs to --station"},
        UsageCase{"ResultsFileOfASingleUpdate",
                  {"--results-csv", "/tmp/zorvik-results.csv"},
                  "--results-csv belongs to --station"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// A sound data record that is not a full line is passed over by
// programming: the file is sent, and the person sending it hears which
// record's bytes are not written.
TEST_F(BadInput, AShortDataRecordAmidTheImageIsNamedBeforeTheUpdate) {
  enableServiceMode();
  const images::ImageSource builtIn;
  const fs::path file = write("image.txt", image12File(5, ":10000000000102030405060708090A0B0C0D0E0F78\n"));
  const auto r = cli({"--port", port(), "--image", file.string(), "--no-history"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("image file \"" + file.string() +
                       "\": 1 data record is not a full line of 64 bytes and will "
                       "not be written (programming sends full lines only): record line 5 (counted from 0, header "
                       "left out; line 14 of the file)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(logger_->flashWrites().size(), static_cast<std::size_t>(builtIn.lastLine(12)))
      << "every full line was written, the short one not";
}

// A trace empties the file it is written to: a path that names the history,
// the image being sent, the port, a device or another program's file is
// refused before the logger hears anything, and that file stays as it was.
TEST_F(BadInput, TraceFilesThatWouldDestroyAFile) {
  enableServiceMode();
  const fs::path imageFile = write("image.txt", image12File());
  const fs::path history = write("history.sqlite", std::string("SQLite format 3\0", 16) + "rows");
  const fs::path notes = write("notes.txt", "keep me\n");
  const fs::path almostTrace = write("almost.trace", "zorvik-line-trace 2\n");
  const fs::path portLink = dir_ / "logger";
  fs::create_symlink(port(), portLink);
  ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  const fs::path defaultHistory = dir_ / "data" / "zorvik-updater" / "history.sqlite";
  const std::vector<std::string> update = {"--port", port(), "--yes", "--image", imageFile.string()};

  const struct {
    const char* name;
    std::string trace;
    std::vector<std::string> more;  // after the update's own arguments
    const char* text;
  } cases[] = {
      {"the named history", history.string(), {"--history-db", history.string()}, "is the update history"},
      {"the named history under another name",
       (dir_ / "." / "history.sqlite").string(),
       {"--history-db", history.string()},
       "is the update history"},
      {"the default history, not made yet", defaultHistory.string(), {}, "is the update history"},
      {"the image file", imageFile.string(), {}, "is the image file to be sent"},
      {"the port", port(), {}, "is the port"},
      {"a link to the port", portLink.string(), {}, "is the port"},
      {"a device", "/dev/null", {}, "is a device"},
      {"a folder", dir_.string(), {}, "is a folder"},
      {"another program's file", notes.string(), {}, "exists and is not a trace of this program"},
      {"a file that only looks like a trace", almostTrace.string(), {}, "exists and is not a trace of this program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = fs::is_regular_file(c.trace) ? readFile(c.trace) : std::string();
    std::vector<std::string> arguments = update;
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    arguments.insert(arguments.end(), {"--trace", c.trace});
    const auto r = cli(arguments);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("--trace \"" + c.trace + "\" " + c.text), std::string::npos) << r.err;
    if (fs::is_regular_file(c.trace)) {
      EXPECT_EQ(readFile(c.trace), before);
    }
    expectLoggerUntouched();
  }
  EXPECT_FALSE(fs::exists(defaultHistory.parent_path())) << "nothing was made in place of the history";
  {
    SCOPED_TRACE("with several ports, each port's own trace file");
    const fs::path trace = dir_ / "two";
    const std::vector<std::string> files = cli::traceFilesFor(trace.string(), {port(), portLink.string()});
    std::ofstream(files[1]) << "keep me too\n";
    const auto r = cli({"--port", port(), "--port", portLink.string(), "--yes", "--trace", trace.string()});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(readFile(files[1]), "keep me too\n");
    expectLoggerUntouched();
  }
  // What may be written: a new file, an empty one, and an earlier trace.
  const fs::path empty = write("empty.trace", "");
  const fs::path earlier = write("earlier.trace", std::string(link::kTraceHeader) + "\n0 # open /dev/pts/99\n");
  for (const fs::path& trace : {dir_ / "new.trace", empty, earlier}) {
    SCOPED_TRACE(trace.string());
    const auto r = cli({"--port", port(), "--yes", "--no-history", "--trace", trace.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string written = readFile(trace);
    EXPECT_EQ(written.rfind(std::string(link::kTraceHeader) + "\n", 0), 0u);
    EXPECT_EQ(written.find("/dev/pts/99"), std::string::npos) << "the earlier trace was replaced";
    EXPECT_NE(written.find("# open " + port()), std::string::npos);
  }
  ::unsetenv("XDG_DATA_HOME");
}

// The limits themselves still work: 999999 repeats and flags given twice.
TEST_F(BadInput, LargestRepeatCountAndRepeatedFlagsAreAccepted) {
  const auto r = cli({"--port", port(), "--yes", "--yes", "--read-info", "--read-info", "--max-repeats", "999999"});
  EXPECT_EQ(r.status, 70) << r.err;
}

}  // namespace
}  // namespace zorvik::testing
