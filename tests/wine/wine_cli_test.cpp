// The Windows build of the command-line updater, run under Wine against the
// simulated logger on a pseudo-terminal that the prefix maps as a COM port.
// Proves the Win32 serial backend, the console handling and the registry
// port list on the Win32 API as Wine implements it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "sim/simulated_logger.h"
#include "tests/wine/wine_session.h"

namespace zorvik::wine {
namespace {

using sim::FaultKind;
using sim::LoggerConfig;
using sim::Request;
using sim::SimulatedLogger;

// The data lines of an image text as its file holds them: every 64-byte
// type-0 record, by address. Read straight from the committed text, so the
// comparison does not go through the catalogue the updater sends from.
std::map<std::uint16_t, std::string> dataLinesOfImageText(const std::string& file) {
  std::ifstream in(std::string(ZORVIK_FIRMWARE_DIR) + "/" + file);
  std::map<std::uint16_t, std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(":40", 0) != 0 || line.substr(7, 2) != "00") continue;
    lines[static_cast<std::uint16_t>(std::stoul(line.substr(3, 4), nullptr, 16))] = line;
  }
  return lines;
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

class WineCli : public ::testing::Test {
 protected:
  void startLogger(const LoggerConfig& config) {
    logger_ = std::make_unique<SimulatedLogger>(config);
    if (!logger_->start()) GTEST_SKIP() << "no pseudo-terminal available";
  }

  WineSession wine_;
  std::unique_ptr<SimulatedLogger> logger_;
};

struct UpdateCase {
  const char* name;
  const char* imageFile;
  LoggerConfig config;
  const char* port;
  const char* successText;
  bool vectorTableLast;
};

// Generation 2 (image 5: bootloader 2.1, platform 4, print 10) and generation
// 3 (the simulator's defaults fit image 12), each on a COM port of its own:
// one digit and two, since "\\.\" must reach both alike.
LoggerConfig generation2() {
  LoggerConfig c;
  c.bootloaderId = 0xC801;
  c.bootloaderVersion = 0x0001;
  c.platform = c.upidPlatform = 4;
  c.print = c.upidPrint = 10;
  c.appVersion = 0x052A;
  return c;
}

const UpdateCase kUpdates[] = {
    {"generation 2, image 5", "image05.txt", generation2(), "COM5", "Update ZorvikB V5.42 succesfully completed.",
     false},
    {"generation 3, image 12", "image12.txt", LoggerConfig{}, "COM12", "Update ZorvikB V6.26 succesfully completed.",
     true},
};

TEST_F(WineCli, FullUpdateProgramsTheWholeImage) {
  for (const auto& c : kUpdates) {
    SCOPED_TRACE(c.name);
    startLogger(c.config);
    if (IsSkipped()) return;
    wine_.mapPort(c.port, logger_->devicePath());

    const RunResult r = wine_.runUpdater({"--port", c.port, "--yes"});

    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.successText), std::string::npos) << r.out;
    const auto expected = dataLinesOfImageText(c.imageFile);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(logger_->flash(), expected);
    const auto writes = logger_->flashWrites();
    EXPECT_EQ(writes.size(), expected.size()) << "every data line written once";
    // The vector table (address 03DF) of a generation-3 image goes last.
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().address == 0x03DF, c.vectorTableLast);
    EXPECT_EQ(logger_->restarts(), 1);
    logger_.reset();
  }
}

TEST_F(WineCli, MissingPortIsNotReady) {
  wine_.unmapPort("COM9");
  const RunResult r = wine_.runUpdater({"--port", "COM9", "--yes"});
  EXPECT_EQ(r.status, 10) << r.out << r.err;
  EXPECT_NE(r.out.find("Aborted because serial port \"COM9\" is not ready!"), std::string::npos) << r.out;
}

TEST_F(WineCli, SilentLoggerIsRepeatedThenGivenUp) {
  startLogger({});
  if (IsSkipped()) return;
  logger_->injectFault({FaultKind::NoAnswer, Request::IdentityQuery, 0, 1000});
  wine_.mapPort("COM5", logger_->devicePath());

  const RunResult r = wine_.runUpdater({"--port", "COM5", "--yes", "--max-repeats", "1"});

  EXPECT_EQ(r.status, 30) << "signal " << r.signal << "\n" << r.out << r.err;
  EXPECT_EQ(countOf(r.out, "Start at serial port \"COM5\""), 2) << r.out;
  EXPECT_NE(r.out.find("Repeat update because communication error!"), std::string::npos) << r.out;
  EXPECT_TRUE(logger_->flashWrites().empty());
}

// Wine turns SIGINT into CTRL_C_EVENT for the process's console control
// handlers, so this reaches the same handler a Ctrl-C in a console does.
TEST_F(WineCli, InterruptCancelsTheRunAndFreesThePort) {
  LoggerConfig paced;
  paced.wireTiming = true;  // slow enough to be interrupted mid-programming
  startLogger(paced);
  if (IsSkipped()) return;
  wine_.mapPort("COM5", logger_->devicePath());

  Child updater = wine_.startUpdater({"--port", "COM5", "--yes"});
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (logger_->flashWrites().size() < 3 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(logger_->flashWrites().size(), 3u) << "programming never started";
  updater.signal(SIGINT);
  const RunResult r = updater.wait(std::chrono::seconds(60));

  EXPECT_EQ(r.status, 20) << r.out << r.err;
  EXPECT_NE(r.out.find("Process cancelled!"), std::string::npos) << r.out;
  EXPECT_LT(logger_->flashWrites().size(), dataLinesOfImageText("image12.txt").size());
  // The port was released: a second run gets it and completes the update.
  const RunResult again = wine_.runUpdater({"--port", "COM5", "--yes", "--read-info"});
  EXPECT_NE(again.out.find("Start at serial port \"COM5\""), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("is not ready"), std::string::npos) << again.out;
}

// A port held by one run must be refused to a second (error 10). Wine does
// not enforce exclusive opening of a COM port, so there the second run gets
// the port and the check can only be skipped; real Windows refuses it.
TEST_F(WineCli, PortHeldByAnotherRunIsNotReady) {
  LoggerConfig paced;
  paced.wireTiming = true;
  startLogger(paced);
  if (IsSkipped()) return;
  wine_.mapPort("COM5", logger_->devicePath());
  Child holder = wine_.startUpdater({"--port", "COM5", "--yes"});
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (logger_->flashWrites().empty() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(logger_->flashWrites().empty()) << "the first run never started programming";

  const RunResult second = wine_.runUpdater({"--port", "COM5", "--read-info", "--max-repeats", "0"});
  holder.signal(SIGKILL);
  if (second.status != 10) {
    GTEST_SKIP() << "Wine let a second program open COM5 while the first held it (status " << second.status
                 << "): exclusive opening needs real Windows to be tested";
  }
  EXPECT_NE(second.out.find("Aborted because serial port \"COM5\" is not ready!"), std::string::npos) << second.out;
}

std::string withoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Wine keeps a key's values sorted by name, so the map's enumeration order
// here is Serial0, USBSER000, VCP0, VCP1, vcp2. The loggers' (VCP) ports come
// first in that order, unsorted, the duplicate kept; then every other port
// of the map, then COM5, which only a link of the prefix makes (as a
// technician maps a port under Wine; Windows itself has the map miss a port
// a program makes). COM7's adapter is in the device tree, which tells
// its USB vendor, product and serial number.
TEST_F(WineCli, ListPortsShowsEveryPortTheLoggersFirst) {
  // The map is a volatile key that Wine fills at the start of every session;
  // its values can be replaced, but a deleted key cannot be made again.
  const std::string key = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
  ASSERT_EQ(wine_.run({"reg", "delete", key, "/va", "/f"}).status, 0);
  const std::pair<const char*, const char*> values[] = {{"\\Device\\VCP0", "COM7"},
                                                        {"\\Device\\Serial0", "COM1"},
                                                        {"\\Device\\VCP1", "COM3"},
                                                        {"\\device\\vcp2", "COM3"},
                                                        {"\\Device\\USBSER000", "COM4"}};
  for (const auto& [name, data] : values) {
    const RunResult added = wine_.run({"reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", data, "/f"});
    ASSERT_EQ(added.status, 0) << added.out << added.err;
  }
  const std::string bus = "HKLM\\System\\CurrentControlSet\\Enum\\FTDIBUS";
  const std::string device = bus + "\\VID_0403+PID_6015+FT4ABC12A\\0000";
  const std::vector<std::vector<std::string>> deviceValues = {
      {device, "/v", "ClassGUID", "/t", "REG_SZ", "/d", "{4d36e978-e325-11ce-bfc1-08002be10318}"},
      {device + "\\Device Parameters", "/v", "PortName", "/t", "REG_SZ", "/d", "COM7"}};
  for (const auto& value : deviceValues) {
    std::vector<std::string> command{"reg", "add"};
    command.insert(command.end(), value.begin(), value.end());
    command.push_back("/f");
    const RunResult added = wine_.run(command);
    ASSERT_EQ(added.status, 0) << added.out << added.err;
  }
  wine_.mapPort("COM5", "/dev/null");

  const RunResult listed = wine_.runUpdater({"--list-ports"});
  // After the map's own: Wine's ports for the host's serial devices (COM1
  // among them, also in the map), and COM5.
  std::string others;
  for (const std::string& port : wine_.comLinks()) {
    if (port != "COM1" && port != "COM3" && port != "COM4" && port != "COM7") others += port + "\n";
  }
  wine_.run({"reg", "delete", bus, "/f"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(withoutCarriageReturns(listed.out),
            "COM7  logger adapter  usb 0403:6015  serial FT4ABC12\n"
            "COM3  logger adapter\nCOM3  logger adapter\n"
            "COM1\nCOM4\n" +
                others);
  EXPECT_NE(others.find("COM5\n"), std::string::npos) << "a port only the DOS devices know is listed";
}

}  // namespace
}  // namespace zorvik::wine

namespace zorvik::wine {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A COM port Wine maps from a link of its prefix is in no serial port map,
// as a port a program makes on Windows is not: the doctor notes that and
// lets the open decide. COM5 opens and its logger answers: nothing failed.
// COM9 is nowhere: the open fails, and with it the verdict.
TEST_F(WineCli, DoctorJudgesAPortByWhatWasTried) {
  startLogger({});
  if (IsSkipped()) return;
  wine_.mapPort("COM5", logger_->devicePath());
  wine_.unmapPort("COM9");

  const RunResult there = wine_.runUpdater({"--doctor", "--port", "COM5"});
  const std::vector<std::string> lines = linesOf(there.out);
  EXPECT_EQ(there.status, 0) << there.out;
  ASSERT_EQ(lines.size(), 4u) << there.out;
  EXPECT_EQ(lines[0],
            "ok      serial-map: COM5 is not in the serial port map (HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM), so its "
            "driver is unknown; the open below tells whether the port is there");
  EXPECT_EQ(lines[1].rfind("ok      open: opened COM5", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("ok      logger: a logger answers", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "summary: 3 ok, 0 warnings, 0 failed: nothing stops an update");

  const RunResult absent = wine_.runUpdater({"--doctor", "--port", "COM9"});
  const std::vector<std::string> absentLines = linesOf(absent.out);
  EXPECT_EQ(absent.status, 1) << absent.out;
  ASSERT_EQ(absentLines.size(), 3u) << absent.out;
  EXPECT_EQ(absentLines[1].rfind("fail    open: cannot open COM9: ", 0), 0u) << absentLines[1];
  EXPECT_EQ(absentLines[2],
            "summary: 1 ok, 0 warnings, 1 failed: an update cannot work until the failed checks are fixed");
}

}  // namespace
}  // namespace zorvik::wine

namespace zorvik::wine {
namespace {

// What a terminal shows of a text: Wine's console draws on the terminal with
// cursor and erase sequences of its own, which are taken out here; what is
// left is the text as the person reads it.
// It moves the cursor forward over blanks instead of writing them.
std::string shownText(const std::string& raw) {
  static const std::regex forward("\x1b\\[([0-9]*)C");
  static const std::regex consoleControl("\x1b\\[[?0-9;]*[A-Za-z]");
  std::string text;
  std::size_t from = 0;
  for (std::sregex_iterator it(raw.begin(), raw.end(), forward), end; it != end; ++it) {
    text += raw.substr(from, static_cast<std::size_t>(it->position()) - from);
    text += std::string(it->str(1).empty() ? 1u : std::stoul(it->str(1)), ' ');
    from = static_cast<std::size_t>(it->position() + it->length());
  }
  text += raw.substr(from);
  text = std::regex_replace(text, consoleControl, "");
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The command line in a console, as in a terminal window: Wine's console
// takes the virtual-terminal mode but shows the sequences as text, so the
// program must find that out and write plain lines - no colour, no lines
// written over each other.
TEST_F(WineCli, ConsoleThatShowsSequencesAsTextGetsPlainLines) {
  const char* script = "/usr/bin/script";
  if (::access(script, X_OK) != 0) GTEST_SKIP() << "no script(1) to give the program a terminal";
  wine_.unmapPort("COM9");
  ::setenv("TERM", "xterm", 1);
  const std::string command = std::string(ZORVIK_WINE) + " " + ZORVIK_WINDOWS_EXE + " --port COM9 --yes";
  Child child({script, "-qec", command, "/dev/null"},
              std::filesystem::path(ZORVIK_WINE_OUTPUT_DIR) / ("console-" + std::to_string(::getpid())));
  const RunResult r = child.wait(std::chrono::seconds(120));
  EXPECT_EQ(r.status, 10) << r.out << r.err;
  const std::string shown = shownText(r.out);
  EXPECT_NE(shown.find("\nAborted because serial port \"COM9\" is not ready!\n"), std::string::npos) << shown;
  for (const char* sequence : {"\x1b", "[31m", "[32m", "[0m", "[J", "[K"}) {
    EXPECT_EQ(shown.find(sequence), std::string::npos) << "shown as text: " << sequence << "\n" << shown;
  }
}

}  // namespace
}  // namespace zorvik::wine
