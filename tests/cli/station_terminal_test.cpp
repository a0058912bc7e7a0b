// The station on the command line as the operator at the terminal meets it:
// a logger that can never be updated ends FAIL after its repeats, the units
// under way have one line each that is rewritten in place, the lines that
// explain a failure carry the time, and a station started again does not
// erase the loggers it has just updated.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/update_error.h"
#include "sim/logger_for_image.h"
#include "sim/simulated_logger.h"
#include "tests/cli/station_fixture.h"
#include "tests/support/silent_pty.h"

namespace zorvik::testing {
namespace {

std::vector<std::string> textLines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> found;
  for (std::string line; std::getline(in, line);) found.push_back(line);
  return found;
}

struct EchoCase {
  const char* name;
  std::vector<std::string> extra;
  int repeats;
};

// Every echo of the image differs: the update can never succeed. The unit
// ends FAIL with that error once its repeats have run out, instead of
// erasing the logger again until it is pulled out.
TEST_F(StationTest, ALoggerWhoseEchoAlwaysDiffersEndsFailAfterItsRepeats) {
  const EchoCase cases[] = {
      {"the station's default", {}, 5},
      {"--max-repeats 1", {"--max-repeats", "1"}, 1},
  };
  for (const EchoCase& c : cases) {
    SCOPED_TRACE(c.name);
    out_.str("");
    freshInterrupt();
    std::vector<std::string> extra = {"--yes", "--json"};
    extra.insert(extra.end(), c.extra.begin(), c.extra.end());
    startStation(extra);
    sim::SimulatedLogger& bad = logger(sim::loggerFor(12));
    bad.injectFault({sim::FaultKind::AlteredEcho, sim::Request::DataLine, 0, 1000000});
    plug(bad, "bad");
    ASSERT_TRUE(waitFor([&] { return results() == 1; })) << "repeated without end: " << out_.text();
    stop();
    EXPECT_EQ(status_, 1) << "a failed logger";
    EXPECT_EQ(field(lines("station").at(0), "maxRepeats"), std::to_string(c.repeats));
    const std::string result = lines("result").at(0);
    EXPECT_EQ(field(result, "result"), "FAIL") << result;
    EXPECT_EQ(field(result, "repeats"), std::to_string(c.repeats));
    EXPECT_EQ(field(result, "code"), std::to_string(engine::errorValue(engine::ErrorCode::Programming)));
    EXPECT_EQ(field(result, "text"),
              "Update failed: the logger's echo differed after " + std::to_string(c.repeats + 1) + " runs.");
    EXPECT_EQ(requestsOf(bad, sim::Request::StartRecord), static_cast<std::size_t>(c.repeats + 1));
    unplug("bad");
  }
}

// On a terminal: one line per unit under way on standard error, rewritten
// in place, with the repeat while it repeats; the result lines on standard
// output stay, and no progress line scrolls past.
TEST_F(StationTest, OnATerminalEachUnitHasOneLineRewrittenInPlace) {
  ::setenv("NO_COLOR", "1", 1);
  startStation({"--yes", "--max-repeats", "2"}, std::nullopt, true);
  sim::LoggerConfig slow = sim::loggerFor(12);
  slow.appVersion = 0x0614;
  slow.wireTiming = true;
  slow.clockScale = 50;
  sim::SimulatedLogger& bad = logger(slow);
  bad.injectFault({sim::FaultKind::AlteredEcho, sim::Request::DataLine, 0, 1000000});
  plug(bad, "b-bad");
  sim::SimulatedLogger& good = logger(slow);
  plug(good, "a-good");
  ASSERT_TRUE(waitFor([&] { return good.restarts() == 1 && out_.text().find(" FAIL b-bad ") != std::string::npos; }))
      << out_.text();
  ASSERT_TRUE(waitFor([&] { return out_.text().find(" PASS a-good ") != std::string::npos; })) << out_.text();
  stop();

  const std::string err = err_.text();
  EXPECT_NE(err.find("[b-bad] "), std::string::npos) << err;
  EXPECT_NE(err.find(", repeat 1 of 2"), std::string::npos) << "the repeat is shown while it repeats: " << err;
  EXPECT_NE(err.find(", repeat 2 of 2"), std::string::npos) << err;
  EXPECT_TRUE(std::regex_search(err, std::regex("\\[a-good\\] \\d+% \\(\\d+/\\d+ lines"))) << err;
  EXPECT_NE(err.find("\r\033[1A\033[J"), std::string::npos) << "two lines, taken back and drawn again: " << err;
  const std::regex progress("\\d+% \\(\\d+/\\d+ lines");
  for (const std::string& line : textLines(out_.text())) {
    EXPECT_FALSE(std::regex_search(line, progress)) << "no progress line on standard output: " << line;
  }
  const auto all = textLines(out_.text());
  const auto failed = std::find_if(all.begin(), all.end(),
                                   [](const std::string& l) { return l.find(" FAIL b-bad ") != std::string::npos; });
  ASSERT_NE(failed, all.end());
  EXPECT_NE(failed->find(" repeats 2 "), std::string::npos) << *failed;
  EXPECT_EQ(all.back(), "Station stopped: passed 1, failed 1, total 2; left in bootloader 1");
}

// Without a terminal (a log file) a repeat is a time-stamped line, and so is
// the line that names a silent port as the cause.
TEST_F(StationTest, RepeatsAndHintsAreTimeStampedLines) {
  SilentPty silent;
  if (silent.path().empty()) GTEST_SKIP() << "no pseudo-terminal available";
  startStation({"--yes"});
  fs::create_symlink(silent.path(), dir_ / "watch" / "silent");
  ASSERT_TRUE(waitFor([&] { return out_.text().find(" FAIL silent ") != std::string::npos; })) << out_.text();
  stop();
  const std::string text = out_.text();
  const std::string stamp = "^\\d\\d-\\d\\d-\\d\\d ";
  EXPECT_TRUE(std::regex_search(text, std::regex(stamp + "START silent", std::regex::multiline))) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex(stamp + "\\[silent\\] repeat 1 of 5$", std::regex::multiline)))
      << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex(stamp + "\\[silent\\] no logger answers on .*/watch/silent: ", std::regex::multiline)))
      << "the hint names the port, with the time: " << text;
  for (const std::string& line : textLines(text)) {
    if (line.rfind("[", 0) == 0) ADD_FAILURE() << "a line without its time: " << line;
  }
}

// The station started again with the loggers it has just updated still
// plugged in: the current one is not erased again, the one on an older
// version is updated, and the station says which it does.
TEST_F(StationTest, AStationStartedAgainLeavesCurrentLoggersAsTheyAre) {
  sim::SimulatedLogger& done = logger(sim::loggerFor(12));
  plug(done, "done");
  sim::LoggerConfig older = sim::loggerFor(12);
  older.appVersion = 0x0614;
  sim::SimulatedLogger& stale = logger(older);
  plug(stale, "stale");
  startStation({"--yes"});
  ASSERT_TRUE(waitFor([&] { return out_.text().find(" PASS stale ") != std::string::npos; })) << out_.text();
  ASSERT_TRUE(waitFor([&] { return out_.text().find(" PASS done ") != std::string::npos; })) << out_.text();
  stop();
  const std::string text = out_.text();
  EXPECT_NE(text.find("Loggers plugged in before the start are left as they are when they already run the newest "
                      "image for their class (PASS \"already current\")."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" PASS done adapter ? serial "), std::string::npos) << text;
  EXPECT_NE(text.find("\"already current\""), std::string::npos) << text;
  EXPECT_EQ(requestsOf(done, sim::Request::BootloaderEntry), 0u) << "nothing erased";
  EXPECT_EQ(stale.restarts(), 1);
  EXPECT_EQ(status_, 0);
}

}  // namespace
}  // namespace zorvik::testing
