// The central history as a technician meets it from the command line, with
// the simulated logger on a pseudo-terminal and the real server: an update
// reaches the server wherever the server is set, and a server that cannot
// be used changes nothing of the update and is named in one line by
// --history-sync, never with its password.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "central/central_history.h"
#include "sim/simulated_logger.h"
#include "tests/central/server_fixture.h"
#include "tests/support/cli_runner.h"

namespace zorvik::central::testing {
namespace {

using zorvik::testing::CliResult;
using zorvik::testing::runCliHere;

// Whether `part` occurs anywhere in `text`.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines without their leading time of day ("15-48-42 -> ..."), which
// differs from one run to the next.
std::string withoutTimes(const std::string& text) {
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    // A line such as "15-48-42 -> x" has '-' at index 2 and 5 and a space at 8, so substr(9)
    // leaves "-> x". Other lines are kept whole. Every line, the last one too, comes out ending in
    // a newline.
    const bool timed = line.size() > 9 && line[2] == '-' && line[5] == '-' && line[8] == ' ';
    out += (timed ? line.substr(9) : line) + "\n";
  }
  return out;
}

class CliCentralTest : public CommandLineServerTest {
 protected:
  void SetUp() override {
    CommandLineServerTest::SetUp();
    if (IsSkipped()) return;
    // Each test gets its own simulated logger. When no pseudo-terminal can be started, the test is
    // skipped rather than failed.
    logger_ = std::make_unique<sim::SimulatedLogger>(sim::LoggerConfig{});
    if (!logger_->start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  }
  void TearDown() override {
    // The logger is stopped before the fixture's own teardown runs.
    logger_.reset();
    CommandLineServerTest::TearDown();
  }

  CliResult update(const std::vector<std::string>& extra = {}) {
    // Each update writes to the local history at db_, and `extra` adds the server setting the case
    // tests.
    std::vector<std::string> arguments{"--port", logger_->devicePath(), "--yes", "--history-db", db_};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runCliHere(arguments);
  }

  std::vector<RunRecord> onServer() {
    // A new connection with an empty filter gives every run on the server, newest first.
    CentralHistory central(server());
    return central.runs({});
  }

  std::unique_ptr<sim::SimulatedLogger> logger_;
};

// The three places a server may be set, each reaching it.
TEST_F(CliCentralTest, AnUpdateReachesTheServerSetInAnyOfItsPlaces) {
  struct Case {
    const char* name;
    bool option;
    bool environment;
    bool settingsFile;
  };
  const Case cases[] = {
      {"--history-server", true, false, false},
      {"ZORVIK_HISTORY_SERVER", false, true, false},
      {"historyServer= in the settings file", false, false, true},
  };
  // Rows pile up on the server from one case to the next, so case n expects n rows.
  std::size_t expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> extra;
    if (c.option) extra = {"--history-server", server()};
    if (c.environment) ::setenv("ZORVIK_HISTORY_SERVER", server().c_str(), 1);
    if (c.settingsFile) {
      std::filesystem::create_directories(folder_ / "Harventa");
      std::ofstream(folder_ / "Harventa" / "Qorn.conf") << "[General]\nhistoryServer=\"" << server() << "\"\n";
    }
    const CliResult r = update(extra);
    ::unsetenv("ZORVIK_HISTORY_SERVER");
    std::filesystem::remove(folder_ / "Harventa" / "Qorn.conf");
    ASSERT_EQ(r.status, 0) << r.err;
    ++expected;
    const std::vector<RunRecord> runs = onServer();
    // runs() lists the newest first, so front() is the run this case just made.
    ASSERT_EQ(runs.size(), expected) << "the run's row was taken before the program ended";
    EXPECT_TRUE(runs.front().ended);
    EXPECT_EQ(runs.front().resultText, "Update ZorvikB V6.26 succesfully completed.");
    EXPECT_EQ(runs.front().frontEnd, "cli");
    EXPECT_FALSE(runs.front().host.empty());
  }
}

// A server that cannot be used: the update says what it says without one,
// and --history-sync names the server and the cause in one line, keeping
// the row waiting.
TEST_F(CliCentralTest, AnUnusableServerLeavesTheUpdateAsItIsAndSyncSaysWhy) {
  {
    // The tables must exist before the GRANT below can name them.
    CentralHistory owner(server());
    owner.prepareSchema();
  }
  ASSERT_TRUE(
      admin().execute("DROP ROLE IF EXISTS zorvik_look; CREATE ROLE zorvik_look LOGIN PASSWORD "
                      "'Look-Secret-8'; GRANT SELECT ON update_runs, schema_version TO zorvik_look"));
  // The same update with no central history gives the output every failing case must match.
  const CliResult plain = runCliHere({"--port", logger_->devicePath(), "--yes", "--no-history"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  struct Case {
    const char* name;
    std::string server;
    const char* password;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"wrong password", server() + " password=Wrong-Secret-42", "Wrong-Secret-42", "login refused"},
      {"unknown host", "host=no-such-host.invalid dbname=site password=Wrong-Secret-42", "Wrong-Secret-42",
       "cannot connect"},
      {"reader role", server() + " user=zorvik_look password=Look-Secret-8", "Look-Secret-8", "no permission"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh local history each time, so it holds only this case's run and the sync can report
    // exactly 1 waiting.
    std::filesystem::remove(db_);
    const CliResult r = update({"--history-server", c.server});
    EXPECT_EQ(r.status, plain.status);
    // The time of day at the start of each line differs from run to run, so it is cut before the
    // outputs are compared.
    EXPECT_EQ(withoutTimes(r.out), withoutTimes(plain.out)) << "the update's own output is unchanged";
    EXPECT_FALSE(has(r.out + r.err, c.password));

    const CliResult sync =
        runCliHere({"--history-sync", "--history-db", db_, "--history-server", c.server, "--timeout", "3"});
    // Exit status 1, a report on stdout, and the reason as a single line on stderr.
    EXPECT_EQ(sync.status, 1);
    EXPECT_EQ(sync.out, "central history: 0 rows sent, 1 waiting\n");
    EXPECT_TRUE(has(sync.err, c.cause)) << sync.err;
    EXPECT_TRUE(has(sync.err, "central history ")) << sync.err;
    EXPECT_EQ(std::count(sync.err.begin(), sync.err.end(), '\n'), 1) << sync.err;
    EXPECT_FALSE(has(sync.out + sync.err, c.password)) << sync.err;
  }
  // None of the cases got a row onto the server.
  EXPECT_TRUE(onServer().empty());

  // Once the setting is right, the waiting row goes, once.
  const CliResult mended = runCliHere({"--history-sync", "--history-db", db_, "--history-server", server()});
  EXPECT_EQ(mended.status, 0) << mended.err;
  EXPECT_EQ(mended.out, "central history: 1 row sent, 0 waiting\n");
  // The row is not sent a second time: the second sync finds nothing waiting.
  const CliResult again = runCliHere({"--history-sync", "--history-db", db_, "--history-server", server()});
  EXPECT_EQ(again.out, "central history: 0 rows sent, 0 waiting\n");
  EXPECT_EQ(onServer().size(), 1u);
}

// A site's updates, as stations sent them: logger 7 got 6.20 on line1 and
// later 6.26 on line2; logger 8 got 6.26, and was later found running 6.20
// again (an update that did not send the image); logger 9 only failed.
void writeSite(CentralHistory& central) {
  struct Row {
    char key;
    const char* start;
    const char* host;
    std::uint32_t serial;
    int before;  // the version word it ran
    int image;   // the version word sent; 0 none went out whole
  };
  // A version word holds the major version in its high byte and the minor in its low byte: 0x061A
  // splits into 6 and 26, and 0x0614 into 6 and 20.
  const Row rows[] = {
      {'1', "2026-12-01T08:00:00.000Z", "line1", 7, 0x0514, 0x0614},
      {'2', "2026-12-03T08:00:00.000Z", "line2", 7, 0x0614, 0x061A},
      {'3', "2026-12-02T08:00:00.000Z", "line1", 8, 0x0614, 0x061A},
      {'4', "2026-12-04T08:00:00.000Z", "service-pc", 8, 0x0614, 0},
      {'5', "2026-12-05T08:00:00.000Z", "line2", 9, 0, 0},
  };
  for (const Row& r : rows) {
    RunRecord run;
    // The first character of each runId comes from the row's key, so each row is a separate run.
    run.runId = std::string(1, r.key) + "b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9";
    run.revision = 3;
    run.startUtc = r.start;
    run.host = r.host;
    run.port = "/dev/ttyUSB0";
    run.frontEnd = "station";
    run.operatorName = std::string("op-") + r.host;
    run.serialNumber = r.serial;
    run.ended = true;
    run.appVersionBefore = r.before;
    // With image 0 no image is chosen or sent, and the run gets result 30 and the text "failed".
    run.imageChosen = r.image != 0;
    run.imageVersionHigh = r.image >> 8;
    run.imageVersionLow = r.image & 0xFF;
    run.imageSent = r.image != 0;
    run.resultCode = r.image != 0 ? 0 : 30;
    run.resultText = r.image != 0 ? "done" : "failed";
    run.resultKind = "update";
    central.upsert(run);
  }
}

TEST_F(CliCentralTest, TheWholeSiteIsAskedWithFiltersFleetAndRecall) {
  {
    CentralHistory central(server());
    central.prepareSchema();
    writeSite(central);
  }
  const std::vector<std::string> to = {"--history-server", server()};
  const auto ask = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), to.begin(), to.end());
    return runCliHere(arguments);
  };
  // The key `"start":"` is 9 characters long, so the 10 characters after it are the start's date.
  const auto starts = [](const std::string& jsonLines) {
    std::vector<std::string> found;
    for (std::size_t at = jsonLines.find("\"start\":\""); at != std::string::npos;
         at = jsonLines.find("\"start\":\"", at + 1)) {
      found.push_back(jsonLines.substr(at + 9, 10));
    }
    return found;
  };
  const CliResult all = ask({"--history", "--json"});
  ASSERT_EQ(all.status, 0) << all.err;
  // Newest start first, whatever order the rows were written in: row 3 was written third but
  // started second.
  EXPECT_EQ(starts(all.out),
            (std::vector<std::string>{"2026-12-05", "2026-12-04", "2026-12-03", "2026-12-02", "2026-12-01"}));
  // A date with no time still includes the runs of that day.
  EXPECT_EQ(starts(ask({"--history", "--json", "--since", "2026-12-03"}).out),
            (std::vector<std::string>{"2026-12-05", "2026-12-04", "2026-12-03"}));
  EXPECT_EQ(starts(ask({"--history", "--json", "--station", "line1"}).out),
            (std::vector<std::string>{"2026-12-02", "2026-12-01"}));
  // Serial 8 alone has two runs; the station narrows them to one.
  EXPECT_EQ(starts(ask({"--history", "--json", "--serial", "8", "--station", "service-pc"}).out),
            (std::vector<std::string>{"2026-12-04"}));
  const CliResult table = ask({"--history"});
  EXPECT_TRUE(table.out.starts_with("Central history ")) << "says which history it shows: " << table.out;
  // The table names each run's port as station:port.
  EXPECT_TRUE(has(table.out, "line2:/dev/ttyUSB0")) << table.out;

  const CliResult fleet = ask({"--fleet", "--json"});
  ASSERT_EQ(fleet.status, 0) << fleet.err;
  // One line per serial, from that logger's newest run. Logger 7 shows 6.26 from line2. Logger 8's
  // newest run sent no image, so it shows the 6.20 it ran before. Logger 9 ran version word 0 and
  // has no line.
  EXPECT_EQ(fleet.out,
            "{\"type\":\"fleet\",\"serial\":7,\"firmware\":\"6.26\",\"when\":\"2026-12-03T08:00:00.000Z\","
            "\"station\":\"line2\",\"port\":\"/dev/ttyUSB0\",\"operator\":\"op-line2\"}\n"
            "{\"type\":\"fleet\",\"serial\":8,\"firmware\":\"6.20\",\"when\":\"2026-12-04T08:00:00.000Z\","
            "\"station\":\"service-pc\",\"port\":\"/dev/ttyUSB0\",\"operator\":\"op-service-pc\"}\n")
      << "logger 9 never told its firmware";

  const CliResult recall = ask({"--recall", "6.26"});
  ASSERT_EQ(recall.status, 0) << recall.err;
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> l;
    std::istringstream in(recall.out);
    for (std::string line; std::getline(in, line);) l.push_back(line);
    return l;
  }();
  ASSERT_EQ(lines.size(), 4u) << recall.out;
  EXPECT_TRUE(lines[0].ends_with("2 loggers received V6.26")) << lines[0];
  EXPECT_TRUE(lines[2].starts_with("7 ") && lines[2].ends_with("6.26      yes")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("8 ") && lines[3].ends_with("6.20      no")) << lines[3];

  // Exit status 2 for a version that is no number, a --since that is no time, and two queries at
  // once.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"--recall", "six"}, {"--history", "--since", "yesterday"}, {"--fleet", "--history"}}) {
    EXPECT_EQ(ask(wrong).status, 2) << wrong[0] << " " << wrong[1];
  }
}

TEST_F(CliCentralTest, SyncWithoutAServerIsAUsageError) {
  // Syncing with no server set is refused as a usage error, status 2, rather than a failed
  // connection.
  const CliResult r = runCliHere({"--history-sync", "--history-db", db_});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(has(r.err, "no central history server is set")) << r.err;
}

}  // namespace
}  // namespace zorvik::central::testing
