// The station window of the Windows application under Wine: loggers plugged
// in and pulled out by adding and removing the prefix's COM port links
// while the pilot watches the window (Wine sends no device notification for
// those links: the window finds them by reading the ports again).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "history/sqlite_history.h"
#include "sim/simulated_logger.h"
#include "tests/wine/window_fixture.h"

namespace zorvik::wine {
namespace {

namespace fs = std::filesystem;

void removeHistory(const fs::path& file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix);
}

// Waits until the running pilot has printed `line` (an observation's start).
bool observed(const Child& pilot, const std::string& line) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (std::chrono::steady_clock::now() < giveUp) {
    const std::string out = pilot.outputSoFar();
    if (out.find(line) != std::string::npos) return true;
    if (out.find("FAIL:") != std::string::npos) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class WineStationWindow : public WineWindow {
 protected:
  sim::SimulatedLogger* plugIn(const std::string& com, std::uint32_t serial, bool paced = false) {
    sim::LoggerConfig config;
    config.serialNumber = serial;
    config.wireTiming = paced;  // minutes of programming: time to pull it out
    loggers_.push_back(std::make_unique<sim::SimulatedLogger>(config));
    if (!loggers_.back()->start()) return nullptr;
    wine_.mapPort(com, loggers_.back()->devicePath());
    return loggers_.back().get();
  }
  std::vector<std::unique_ptr<sim::SimulatedLogger>> loggers_;
};

// Three loggers plugged in one after another, the third pulled out in the
// middle of its update: a tile each with its result, the counters, a record
// each in the results file and a station row each in the update history.
TEST_F(WineStationWindow, ThreeLoggersPluggedInOneAfterAnotherAndOnePulledOut) {
  const std::string appData = localAppData();
  ASSERT_FALSE(appData.empty());
  const fs::path history = fs::path(unixPath(appData)) / "zorvik-updater" / "history.sqlite";
  removeHistory(history);  // the rows of the prefix's earlier updates
  const fs::path csv = fs::path(ZORVIK_WINE_OUTPUT_DIR) / ("station-results-" + std::to_string(::getpid()) + ".csv");
  fs::remove(csv);

  std::vector<std::string> commands = {
      "launch --station --all-ports", "listen", "dialog 20 Confirm", "answer Confirm Yes",
      // Before the first port comes: the host plugs in once it reads the counters.
      "dialog 20 Station", "wait-text stationCounters 30 Passed 0",
      "set-text stationResultsFile " + windowsPath(csv.string()), "wait-text stationCounters 240 Passed 1",
      "wait-text stationCounters 240 Passed 2", "wait-text stationCounters 240 Unplugged 1"};
  for (const auto& c : screenshotCommands("station")) commands.push_back(c);
  for (int tile = 0; tile < 3; ++tile) {
    for (const char* part : {"port", "details", "result", "text"}) {
      commands.push_back("text tile" + std::to_string(tile) + "." + part);
    }
  }
  // Each result spoken as it comes, on its tile (its text is the port).
  for (int i = 0; i < 3; ++i) commands.emplace_back("event 10 live-region");
  for (const char* c : {"text stationNotice", "close-window Station", "gone 30 Station", "close", "wait-exit 30"}) {
    commands.emplace_back(c);
  }
  Child pilot = startPilot(commands);

  const std::map<std::string, std::uint32_t> serials = {{"COM21", 700021}, {"COM22", 700022}, {"COM23", 700023}};
  ASSERT_TRUE(observed(pilot, "text stationCounters: Passed 0")) << pilot.outputSoFar();
  const char* waitFor[] = {"text stationCounters: Passed 1", "text stationCounters: Passed 2"};
  int step = 0;
  for (const std::string com : {"COM21", "COM22"}) {
    if (plugIn(com, serials.at(com)) == nullptr) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_TRUE(observed(pilot, waitFor[step++])) << com << "\n" << pilot.outputSoFar();
  }
  sim::SimulatedLogger* pulled = plugIn("COM23", serials.at("COM23"), true);
  if (pulled == nullptr) GTEST_SKIP() << "no pseudo-terminal available";
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (pulled->flashWrites().size() < 3 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(pulled->flashWrites().size(), 3u) << "programming never started\n" << pilot.outputSoFar();
  wine_.unmapPort("COM23");

  const Transcript t = transcriptOf(pilot.wait(std::chrono::seconds(300)));
  ASSERT_TRUE(t.completed()) << t.raw;
  EXPECT_EQ(t.last("text stationCounters"),
            "Passed 2    Failed 0    Unplugged 1    Stopped 0    Total 3    left in bootloader 1");
  EXPECT_NE(t.first("text stationNotice").find("every COM port plugged in after the start"), std::string::npos)
      << t.first("text stationNotice");
  // The tiles in the order the ports came.
  const std::pair<const char*, const char*> tiles[] = {{"COM21", "PASS"}, {"COM22", "PASS"}, {"COM23", "UNPLUGGED"}};
  for (int i = 0; i < 3; ++i) {
    const std::string tile = "text tile" + std::to_string(i);
    SCOPED_TRACE(tile);
    EXPECT_EQ(t.first(tile + ".port"), tiles[i].first);
    EXPECT_EQ(t.first(tile + ".result"), tiles[i].second);
    EXPECT_NE(t.first(tile + ".details").find("serial " + std::to_string(serials.at(tiles[i].first))),
              std::string::npos)
        << t.first(tile + ".details");
  }
  EXPECT_EQ(t.all("event live-region"), (std::vector<std::string>{"COM21", "COM22", "COM23"}))
      << "every result is announced on its own tile";
  EXPECT_NE(t.first("text tile2.text").find("adapter unplugged"), std::string::npos) << t.first("text tile2.text");
  EXPECT_NE(t.first("text tile0.text").find("image 6.26"), std::string::npos) << t.first("text tile0.text");

  // The results file: a header and one record per logger, in result order.
  std::ifstream file(csv);
  std::vector<std::string> records;
  for (std::string line; std::getline(file, line);) records.push_back(line);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_NE(records[1].find(",PASS,COM21,"), std::string::npos) << records[1];
  EXPECT_NE(records[2].find(",PASS,COM22,"), std::string::npos) << records[2];
  EXPECT_NE(records[3].find(",UNPLUGGED,COM23,"), std::string::npos) << records[3];
  fs::remove(csv);

  // The update history: a finished station row per logger.
  ASSERT_TRUE(fs::exists(history)) << "no history at " << history;
  std::map<std::uint32_t, history::UpdateRow> rows;
  for (const history::UpdateRow& row : history::SqliteHistory(history.string()).rows()) {
    rows[row.serialNumber.value_or(0)] = row;
  }
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& [com, serial] : serials) {
    SCOPED_TRACE(com);
    ASSERT_EQ(rows.count(serial), 1u);
    const history::UpdateRow& row = rows.at(serial);
    EXPECT_EQ(row.state, history::RowState::Finished);
    EXPECT_EQ(row.start.frontEnd, "station");
    ASSERT_TRUE(row.end.has_value());
    EXPECT_EQ(row.end->resultText,
              com == "COM23" ? "adapter unplugged" : "Update ZorvikB V6.26 succesfully completed.");
  }
}

// Closing the window during an update asks first; "Yes" stops the update
// ("station stopped" in the history) and the window goes once the run has
// ended.
TEST_F(WineStationWindow, ClosingDuringAnUpdateAsksThenStopsIt) {
  const std::string appData = localAppData();
  ASSERT_FALSE(appData.empty());
  const fs::path history = fs::path(unixPath(appData)) / "zorvik-updater" / "history.sqlite";
  removeHistory(history);
  Child pilot = startPilot({"launch --station --all-ports", "dialog 20 Confirm", "answer Confirm Yes",
                            "dialog 20 Station", "wait-text stationCounters 30 Passed 0",
                            "wait-text tile0.details 120 serial 700024", "close-window Station", "dialog 10 Confirm",
                            "answer Confirm Yes", "gone 120 Station", "close", "wait-exit 30"});
  ASSERT_TRUE(observed(pilot, "text stationCounters: Passed 0")) << pilot.outputSoFar();
  if (plugIn("COM24", 700024, true) == nullptr) GTEST_SKIP() << "no pseudo-terminal available";

  const Transcript t = transcriptOf(pilot.wait(std::chrono::seconds(300)));
  ASSERT_TRUE(t.completed()) << t.raw;
  const std::vector<std::string> questions = t.all("dialog Confirm");
  ASSERT_EQ(questions.size(), 2u) << t.raw;
  EXPECT_EQ(questions[1],
            "Updates are running; a logger stopped now stays in its bootloader until it is updated again.\\n"
            "Do you really stop the station ?");
  EXPECT_EQ(t.first("exit"), "0");
  const auto rows = history::SqliteHistory(history.string()).rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].serialNumber, 700024u);
  ASSERT_TRUE(rows[0].end.has_value());
  EXPECT_EQ(rows[0].end->resultText, "station stopped");
}

// "Info" -> "Station" asks first; "No" opens nothing and leaves the main
// window as it was.
TEST_F(WineStationWindow, TheMenuEntryAsksFirstAndNoOpensNothing) {
  // "Firmware", "History", "Check port", "About", then "Station".
  const Transcript t = pilot({"launch", "keys f10 down down down down down enter", "dialog 10 Confirm",
                              "answer Confirm No", "absent Station", "close", "wait-exit 20"});
  ASSERT_TRUE(t.completed()) << t.raw;
  EXPECT_EQ(
      t.first("dialog Confirm"),
      "Every logger plugged in will be updated; its measurements are erased.\\nDo you really start the station ?");
  EXPECT_EQ(t.first("window Station"), "absent");
  EXPECT_EQ(t.first("exit"), "0") << "the main window took its close: it was not left disabled";
}

}  // namespace
}  // namespace zorvik::wine
