// The station of the Windows command line under Wine: loggers are plugged in
// and pulled out by adding and removing the prefix's COM port links while
// it runs, which it finds by listing the ports (Wine sends no device
// notifications for those links).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "history/sqlite_history.h"
#include "sim/simulated_logger.h"
#include "tests/wine/wine_session.h"

namespace zorvik::wine {
namespace {

namespace fs = std::filesystem;
using sim::LoggerConfig;
using sim::SimulatedLogger;

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The line that holds `part`; empty when none does.
std::string lineWith(const std::string& text, const std::string& part) {
  for (const std::string& line : linesOf(text)) {
    if (line.find(part) != std::string::npos) return line;
  }
  return {};
}

// For one scope, the programs started read their arguments as UTF-8: Wine
// reads the command line's bytes in the locale's character set.
class Utf8Arguments {
 public:
  Utf8Arguments() {
    if (const char* old = std::getenv("LC_ALL")) old_ = old;
    ::setenv("LC_ALL", "C.UTF-8", 1);
  }
  ~Utf8Arguments() {
    if (old_) ::setenv("LC_ALL", old_->c_str(), 1);
    else ::unsetenv("LC_ALL");
  }
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

 private:
  std::optional<std::string> old_;
};

class WineStation : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(ZORVIK_WINE_OUTPUT_DIR) / ("station-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A logger with its own serial number plugged in as `com`.
  SimulatedLogger* plugIn(const std::string& com, std::uint32_t serial, bool paced = false) {
    LoggerConfig config;
    config.serialNumber = serial;
    config.wireTiming = paced;  // minutes of programming: time to pull it out
    loggers_.push_back(std::make_unique<SimulatedLogger>(config));
    if (!loggers_.back()->start()) return nullptr;
    wine_.mapPort(com, loggers_.back()->devicePath());
    return loggers_.back().get();
  }

  // Waits until the station's output holds `part` `times` times; the
  // station's own lines are what tells what it has done.
  static bool printed(const Child& station, const std::string& part, int times = 1) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (std::chrono::steady_clock::now() < giveUp) {
      if (countOf(station.outputSoFar(), part) >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  WineSession wine_;
  fs::path folder_;
  std::vector<std::unique_ptr<SimulatedLogger>> loggers_;
};

// Three loggers plugged in one after another, the third pulled out in the
// middle of its update; then Ctrl-C. The machine's own COM ports (Wine's,
// there at the start) are left alone with --all-ports.
TEST_F(WineStation, ThreeLoggersPluggedInOneAfterAnotherAndOnePulledOut) {
  const fs::path db = folder_ / "history.sqlite";
  // A name outside the ANSI code page, as a user folder may have.
  const fs::path csv = folder_ / "Ergebnisse Jürgen.csv";
  const Utf8Arguments utf8;
  Child station = wine_.startUpdater({"--station", "--all-ports", "--yes", "--history-db", windowsPath(db.string()),
                                      "--results-csv", windowsPath(csv.string())});
  ASSERT_TRUE(printed(station, "Station: every logger plugged in")) << station.outputSoFar();
  EXPECT_NE(station.outputSoFar().find("Watching the serial ports (every COM port plugged in after the start)"),
            std::string::npos)
      << station.outputSoFar();

  const std::map<std::string, std::uint32_t> serials = {{"COM11", 700011}, {"COM12", 700012}, {"COM13", 700013}};
  for (const std::string com : {"COM11", "COM12"}) {
    SCOPED_TRACE(com);
    if (plugIn(com, serials.at(com)) == nullptr) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_TRUE(printed(station, "PASS " + com)) << station.outputSoFar();
  }
  SimulatedLogger* pulled = plugIn("COM13", serials.at("COM13"), true);
  if (pulled == nullptr) GTEST_SKIP() << "no pseudo-terminal available";
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (pulled->flashWrites().size() < 3 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(pulled->flashWrites().size(), 3u) << "programming never started\n" << station.outputSoFar();
  wine_.unmapPort("COM13");
  ASSERT_TRUE(printed(station, "UNPLUGGED COM13")) << station.outputSoFar();

  station.signal(SIGINT);
  const RunResult r = station.wait(std::chrono::seconds(60));
  // None failed, but the one pulled out is left in its bootloader.
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(countOf(r.out, " START "), 3) << "only the ports plugged in after the start\n" << r.out;
  for (const auto& [com, serial] : serials) {
    const std::string word = com == "COM13" ? "UNPLUGGED " : "PASS ";
    const std::string line = lineWith(r.out, word + com);
    EXPECT_NE(line.find("serial " + std::to_string(serial)), std::string::npos) << line;
    EXPECT_EQ(line.find("left in bootloader") != std::string::npos, com == "COM13") << line;
  }
  // The counters after each result, then the last word.
  const std::vector<std::string> counters = {
      "passed 1, failed 0, total 1", "passed 2, failed 0, total 2",
      "passed 2, failed 0, unplugged 1, total 3; left in bootloader 1",
      "Station stopped: passed 2, failed 0, unplugged 1, total 3; left in bootloader 1"};
  std::size_t from = 0;
  for (const std::string& line : counters) {
    const std::size_t at = r.out.find(line, from);
    EXPECT_NE(at, std::string::npos) << "in order: " << line << "\n" << r.out;
    if (at != std::string::npos) from = at + line.size();
  }

  // The first two got the whole image; the one pulled out did not.
  ASSERT_EQ(loggers_.size(), 3u);
  EXPECT_EQ(loggers_[0]->flashWrites().size(), loggers_[1]->flashWrites().size());
  EXPECT_GT(loggers_[0]->flashWrites().size(), pulled->flashWrites().size());
  EXPECT_EQ(pulled->mode(), sim::Mode::Bootloader);

  // The results file: a header and one record per logger, in result order.
  std::ifstream file(csv);
  ASSERT_TRUE(file.is_open()) << "no results file " << csv;
  std::stringstream content;
  content << file.rdbuf();
  const std::vector<std::string> records = linesOf(content.str());
  ASSERT_EQ(records.size(), 4u) << content.str();
  const std::pair<const char*, const char*> expected[] = {
      {",PASS,COM11,", ",700011,"}, {",PASS,COM12,", ",700012,"}, {",UNPLUGGED,COM13,", ",700013,"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_NE(records[i + 1].find(expected[i].first), std::string::npos) << records[i + 1];
    EXPECT_NE(records[i + 1].find(expected[i].second), std::string::npos) << records[i + 1];
  }
  EXPECT_NE(records[3].find("adapter unplugged"), std::string::npos) << records[3];

  // The update history: a finished station row per logger, read with the
  // Linux store.
  history::SqliteHistory store(db.string());
  std::map<std::uint32_t, history::UpdateRow> rows;
  for (const history::UpdateRow& row : store.rows()) rows[row.serialNumber.value_or(0)] = row;
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& [com, serial] : serials) {
    SCOPED_TRACE(com);
    ASSERT_EQ(rows.count(serial), 1u);
    const history::UpdateRow& row = rows.at(serial);
    EXPECT_EQ(row.state, history::RowState::Finished);
    EXPECT_EQ(row.start.frontEnd, "station");
    ASSERT_TRUE(row.end.has_value());
    EXPECT_EQ(row.end->resultCode == 0, com != "COM13") << row.end->resultText;
    if (com == "COM13") {
      EXPECT_EQ(row.end->resultText, "adapter unplugged");
    }
  }
}

// The FTDI driver's device entry for a COM port, as the device tree keeps
// it: the station reads the adapter's USB vendor from it. Removed again at
// the end, the prefix being shared by the tests.
class FtdiDeviceEntry {
 public:
  FtdiDeviceEntry(WineSession& wine, const std::string& com) : wine_(wine) {
    const std::string device = kBus + "\\VID_0403+PID_6001+FT7STA01A\\0000";
    const std::vector<std::vector<std::string>> values = {
        {device, "/v", "ClassGUID", "/t", "REG_SZ", "/d", "{4d36e978-e325-11ce-bfc1-08002be10318}"},
        {device + "\\Device Parameters", "/v", "PortName", "/t", "REG_SZ", "/d", com}};
    for (const auto& value : values) {
      std::vector<std::string> command{"reg", "add"};
      command.insert(command.end(), value.begin(), value.end());
      command.push_back("/f");
      const RunResult added = wine_.run(command);
      made_ = added.status == 0;
      if (!made_) break;
    }
  }
  ~FtdiDeviceEntry() { wine_.run({"reg", "delete", kBus, "/f"}); }
  FtdiDeviceEntry(const FtdiDeviceEntry&) = delete;
  FtdiDeviceEntry& operator=(const FtdiDeviceEntry&) = delete;
  bool made() const { return made_; }

 private:
  inline static const std::string kBus = "HKLM\\System\\CurrentControlSet\\Enum\\FTDIBUS";
  WineSession& wine_;
  bool made_ = false;
};

// Without --all-ports only the loggers' adapters count: a new port whose
// USB vendor is not theirs is left alone, even with a logger on it.
TEST_F(WineStation, WithoutAllPortsOnlyTheLoggersAdaptersAreTaken) {
  FtdiDeviceEntry adapter(wine_, "COM14");
  ASSERT_TRUE(adapter.made());
  Child station = wine_.startUpdater({"--station", "--yes", "--no-history"});
  ASSERT_TRUE(printed(station, "Station: every logger plugged in")) << station.outputSoFar();
  EXPECT_NE(station.outputSoFar().find("(COM ports of the loggers' adapters, USB vendor 0403)"), std::string::npos)
      << station.outputSoFar();

  SimulatedLogger* other = plugIn("COM15", 700015);
  if (other == nullptr) GTEST_SKIP() << "no pseudo-terminal available";
  SimulatedLogger* logger = plugIn("COM14", 700014);
  if (logger == nullptr) GTEST_SKIP() << "no pseudo-terminal available";
  ASSERT_TRUE(printed(station, "PASS COM14")) << station.outputSoFar();

  station.signal(SIGINT);
  const RunResult r = station.wait(std::chrono::seconds(60));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(countOf(r.out, " START "), 1) << r.out;
  EXPECT_NE(r.out.find("Station stopped: passed 1, failed 0, total 1"), std::string::npos) << r.out;
  EXPECT_TRUE(other->flashWrites().empty()) << "the port of another adapter was written to";
  EXPECT_FALSE(logger->flashWrites().empty());
}

}  // namespace
}  // namespace zorvik::wine
