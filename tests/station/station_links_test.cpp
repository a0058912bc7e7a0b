// The links of the watched folder as the system really makes them: under a
// temporary name first and renamed into place, removed and made again
// before the station has wound the old unit down, and two links to one
// port. Each logger that stays is one unit, and none is left untaken.
#include <gtest/gtest.h>

#include "sim/logger_for_image.h"
#include "tests/station/station_harness.h"

namespace zorvik::testing {
namespace {

// udev makes each link as ".#NAME" plus a random tail and renames it into
// place; the station looks at the folder while the temporary name is there.
TEST_F(StationTest, ALinkMadeUnderATemporaryNameIsOneUnitOnceRenamedIntoPlace) {
  begin(setup());
  const std::string names[] = {"usb-FTDI_A-if00-port0", "usb-FTDI_B-if00-port0", "usb-FTDI_C-if00-port0"};
  for (const std::string& name : names) {
    sim::SimulatedLogger& l = logger(sim::loggerFor(12));
    const fs::path temporary = watchDir() / (".#" + name + "1f2e3d");
    fs::create_symlink(l.devicePath(), temporary);
    turn();
    fs::create_symlink(l.devicePath(), watchDir() / (name + "~"));
    turn();
    fs::rename(temporary, watchDir() / name);
    fs::remove(watchDir() / (name + "~"));
  }
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 3; }));
  for (int i = 0; i < 20; ++i) turn();
  ASSERT_EQ(view.starts.size(), 3u) << "no unit for a temporary name";
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(view.starts[i].link, names[i]);
    EXPECT_TRUE(view.results[i].pass) << view.results[i].link;
    EXPECT_EQ(loggers[i]->restarts(), 1);
  }
  EXPECT_EQ(station->counters(), (station::Counters{3, 0, 0, 0, 0}));
}

struct ReplugCase {
  const char* name;
  bool sameLogger;   // the link comes back to the same logger, or another one's
  bool lookBetween;  // the station sees the link gone before it comes back
  bool goneAgain;    // and gone once more before the old unit has ended
};

// A link removed and made again while its unit's update runs: the station
// sees it come back before that unit has ended (its run ends only at its
// next exchange). The link that stays is the next logger and is taken once
// the old unit has ended.
TEST_F(StationTest, ALinkThatComesBackBeforeItsUnitHasEndedIsTakenOnceItHas) {
  const ReplugCase cases[] = {
      {"same logger, no gap", true, false, false},
      {"same logger, seen gone first", true, true, false},
      {"another logger, seen gone first", false, true, false},
      {"back and gone again", true, true, true},
  };
  for (const ReplugCase& c : cases) {
    SCOPED_TRACE(c.name);
    sink = std::make_shared<QueueStationSink>();
    view = RecordingStationView();
    begin(setup());
    sim::LoggerConfig slow = sim::loggerFor(12);
    slow.wireTiming = true;
    slow.clockScale = 50;
    sim::SimulatedLogger& first = logger(slow);
    plug(first, "unitA");
    ASSERT_TRUE(runUntil([&] { return requestsOf(first, sim::Request::DataLine) >= 20; }));
    sim::SimulatedLogger& next = c.sameLogger ? first : logger(sim::loggerFor(9));
    // The changes go to the station directly, without the runs' events in
    // between: the old unit cannot have ended yet.
    unplug("unitA");
    if (c.lookBetween) station->linksChanged(watcher->changes());
    plug(next, "unitA");
    station->linksChanged(watcher->changes());
    if (c.goneAgain) {
      unplug("unitA");
      station->linksChanged(watcher->changes());
    }
    ASSERT_EQ(view.starts.size(), 1u) << "nothing starts on the link before its old unit has ended";
    ASSERT_TRUE(runUntil([&] { return view.results.size() == (c.goneAgain ? 1u : 2u); }));
    for (int i = 0; i < 20; ++i) turn();
    EXPECT_EQ(view.results[0].kind, station::ResultKind::Unplugged);
    if (c.goneAgain) {
      EXPECT_EQ(view.starts.size(), 1u) << "the link that came back went again";
    } else {
      ASSERT_EQ(view.starts.size(), 2u);
      EXPECT_EQ(view.starts[1].link, "unitA");
      const auto gone = std::find(view.calls.begin(), view.calls.end(), "gone 1");
      const auto second = std::find(view.calls.begin(), view.calls.end(), "unit 2: unitA ");
      EXPECT_LT(gone, second) << "taken once the old unit has ended";
      EXPECT_TRUE(view.results[1].pass) << view.results[1].text;
      EXPECT_EQ(next.restarts(), 1) << "the logger that came back is updated, not left in its bootloader";
    }
    station.reset();
    std::error_code ec;
    fs::remove(watchDir() / "unitA", ec);
  }
}

// Two links to one port, as a folder holding a port's by-id and by-path
// links has: one logger, one unit, and no "busy elsewhere" for a port this
// very station holds.
TEST_F(StationTest, TwoLinksToOnePortAreOneUnit) {
  begin(setup());
  sim::SimulatedLogger& l = logger(sim::loggerFor(9));
  plug(l, "by-id-A");
  plug(l, "by-path-A");
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 1; }));
  for (int i = 0; i < 20; ++i) turn();
  ASSERT_EQ(view.starts.size(), 1u);
  EXPECT_EQ(view.results[0].link, "by-id-A");
  EXPECT_TRUE(view.results[0].pass);
  EXPECT_EQ(l.restarts(), 1);
  EXPECT_EQ(station->counters(), (station::Counters{1, 0, 0, 0, 0})) << "nothing skipped as busy elsewhere";
  EXPECT_NE(std::find(view.notes.begin(), view.notes.end(),
                      "The same port is linked as by-path-A too: this logger is updated once, here."),
            view.notes.end());

  // Both links go with the adapter; the next logger on them is one unit again.
  unplug("by-id-A");
  unplug("by-path-A");
  ASSERT_TRUE(runUntil([&] { return view.gone.size() == 1; }));
  sim::SimulatedLogger& next = logger(sim::loggerFor(4));
  plug(next, "by-path-A");
  plug(next, "by-id-A");
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 2; }));
  for (int i = 0; i < 20; ++i) turn();
  EXPECT_EQ(view.starts.size(), 2u);
  EXPECT_TRUE(view.results[1].pass);
  EXPECT_EQ(next.restarts(), 1);
}

}  // namespace
}  // namespace zorvik::testing

namespace zorvik::testing {
namespace {

struct LostLineCase {
  const char* name;
  bool linkGoes;  // the link vanishes while the unit waits for it
  station::ResultKind kind;
};

// A line that fails under a unit's update may be an adapter being pulled
// out: the unit waits a moment for its link to go before it counts. Once
// its result is out nothing of that wait is left to wake the front end for.
TEST_F(StationTest, AUnitThatLostItsLineWaitsForItsLinkAndThenLeavesNoDeadline) {
  const LostLineCase cases[] = {
      {"the link stays: the logger failed", false, station::ResultKind::Fail},
      {"the link goes: the adapter was pulled out", true, station::ResultKind::Unplugged},
  };
  for (const LostLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    sink = std::make_shared<QueueStationSink>();
    view = RecordingStationView();
    station::StationSetup s = setup();
    s.unplugGrace = 300ms;
    s.maxRepeats = 0;
    begin(std::move(s));
    sim::SimulatedLogger& l = logger(sim::loggerFor(12));
    l.injectFault({sim::FaultKind::HangUp, sim::Request::DataLine, 5});
    plug(l, "lost");
    ASSERT_TRUE(runUntil([&] { return station->nextDeadline().has_value() && !station->running(); }))
        << "the unit does not wait for its link";
    EXPECT_TRUE(view.results.empty()) << "no result while the link may still go";
    if (c.linkGoes) unplug("lost");
    ASSERT_TRUE(runUntil([&] { return view.results.size() == 1; }));
    EXPECT_EQ(view.results[0].kind, c.kind);
    EXPECT_FALSE(station->nextDeadline()) << "an ended unit still asks to be woken";
    if (!c.linkGoes) unplug("lost");
    ASSERT_TRUE(runUntil([&] { return view.gone.size() == 1; }));
    station.reset();
  }
}

}  // namespace
}  // namespace zorvik::testing
