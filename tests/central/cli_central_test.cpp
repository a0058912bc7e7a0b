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
#include "tests/cli/cli_runner.h"

namespace zorvik::central::testing {
namespace {

using zorvik::testing::CliResult;
using zorvik::testing::runCliHere;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines without their leading time of day ("15-48-42 -> ..."), which
// differs from one run to the next.
std::string withoutTimes(const std::string& text) {
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    const bool timed = line.size() > 9 && line[2] == '-' && line[5] == '-' && line[8] == ' ';
    out += (timed ? line.substr(9) : line) + "\n";
  }
  return out;
}

class CliCentralTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    ::unsetenv("ZORVIK_HISTORY_SERVER");
    db_ = file();
    logger_ = std::make_unique<sim::SimulatedLogger>(sim::LoggerConfig{});
    if (!logger_->start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  }
  void TearDown() override {
    logger_.reset();
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("ZORVIK_HISTORY_SERVER");
    ServerTest::TearDown();
  }

  CliResult update(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{"--port", logger_->devicePath(), "--yes", "--history-db", db_};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runCliHere(arguments);
  }

  std::vector<RunRecord> onServer() {
    CentralHistory central(server());
    return central.runs({});
  }

  std::string db_;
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
    CentralHistory owner(server());
    owner.prepareSchema();
  }
  ASSERT_TRUE(admin().execute("DROP ROLE IF EXISTS zorvik_look; CREATE ROLE zorvik_look LOGIN PASSWORD "
                              "'Look-Secret-8'; GRANT SELECT ON update_runs, schema_version TO zorvik_look"));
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
    std::filesystem::remove(db_);
    const CliResult r = update({"--history-server", c.server});
    EXPECT_EQ(r.status, plain.status);
    EXPECT_EQ(withoutTimes(r.out), withoutTimes(plain.out)) << "the update's own output is unchanged";
    EXPECT_FALSE(has(r.out + r.err, c.password));

    const CliResult sync = runCliHere({"--history-sync", "--history-db", db_, "--history-server", c.server,
                                       "--timeout", "3"});
    EXPECT_EQ(sync.status, 1);
    EXPECT_EQ(sync.out, "central history: 0 rows sent, 1 waiting\n");
    EXPECT_TRUE(has(sync.err, c.cause)) << sync.err;
    EXPECT_TRUE(has(sync.err, "central history ")) << sync.err;
    EXPECT_EQ(std::count(sync.err.begin(), sync.err.end(), '\n'), 1) << sync.err;
    EXPECT_FALSE(has(sync.out + sync.err, c.password)) << sync.err;
  }
  EXPECT_TRUE(onServer().empty());

  // Once the setting is right, the waiting row goes, once.
  const CliResult mended = runCliHere({"--history-sync", "--history-db", db_, "--history-server", server()});
  EXPECT_EQ(mended.status, 0) << mended.err;
  EXPECT_EQ(mended.out, "central history: 1 row sent, 0 waiting\n");
  const CliResult again = runCliHere({"--history-sync", "--history-db", db_, "--history-server", server()});
  EXPECT_EQ(again.out, "central history: 0 rows sent, 0 waiting\n");
  EXPECT_EQ(onServer().size(), 1u);
}

TEST_F(CliCentralTest, SyncWithoutAServerIsAUsageError) {
  const CliResult r = runCliHere({"--history-sync", "--history-db", db_});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(has(r.err, "no central history server is set")) << r.err;
}

}  // namespace
}  // namespace zorvik::central::testing
