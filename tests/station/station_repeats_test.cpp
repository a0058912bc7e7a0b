// What a station does with a logger it cannot update and with the loggers
// it finds plugged in when it starts: a logger whose echo always differs
// ends FAIL after a bounded number of repeats instead of being erased again
// until it is pulled out, and a logger left plugged in from the last run of
// the station is not erased again when it is already current.
#include <gtest/gtest.h>

#include "engine/update_error.h"
#include "sim/logger_for_image.h"
#include "tests/station/station_harness.h"

namespace zorvik::testing {
namespace {

struct RepeatCase {
  const char* name;
  std::optional<int> maxRepeats;  // none: the station's default
  int repeats;                    // made before the unit ends FAIL
};

TEST_F(StationTest, ALoggerWhoseEchoAlwaysDiffersFailsOnceItsRepeatsRanOut) {
  const RepeatCase cases[] = {
      {"the station's default", std::nullopt, 5},
      {"two", 2, 2},
      {"none", 0, 0},
  };
  int unit = 0;
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    sink = std::make_shared<QueueStationSink>();  // nothing left of the last station's runs
    station::StationSetup s = setup();
    if (c.maxRepeats) s.maxRepeats = *c.maxRepeats;
    view = RecordingStationView();
    begin(std::move(s));
    sim::SimulatedLogger& bad = logger(sim::loggerFor(12));
    bad.injectFault({sim::FaultKind::AlteredEcho, sim::Request::DataLine, 0, 1000000});
    const std::string link = std::string("bad-") + std::to_string(++unit);
    plug(bad, link);
    ASSERT_TRUE(runUntil([&] { return view.results.size() == 1; })) << "repeated without end";
    const station::UnitResult& r = view.results[0];
    EXPECT_EQ(r.kind, station::ResultKind::Fail);
    EXPECT_EQ(r.repeats, c.repeats);
    EXPECT_EQ(r.code, engine::errorValue(engine::ErrorCode::Programming));
    const int runs = c.repeats + 1;
    EXPECT_EQ(r.text, "Update failed: the logger's echo differed after " + std::to_string(runs) +
                          (runs == 1 ? " run." : " runs."));
    ASSERT_EQ(view.starts.size(), 1u);
    EXPECT_EQ(view.starts[0].maxRepeats, c.repeats) << "the view can show how many repeats are left";
    std::vector<int> expected;
    for (int attempt = 1; attempt <= runs; ++attempt) expected.push_back(attempt);
    EXPECT_EQ(view.attempts[view.starts[0].unit], expected) << "each repeat is shown as it starts";
    EXPECT_EQ(requestsOf(bad, sim::Request::StartRecord), static_cast<std::size_t>(runs))
        << "erased once per run, no more";
    EXPECT_EQ(station->counters(), (station::Counters{0, 1, 0, 0, 0, 0, 1})) << "and erased: left in its bootloader";
    unplug(link);
    station.reset();
  }
}

// The operator's settings apply to the loggers plugged in after the change.
TEST_F(StationTest, ChangedRepeatsAndSkipCurrentApplyToTheNextLogger) {
  begin(setup());
  station->setMaxRepeats(1);
  station->setSkipCurrent(true);
  sim::LoggerConfig older = sim::loggerFor(12);
  older.appVersion = 0x0614;  // not current: updated, and its echo differs
  sim::SimulatedLogger& bad = logger(older);
  bad.injectFault({sim::FaultKind::AlteredEcho, sim::Request::DataLine, 0, 1000000});
  plug(bad, "bad");
  sim::SimulatedLogger& current = logger(sim::loggerFor(12));
  plug(current, "current");
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 2; }));
  for (const auto& r : view.results) {
    SCOPED_TRACE(r.link);
    if (r.link == "bad") {
      EXPECT_EQ(r.kind, station::ResultKind::Fail);
      EXPECT_EQ(r.repeats, 1);
    } else {
      EXPECT_TRUE(r.alreadyCurrent);
    }
  }
  EXPECT_EQ(current.restarts(), 0);
}

// A station started again finds the loggers it has just updated still
// plugged in: those already current stay as they are; one on an older
// version, and every logger plugged in after the start, is updated.
TEST_F(StationTest, LoggersPluggedInAtTheStartAreLeftAsTheyAreWhenCurrent) {
  sim::SimulatedLogger& done = logger(sim::loggerFor(12));  // 6.26, the newest there is
  plug(done, "a-done");
  sim::LoggerConfig older = sim::loggerFor(12);
  older.appVersion = 0x0614;
  sim::SimulatedLogger& stale = logger(older);
  plug(stale, "b-stale");
  begin(setup());
  ASSERT_EQ(view.starts.size(), 2u);
  EXPECT_TRUE(view.starts[0].pluggedAtStart);
  EXPECT_TRUE(view.starts[0].skipCurrent);
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 2; }));
  sim::SimulatedLogger& later = logger(sim::loggerFor(12));
  plug(later, "c-later");
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 3; }));

  std::map<std::string, station::UnitResult> byLink;
  for (const auto& r : view.results) byLink[r.link] = r;
  EXPECT_TRUE(byLink["a-done"].alreadyCurrent);
  EXPECT_EQ(byLink["a-done"].text, "already current");
  EXPECT_EQ(requestsOf(done, sim::Request::BootloaderEntry), 0u) << "nothing erased";
  EXPECT_TRUE(byLink["b-stale"].pass);
  EXPECT_FALSE(byLink["b-stale"].alreadyCurrent);
  EXPECT_EQ(stale.restarts(), 1);
  EXPECT_FALSE(view.starts[2].pluggedAtStart);
  EXPECT_FALSE(byLink["c-later"].alreadyCurrent) << "plugged in after the start: updated";
  EXPECT_EQ(later.restarts(), 1);
}

TEST_F(StationTest, EveryLoggerAtTheStartIsUpdatedWhenTheStationIsToldSo) {
  sim::SimulatedLogger& done = logger(sim::loggerFor(12));
  plug(done, "done");
  station::StationSetup s = setup();
  s.keepCurrentAtStart = false;
  begin(std::move(s));
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 1; }));
  EXPECT_FALSE(view.results[0].alreadyCurrent);
  EXPECT_EQ(done.restarts(), 1);
}

}  // namespace
}  // namespace zorvik::testing
