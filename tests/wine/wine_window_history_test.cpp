// The Windows window keeps the update history as the Qt window does: each
// update leaves its row, front end "window", at the user's default place
// (%LOCALAPPDATA%\zorvik-updater\history.sqlite), which the Linux store reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "history/history_listing.h"
#include "history/history_support.h"
#include "history/sqlite_history.h"
#include "images/catalogue.h"
#include "images/sending_order.h"
#include "tests/wine/window_fixture.h"

namespace zorvik::wine {
namespace {

namespace fs = std::filesystem;

// The file with the journal files SQLite keeps beside it: a journal left
// over from another file must not meet a new one of the same name.
void removeHistory(const fs::path& file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix);
}

TEST_F(WineWindow, AnUpdateLeavesAFinishedWindowRowInTheHistory) {
  startLogger();
  if (IsSkipped()) return;
  const std::string appData = localAppData();
  ASSERT_FALSE(appData.empty());
  const fs::path file = fs::path(unixPath(appData)) / "zorvik-updater" / "history.sqlite";
  removeHistory(file);  // the rows of the prefix's earlier updates

  const Transcript t = pilot({"launch", kClickUpdate, "dialog 10 Confirm", "answer Confirm Yes",
                              "dialog 120 Information", "answer Information OK", "close", "wait-exit 20"});
  ASSERT_TRUE(t.completed()) << t.raw;
  const std::string success = "Update ZorvikB V6.26 succesfully completed.";
  EXPECT_EQ(t.first("dialog Information"), success);

  ASSERT_TRUE(fs::exists(file)) << "no history at " << file;
  history::SqliteHistory store(file.string());
  const auto rows = store.rows();
  ASSERT_EQ(rows.size(), 1u);
  const history::UpdateRow& row = rows[0];
  EXPECT_EQ(row.state, history::RowState::Finished);
  EXPECT_EQ(row.start.frontEnd, "window");
  EXPECT_EQ(row.start.port, "COM5");
  ASSERT_TRUE(row.end.has_value());
  EXPECT_EQ(row.serialNumber, sim::LoggerConfig{}.serialNumber);
  EXPECT_EQ(row.end->resultCode, 0);
  EXPECT_EQ(row.end->resultText, success);
  EXPECT_EQ(row.end->repeats, 0);
  EXPECT_EQ(row.end->imageSha256, history::imageDigest(images::sendingOrder(images::ImageSource{}, 12)));
}

// A row as the pilot reads it from the list: its cells joined by " | ".
std::string joined(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? " | " : "") + cells[i];
  return line;
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "Info" -> "History" after updates of two loggers: the rows of the history
// file as the command line words them, newest first; the serial-number
// filter keeps one logger's (or none, and says so); "Export CSV..." writes
// the rows shown as the command line's --csv does.
TEST_F(WineWindow, HistoryShowsFiltersAndExportsTheUpdatesJustMade) {
  const std::string appData = localAppData();
  ASSERT_FALSE(appData.empty());
  const fs::path file = fs::path(unixPath(appData)) / "zorvik-updater" / "history.sqlite";
  removeHistory(file);
  const std::uint32_t first = sim::LoggerConfig{}.serialNumber;
  const std::uint32_t second = first + 1;
  const std::vector<std::string> update{"launch",
                                        kClickUpdate,
                                        "dialog 10 Confirm",
                                        "answer Confirm Yes",
                                        "dialog 120 Information",
                                        "answer Information OK"};

  startLogger();
  if (IsSkipped()) return;
  std::vector<std::string> commands = update;
  commands.insert(commands.end(), {"close", "wait-exit 20"});
  ASSERT_TRUE(pilot(commands).completed());

  sim::LoggerConfig other;
  other.serialNumber = second;
  startLogger(other);
  const fs::path csv = fs::path(ZORVIK_WINE_OUTPUT_DIR) / "history-export.csv";
  fs::remove(csv);
  // "Firmware", then "History".
  commands = update;
  commands.insert(commands.end(), {"keys f10 down down enter", "history"});
  for (const auto& c : screenshotCommands("history")) commands.push_back(c);
  commands.insert(commands.end(), {"history-serial " + std::to_string(first), "history",
                                   "history-export 20 " + windowsPath(csv.string()), "history-serial 99999999",
                                   "history", "answer Update history OK", "close", "wait-exit 20"});
  const Transcript t = pilot(commands);
  ASSERT_TRUE(t.completed()) << t.raw;

  const auto rows = history::SqliteHistory(file.string()).rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].serialNumber, second) << "newest first";
  EXPECT_EQ(rows[1].serialNumber, first);
  EXPECT_EQ(t.first("history columns"), joined(history::tableHeadings()));
  const std::vector<std::string> counts = t.all("history");
  ASSERT_EQ(counts.size(), 3u) << t.raw;
  EXPECT_EQ(counts[0], "rows 2");
  EXPECT_EQ(counts[1], "rows 1") << "the first logger's row alone";
  EXPECT_EQ(counts[2], "rows 0");
  const std::vector<std::string> problems = t.all("history problem");
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0], "");
  EXPECT_EQ(problems[2], "No updates recorded of this serial number.");
  const std::vector<std::string> firstRows = t.all("history row 0");
  ASSERT_EQ(firstRows.size(), 2u);
  EXPECT_EQ(firstRows[0], joined(history::tableCells(rows[0])));
  EXPECT_EQ(t.first("history row 1"), joined(history::tableCells(rows[1])));
  EXPECT_EQ(firstRows[1], joined(history::tableCells(rows[1]))) << "filtered by the first serial number";

  std::ostringstream expected;
  history::writeCsv(expected, {rows[1]});
  EXPECT_EQ(fileText(csv), expected.str()) << "the export holds the rows shown, as --csv writes them";
}

}  // namespace
}  // namespace zorvik::wine
