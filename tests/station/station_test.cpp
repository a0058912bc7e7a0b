// The station's bookkeeping with real runs behind it: loggers plugged in one
// after another and at once, one pulled out in the middle of its update, a
// port taken again only after its link went and came back, the pauses before
// repeats, stopping, and the recorder each unit gets.
#include <gtest/gtest.h>

#include "engine/event_texts.h"
#include "images/catalogue.h"
#include "images/version_text.h"
#include "link/serial_port.h"
#include "sim/logger_for_image.h"
#include "tests/station/station_harness.h"

namespace zorvik::testing {
namespace {

// Builds the version text the station should report for a built-in image from that image's own
// header, so the expectation follows the catalogue instead of a literal that could drift from it.
std::string imageVersion(int image) {
  const images::ImageHeader h = images::builtInHeader(image);
  return images::versionText(h.versionHigh, h.versionLow);
}

TEST_F(StationTest, UpdatesEachLoggerPluggedInAndReportsTheOnePulledOutAsUnplugged) {
  begin(setup());
  // The first view call describes the station's link rule and image choice; it is compared
  // verbatim, so any change to that wording in the station must be made here too.
  ASSERT_EQ(view.calls.front(), "station: every port link | the built-in image that fits each logger");
  // Each logger is plugged in only after the previous one has its result, so results[i],
  // loggers[i] and unit number i + 1 all refer to the logger built for images[i].
  const int images[] = {12, 9, 4};
  for (int i = 0; i < 3; ++i) {
    sim::LoggerConfig config = sim::loggerFor(images[i]);
    // Distinct serial numbers 700001 to 700003 let every later check tie a result, or a serial
    // shown during the update, to one logger.
    config.serialNumber = 700001 + static_cast<std::uint32_t>(i);
    plug(logger(config), "usb-FTDI_FT232R_USB_UART_AD" + std::to_string(i) + "-if00-port0");
    ASSERT_TRUE(runUntil([&] { return view.results.size() == static_cast<std::size_t>(i + 1); }));
  }
  // Wire timing with a scaled clock makes this fourth update slow, and the wait for at least 20
  // data lines proves it is mid-write when its link is removed.
  sim::LoggerConfig slow = sim::loggerFor(12);
  slow.serialNumber = 700004;
  slow.wireTiming = true;
  slow.clockScale = 20;
  sim::SimulatedLogger& fourth = logger(slow);
  plug(fourth, "usb-FTDI_FT232R_USB_UART_AD3-if00-port0");
  ASSERT_TRUE(runUntil([&] { return requestsOf(fourth, sim::Request::DataLine) >= 20; }));
  EXPECT_TRUE(station->running());
  // lastProgress is keyed by unit number, so index 4 is the slow fourth unit, which had not ended
  // yet.
  EXPECT_GT(view.lastProgress[4], 0) << "the progress of each unit is drawn";
  unplug("usb-FTDI_FT232R_USB_UART_AD3-if00-port0");
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 4; }));
  EXPECT_FALSE(station->running());

  // One start per logger, including the pulled one: pulling it out ends that unit and starts
  // nothing new.
  ASSERT_EQ(view.starts.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const station::UnitResult& r = view.results[static_cast<std::size_t>(i)];
    EXPECT_TRUE(r.pass);
    EXPECT_FALSE(r.unplugged);
    EXPECT_EQ(r.unit, i + 1);
    EXPECT_EQ(r.link, "usb-FTDI_FT232R_USB_UART_AD" + std::to_string(i) + "-if00-port0");
    EXPECT_EQ(r.adapter, "AD" + std::to_string(i));
    EXPECT_EQ(r.serialNumber, 700001u + static_cast<std::uint32_t>(i));
    EXPECT_EQ(r.versionBefore, images::versionWordText(sim::loggerFor(images[i]).appVersion));
    EXPECT_EQ(r.imageVersion, imageVersion(images[i]));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.repeats, 0);
    // loggers holds the simulated loggers in creation order; one restart each means the update
    // reached its end and the application came back.
    EXPECT_EQ(loggers[static_cast<std::size_t>(i)]->restarts(), 1);
  }
  const station::UnitResult& pulled = view.results[3];
  EXPECT_FALSE(pulled.pass);
  EXPECT_TRUE(pulled.unplugged);
  EXPECT_EQ(pulled.kind, station::ResultKind::Unplugged) << "no failure of the logger";
  EXPECT_EQ(pulled.text, "adapter unplugged");
  EXPECT_EQ(pulled.code, engine::errorValue(engine::ErrorCode::Cancelled));
  EXPECT_EQ(pulled.serialNumber, 700004u);
  // No image version is reported because the write never completed.
  EXPECT_EQ(pulled.imageVersion, "-");
  EXPECT_EQ(pulled.repeats, 0) << "no repeat on a port that has gone";
  // serials is keyed by unit and filled while the run goes on, so the pulled unit's serial number
  // is there even though it never finished.
  EXPECT_EQ(view.serials[4], 700004u) << "what the run read is passed on as it arrives";
  // The expected value 700000 + unit holds because units 1 to 4 were given serials 700001 to
  // 700004 in plug order.
  for (int unit = 1; unit <= 4; ++unit) {
    EXPECT_EQ(view.serialsWhileProgramming[unit], 700000u + static_cast<std::uint32_t>(unit))
        << "unit " << unit << ": the serial number is shown while the update runs";
  }
  EXPECT_EQ(fourth.restarts(), 0);
  // Compared as a whole: the pulled unit is counted as unplugged rather than failed, and also as
  // one logger left in its bootloader.
  EXPECT_EQ(station->counters(), (station::Counters{3, 0, 1, 0, 0, 0, 1}))
      << "the pulled one is left in its bootloader";
  // The last three view calls are, in order, the result, the counters line and the gone notice, so
  // the pulled unit's port is freed right after its result is reported.
  EXPECT_EQ(view.calls.back(), "gone 4") << "the pulled unit's port is free at once";
  // Four counters lines were recorded, as many as there were results.
  EXPECT_EQ(view.count("counters: "), 4u);
  EXPECT_EQ(view.calls[view.calls.size() - 2], "counters: 3/0/4");
  EXPECT_EQ(view.calls[view.calls.size() - 3], "result 4: UNPLUGGED");
  // Reopening every device path at 9600 baud shows that each port the station opened was closed,
  // the pulled logger's included.
  for (const auto& l : loggers) {
    link::PortHandle again = link::openSerialPort(l->devicePath(), 9600);
    EXPECT_NE(again, nullptr) << "every port released: " << l->devicePath();
  }
}

TEST_F(StationTest, APortIsTakenAgainOnlyAfterItsLinkWentAndCameBack) {
  begin(setup());
  sim::SimulatedLogger& first = logger(sim::loggerFor(12));
  plug(first, "unitA");
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 1; }));
  // The link stays: the updated logger is still on it, nothing starts again.
  for (int i = 0; i < 20; ++i) turn();
  EXPECT_EQ(view.starts.size(), 1u);
  EXPECT_EQ(first.restarts(), 1);

  unplug("unitA");
  // Waiting for the gone notice makes sure the station saw the link leave before the same name
  // comes back with another logger.
  ASSERT_TRUE(runUntil([&] { return view.gone.size() == 1; }));
  sim::SimulatedLogger& second = logger(sim::loggerFor(9));
  plug(second, "unitA");
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 2; }));
  EXPECT_EQ(view.starts.size(), 2u);
  EXPECT_EQ(view.starts[1].link, "unitA");
  EXPECT_TRUE(view.results[1].pass);
  EXPECT_EQ(second.restarts(), 1);

  // Replugged between two looks at the directory: the directory looks the
  // same, but it is the next logger.
  sim::SimulatedLogger& third = logger(sim::loggerFor(4));
  // There is no turn between unplug and plug, so no gone notice can come first; a third result
  // with a pass is still expected from the new logger.
  unplug("unitA");
  plug(third, "unitA");
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 3; }));
  EXPECT_TRUE(view.results[2].pass);
  EXPECT_EQ(third.restarts(), 1);
}

// One link name tried against one link rule: taken says whether a unit should start on it, and
// adapter is the name expected in both the start and the result when it does.
struct LinkNameCase {
  const char* name;
  station::LinkChoice links;
  const char* link;
  bool taken;
  const char* adapter;  // from the link's name
};

// The loggers' adapters as the system would describe the port behind a link:
// a USB device with the given ids (the simulated logger's pseudo-terminal
// has none, so the real description gives none).
station::LinkChoice adaptersWithUsb(ports::UsbId usb) {
  // The description ignores the real device and reports the given USB ids for any path, so each
  // case decides which ids the link rule sees.
  return station::LinkChoice::loggerAdapters([usb](const std::string& path) {
    ports::PortDescription port;
    port.path = path;
    port.usb = usb;
    return port;
  });
}

TEST_F(StationTest, OnlyLoggerLinksAreTakenAndTheirAdapterIsNamed) {
  using station::LinkChoice;
  // Without readable USB ids the choice goes by the link's name; with ids, the vendor wins over
  // the name, as the third and fourth cases show; everyLink takes any name and gives no adapter.
  const LinkNameCase cases[] = {
      {"no USB device readable: an FTDI name is taken", LinkChoice::loggerAdapters(),
       "usb-FTDI_FT232R_USB_UART_A12BC3D4-if00-port0", true, "A12BC3D4"},
      {"no USB device readable: another maker's name is not", LinkChoice::loggerAdapters(),
       "usb-Prolific_PL2303_X1-if00-port0", false, ""},
      {"the loggers' USB vendor under another maker's name", adaptersWithUsb({0x0403, 0x6015}),
       "usb-Maker_Cable_A7-if00-port0", true, "A7"},
      {"another USB vendor under an FTDI name", adaptersWithUsb({0x067b, 0x2303}),
       "usb-FTDI_FT232R_USB_UART_B1-if00-port0", false, ""},
      {"any link where every link counts", LinkChoice::everyLink(), "bench-logger", true, ""},
  };
  for (const LinkNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins with a fresh station, an empty view and an emptied watched directory, so
    // links and results left from the previous case cannot be counted.
    station.reset();
    view = RecordingStationView();
    for (const auto& entry : fs::directory_iterator(watchDir())) fs::remove(entry.path());
    begin(setup(c.links));
    sim::SimulatedLogger& l = logger(sim::loggerFor(12));
    plug(l, c.link);
    if (c.taken) {
      ASSERT_TRUE(runUntil([&] { return view.results.size() == 1; }));
      ASSERT_EQ(view.starts.size(), 1u);
      EXPECT_EQ(view.starts[0].adapter, c.adapter);
      // The port reported at the start is the link's full path in the watched directory, not the
      // device the link points to.
      EXPECT_EQ(view.starts[0].port, (watchDir() / c.link).string());
      EXPECT_EQ(view.results[0].adapter, c.adapter);
      EXPECT_TRUE(view.results[0].pass);
    } else {
      // Thirty turns with no start and no request reaching the logger show that a refused link is
      // never opened, rather than opened and dropped.
      for (int i = 0; i < 30; ++i) turn();
      EXPECT_TRUE(view.starts.empty());
      EXPECT_TRUE(l.requests().empty()) << "the port was never opened";
    }
  }
}

TEST_F(StationTest, LinksThereAtTheStartCountAsPluggedIn) {
  sim::SimulatedLogger& waiting = logger(sim::loggerFor(12));
  plug(waiting, "early");
  begin(setup());
  // begin makes the first look at the directory itself, so a link that was already there is
  // started before any turn.
  ASSERT_EQ(view.starts.size(), 1u) << "taken with the first look at the directory";
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 1; }));
  EXPECT_TRUE(view.results[0].pass);
}

TEST_F(StationTest, ALinkToNothingFailsThatUnitAloneWithoutRepeats) {
  begin(setup());
  // The link points at a path inside the temporary directory that does not exist, so opening it
  // cannot succeed.
  fs::create_symlink(dir_.path() / "no-such-port", watchDir() / "dangling");
  sim::SimulatedLogger& good = logger(sim::loggerFor(12));
  plug(good, "good");
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 2; }));
  // Both units run at once and may finish in either order, so each result is picked by its link
  // name.
  const auto& dangling = view.results[0].link == "dangling" ? view.results[0] : view.results[1];
  const auto& passed = view.results[0].link == "dangling" ? view.results[1] : view.results[0];
  EXPECT_FALSE(dangling.pass);
  // A port that cannot be opened ends with PortNotReady and no repeats; serial number 0 and "?"
  // show that nothing was read from a logger.
  EXPECT_EQ(dangling.code, engine::errorValue(engine::ErrorCode::PortNotReady));
  EXPECT_EQ(dangling.repeats, 0);
  EXPECT_EQ(dangling.serialNumber, 0u);
  EXPECT_EQ(dangling.versionBefore, "?");
  EXPECT_TRUE(passed.pass);
  // explained counts, per unit, how often the cause and its fix were shown: exactly once for the
  // dangling link, never for the good one.
  EXPECT_EQ(view.explained[dangling.unit], 1) << "the cause and its fix, once";
  EXPECT_EQ(view.explained.count(passed.unit), 0u);
  EXPECT_EQ(station->counters(), (station::Counters{1, 1, 0, 0, 0}));
}

TEST_F(StationTest, ASilentLoggerIsRepeatedAfterThePauseTheStationKeeps) {
  station::StationSetup s = setup();
  s.repeatPause = 50ms;
  begin(std::move(s));
  sim::SimulatedLogger& shy = logger(sim::loggerFor(12));
  // The injected NoAnswer fault on the identity query makes the first run fail, so a repeat is
  // needed; one repeat, a pass and one restart are expected.
  shy.injectFault({sim::FaultKind::NoAnswer, sim::Request::IdentityQuery, 0, 5});
  plug(shy, "shy");
  // A next deadline means the station is waiting out the repeat pause; the check right after shows
  // that the unit still counts as running during it.
  ASSERT_TRUE(runUntil([&] { return station->nextDeadline().has_value(); }));
  EXPECT_TRUE(station->running()) << "the update stays under way through the pause";
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 1; }));
  EXPECT_TRUE(view.results[0].pass);
  EXPECT_EQ(view.results[0].repeats, 1);
  EXPECT_EQ(shy.restarts(), 1);
}

TEST_F(StationTest, StopEndsAPauseAtOnceAndTakesNoNewLogger) {
  station::StationSetup s = setup();
  s.repeatPause = std::chrono::hours(1);  // never over by itself
  begin(std::move(s));
  sim::SimulatedLogger& silent = logger(sim::loggerFor(12));
  silent.injectFault({sim::FaultKind::NoAnswer, sim::Request::IdentityQuery, 0, 1000000});
  plug(silent, "silent");
  ASSERT_TRUE(runUntil([&] { return station->nextDeadline().has_value(); }));
  // stop ends the pause at once: the result, its Stopped kind and the stopped line all exist when
  // stop returns, with no turn in between.
  station->stop();
  EXPECT_FALSE(station->running());
  EXPECT_TRUE(station->finished());
  ASSERT_EQ(view.results.size(), 1u);
  EXPECT_EQ(view.results[0].code, engine::errorValue(engine::ErrorCode::Cancelled));
  EXPECT_EQ(view.results[0].kind, station::ResultKind::Stopped);
  EXPECT_EQ(view.results[0].text, "station stopped");
  // A stopped unit is counted on its own, not among the failed loggers.
  EXPECT_EQ(station->counters(), (station::Counters{0, 0, 0, 1, 0})) << "not a failure of the logger";
  EXPECT_EQ(view.calls.back(), "stopped: 0/0/1");

  // A link plugged in after the stop and given twenty turns starts no unit, and the stopped line
  // is not said a second time.
  plug(logger(sim::loggerFor(12)), "late");
  for (int i = 0; i < 20; ++i) turn();
  EXPECT_EQ(view.starts.size(), 1u) << "a stopped station takes no new logger";
  EXPECT_EQ(view.count("stopped: "), 1u) << "said once";
}

TEST_F(StationTest, StopDuringAnUpdateEndsItAtItsNextExchangeAndThenStops) {
  begin(setup());
  sim::LoggerConfig slow = sim::loggerFor(12);
  slow.wireTiming = true;
  slow.clockScale = 20;
  sim::SimulatedLogger& busy = logger(slow);
  plug(busy, "busy");
  // Waiting for five data lines puts the stop in the middle of writing, unlike the stop during a
  // pause.
  ASSERT_TRUE(runUntil([&] { return requestsOf(busy, sim::Request::DataLine) >= 5; }));
  station->stop();
  // Here running is still true right after stop, and no stopped line exists until the run reaches
  // its next exchange and the station finishes.
  EXPECT_TRUE(station->running()) << "the run ends at its next exchange, not at once";
  EXPECT_EQ(view.count("stopped: "), 0u);
  ASSERT_TRUE(runUntil([&] { return station->finished(); }));
  ASSERT_EQ(view.results.size(), 1u);
  EXPECT_FALSE(view.results[0].pass);
  EXPECT_EQ(view.results[0].code, engine::errorValue(engine::ErrorCode::Cancelled));
  EXPECT_EQ(view.results[0].kind, station::ResultKind::Stopped);
  EXPECT_EQ(view.results[0].text, "station stopped");
  EXPECT_EQ(view.results[0].imageVersion, "-") << "nothing was written";
  EXPECT_EQ(view.calls.back(), "stopped: 0/0/1");
  EXPECT_EQ(busy.restarts(), 0);
  // No logger failed, but this one has no firmware now: said, counted, and
  // the status a script reads is not 0.
  EXPECT_TRUE(view.results[0].leftInBootloader);
  EXPECT_EQ(station->counters().leftInBootloader, 1);
  // The exit status is derived from the counters alone, so the left-in-bootloader count is what
  // makes it nonzero although no logger failed.
  EXPECT_EQ(station::stationExitStatus(station->counters()), 3);
  EXPECT_NE(std::find(view.notes.begin(), view.notes.end(),
                      "The logger is left in its bootloader without working firmware: update it again (it is found in "
                      "its bootloader and finished)"),
            view.notes.end());
  // Reopening the device shows the stopped run released its port.
  link::PortHandle again = link::openSerialPort(busy.devicePath(), 9600);
  EXPECT_NE(again, nullptr) << "the port is released";
}

// What the station's recorders are told: each unit its own.
class RecordingRecorder final : public session::UpdateRecorder {
 public:
  // One Log is shared through shared_ptr by every recorder the factory makes, so the checks see
  // all units' entries in one place.
  struct Log {
    std::vector<std::string> entries;
    std::vector<std::string> texts;  // the result text of each ending
    int skipped = 0;                 // endings that are no update: the port was busy elsewhere
  };
  // problem is returned from both updateStarted and updateEnded; nullopt stands for a history that
  // is kept without trouble.
  RecordingRecorder(std::shared_ptr<Log> log, std::optional<std::string> problem)
      : log_(std::move(log)), problem_(std::move(problem)) {}
  std::optional<std::string> updateStarted(const engine::RunRequest& request) override {
    // The start entry carries the port and the adapter serial so the units can be told apart after
    // sorting.
    log_->entries.push_back("start " + request.port + " " + request.adapterSerial);
    return problem_;
  }
  std::optional<std::string> updateEnded(const engine::RunRequest& request,
                                         const session::UpdateEnding& ending) override {
    // The end entry carries the outcome and the serial number the run read.
    log_->entries.push_back("end " + request.port + " " + std::to_string(ending.outcome) + " " +
                            std::to_string(ending.summary.serialNumber));
    log_->texts.push_back(ending.finalText);
    // Skipped endings are counted so the busy-elsewhere case can compare them with each station's
    // counters.
    if (ending.skipped) ++log_->skipped;
    return problem_;
  }

 private:
  std::shared_ptr<Log> log_;
  std::optional<std::string> problem_;
};

struct RecorderCase {
  const char* name;
  std::optional<std::string> problem;
};

TEST_F(StationTest, EachUnitRecordsItsUpdateAndAHistoryProblemIsNotedOncePerUnit) {
  const RecorderCase cases[] = {
      {"history kept", std::nullopt},
      {"history cannot be kept", std::string("The update history cannot be kept (disk full); the update goes on.")},
  };
  for (const RecorderCase& c : cases) {
    SCOPED_TRACE(c.name);
    station.reset();
    view = RecordingStationView();
    for (const auto& entry : fs::directory_iterator(watchDir())) fs::remove(entry.path());
    auto log = std::make_shared<RecordingRecorder::Log>();
    int made = 0;
    station::StationSetup s = setup();
    // The factory counts its calls in made, so two plugged loggers must give exactly two
    // recorders.
    s.recorders = [&made, log, problem = c.problem] {
      ++made;
      return std::make_shared<RecordingRecorder>(log, problem);
    };
    begin(std::move(s));
    sim::LoggerConfig first = sim::loggerFor(12);
    first.serialNumber = 800001;
    sim::LoggerConfig second = sim::loggerFor(9);
    second.serialNumber = 800002;
    plug(logger(first), "usb-FTDI_X_R1-if00-port0");
    plug(logger(second), "usb-FTDI_X_R2-if00-port0");
    ASSERT_TRUE(runUntil([&] { return view.results.size() == 2; }));
    EXPECT_EQ(made, 2) << "one recorder per unit";
    std::vector<std::string> entries = log->entries;
    // The two units run at once, so entries are sorted before comparing; after sorting the end
    // entries come before the start ones.
    std::sort(entries.begin(), entries.end());
    const std::string p1 = (watchDir() / "usb-FTDI_X_R1-if00-port0").string();
    const std::string p2 = (watchDir() / "usb-FTDI_X_R2-if00-port0").string();
    // The adapter serial is the part of the link name after its last underscore and before
    // "-if00", so "usb-FTDI_X_R1-if00-port0" gives R1; outcome 0 goes with the serial number read.
    EXPECT_EQ(entries, (std::vector<std::string>{"end " + p1 + " 0 800001", "end " + p2 + " 0 800002",
                                                 "start " + p1 + " R1", "start " + p2 + " R2"}));
    // The recorder reports the problem at both start and end, yet two units give only two notes:
    // the station notes it once per unit.
    EXPECT_EQ(view.notes.size(), c.problem ? 2u : 0u) << "noted once per unit, not at start and end";
    for (const auto& note : view.notes) EXPECT_EQ(note, *c.problem);
    // Both units still pass, so a history problem counts against no unit.
    EXPECT_EQ(station->counters(), (station::Counters{2, 0, 0, 0, 0})) << "a history problem fails no unit";
  }
}

// What the history is told of an update the station ended itself: the
// station's own text, not "Process cancelled!".
TEST_F(StationTest, TheHistoryIsToldWhyTheStationEndedAnUpdate) {
  auto log = std::make_shared<RecordingRecorder::Log>();
  station::StationSetup s = setup();
  s.recorders = [log] { return std::make_shared<RecordingRecorder>(log, std::nullopt); };
  begin(std::move(s));
  sim::LoggerConfig slow = sim::loggerFor(12);
  slow.wireTiming = true;
  slow.clockScale = 20;
  sim::SimulatedLogger& pulled = logger(slow);
  sim::SimulatedLogger& stopped = logger(slow);
  plug(pulled, "pulled");
  plug(stopped, "stopped");
  // Both slow loggers are first made to be mid-write, so each ending is one the station caused
  // rather than a normal end.
  ASSERT_TRUE(runUntil([&] {
    return requestsOf(pulled, sim::Request::DataLine) >= 5 && requestsOf(stopped, sim::Request::DataLine) >= 5;
  }));
  // The pulled unit's result is awaited before the stop, which fixes the order of the texts the
  // history receives.
  unplug("pulled");
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 1; }));
  station->stop();
  ASSERT_TRUE(runUntil([&] { return station->finished(); }));
  EXPECT_EQ(log->texts, (std::vector<std::string>{"adapter unplugged", "station stopped"}));
  // Both loggers were cut off mid-write, so each is counted as left in its bootloader.
  EXPECT_EQ(station->counters(), (station::Counters{0, 0, 1, 1, 0, 0, 2})) << "both left in their bootloader";
}

// A logger that arrives in its bootloader (an earlier update was cut short)
// cannot tell its serial number; the restarted application can.
TEST_F(StationTest, ALoggerArrivingInItsBootloaderGetsItsSerialNumberAfterTheRestart) {
  begin(setup());
  sim::LoggerConfig config = sim::loggerFor(12);
  // startInBootloader makes the logger begin in bootloader mode, as if an earlier update had been
  // cut short.
  config.startInBootloader = true;
  config.serialNumber = 700123;
  sim::SimulatedLogger& l = logger(config);
  plug(l, "in-bootloader");
  ASSERT_TRUE(runUntil([&] { return view.results.size() == 1; }));
  EXPECT_TRUE(view.results[0].pass);
  EXPECT_EQ(view.results[0].serialNumber, 700123u);
  // The serial number is asked exactly once, and the single restart shows it was asked of the
  // application that came back.
  EXPECT_EQ(requestsOf(l, sim::Request::SerialQuery), 1u) << "asked once, of the restarted application";
  EXPECT_EQ(l.restarts(), 1);
}

// Two stations watching one folder: each logger is updated by one of them;
// the other finds its port held and skips it, without failing the logger.
TEST_F(StationTest, APortHeldByAnotherStationIsSkippedAsBusyElsewhere) {
  // Each station's records: a skipped port is recorded as skipped, not as
  // a failed update.
  const auto records = std::make_shared<RecordingRecorder::Log>();
  const auto otherRecords = std::make_shared<RecordingRecorder::Log>();
  station::StationSetup mine = setup();
  mine.recorders = [records] { return std::make_shared<RecordingRecorder>(records, std::nullopt); };
  begin(std::move(mine));
  RecordingStationView otherView;
  auto otherSink = std::make_shared<QueueStationSink>();
  station::StationSetup o = setup();
  o.recorders = [otherRecords] { return std::make_shared<RecordingRecorder>(otherRecords, std::nullopt); };
  o.sink = otherSink;
  // A second Station on the same watched directory, with its own view, sink, recorders and
  // LinkWatcher; the harness turns only the first one, so this one is turned inside the wait
  // predicate.
  station::Station other(std::move(o), otherView);
  ports::LinkWatcher otherWatcher(watchDir());
  other.begin();
  other.linksChanged(otherWatcher.changes());
  // poll with a zero timeout checks the watcher without blocking; queued unit events are then
  // handed on until none comes within 1 ms.
  const auto turnOther = [&] {
    pollfd fd{otherWatcher.fd(), POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0) other.linksChanged(otherWatcher.changes());
    while (const auto item = otherSink->takeWithin(1ms)) other.unitEvent(item->unit, item->event);
  };
  sim::LoggerConfig slow = sim::loggerFor(12);
  slow.wireTiming = true;
  // A clock scale of 50 keeps every update long, so both stations see each link while one of them
  // holds its port.
  slow.clockScale = 50;
  for (int i = 0; i < 3; ++i) plug(logger(slow), "unit" + std::to_string(i));
  ASSERT_TRUE(runUntil([&] {
    turnOther();
    return view.results.size() == 3 && otherView.results.size() == 3;
  }));
  std::map<std::string, std::vector<station::ResultKind>> byLink;
  for (const auto* results : {&view.results, &otherView.results}) {
    for (const auto& r : *results) byLink[r.link].push_back(r.kind);
  }
  // Whichever station won a link, that link must end once as Pass and once as BusyElsewhere;
  // sorting removes which station reported first.
  for (const auto& [link, kinds] : byLink) {
    SCOPED_TRACE(link);
    std::vector<station::ResultKind> sorted = kinds;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted,
              (std::vector<station::ResultKind>{station::ResultKind::Pass, station::ResultKind::BusyElsewhere}));
  }
  for (const auto* results : {&view.results, &otherView.results}) {
    for (const auto& r : *results) {
      if (r.kind == station::ResultKind::BusyElsewhere) {
        EXPECT_EQ(r.text, "busy elsewhere");
      }
    }
  }
  const station::Counters a = station->counters();
  const station::Counters b = other.counters();
  EXPECT_EQ(a.failed + b.failed, 0) << "no logger failed";
  EXPECT_EQ(a.passed + b.passed, 3);
  EXPECT_EQ(a.busyElsewhere + b.busyElsewhere, 3);
  // A skipped port is outside total, so three passes and three skips add up to three units between
  // the two stations.
  EXPECT_EQ(a.total() + b.total(), 3) << "a skipped port is no unit of that station";
  // Each station's recorder saw exactly as many skipped endings as that station counted busy
  // elsewhere.
  EXPECT_EQ(records->skipped, a.busyElsewhere);
  EXPECT_EQ(otherRecords->skipped, b.busyElsewhere);
  // One restart per logger shows that no logger was updated by both stations.
  for (const auto& l : loggers) EXPECT_EQ(l->restarts(), 1);
}

}  // namespace

// Another logger behind the unit's link when its update repeats (adapters
// swapped in the pause, the link replaced in place as udev does it): the
// unit ends FAIL 48 with the first logger's serial number and left in its
// bootloader, and the newcomer becomes a unit of its own and is updated.
TEST_F(StationTest, AnotherLoggerOnTheLinkAtARepeatIsAUnitOfItsOwn) {
  begin(setup());
  sim::SimulatedLogger& first = logger(sim::loggerFor(12));
  sim::LoggerConfig other = sim::loggerFor(12);
  // Same image, but a serial number 7 higher, so the newcomer can be told apart from the first
  // logger.
  other.serialNumber += 7;
  sim::SimulatedLogger& second = logger(other);
  // The injected NoAnswer fault on data lines makes the first logger's run fail partway, so the
  // unit goes into a repeat and opens the link anew.
  first.injectFault({sim::FaultKind::NoAnswer, sim::Request::DataLine, 30, 1000});
  plug(first, "usb-a");
  // The run keeps its port open until it ends; the repeat opens the link anew.
  ASSERT_TRUE(runUntil([&] { return requestsOf(first, sim::Request::DataLine) >= 30; }));
  // The new link is made under a hidden temporary name and renamed over usb-a, which replaces it
  // in one step, so the directory never lacks usb-a and no removal is seen.
  fs::create_symlink(second.devicePath(), watchDir() / ".#usb-a-new");
  fs::rename(watchDir() / ".#usb-a-new", watchDir() / "usb-a");
  ASSERT_TRUE(runUntil([&] { return view.results.size() >= 2; }));
  const station::UnitResult& swapped = view.results[0];
  EXPECT_EQ(swapped.code, engine::errorValue(engine::ErrorCode::OtherLogger));
  EXPECT_EQ(swapped.kind, station::ResultKind::Fail);
  // The failed unit keeps the first logger's serial number, not the newcomer's.
  EXPECT_EQ(swapped.serialNumber, sim::loggerFor(12).serialNumber);
  EXPECT_TRUE(swapped.leftInBootloader);
  const station::UnitResult& newcomer = view.results[1];
  // The newcomer gets a unit number of its own rather than continuing the swapped unit.
  EXPECT_NE(newcomer.unit, swapped.unit);
  EXPECT_TRUE(newcomer.pass) << newcomer.text;
  EXPECT_EQ(newcomer.serialNumber, other.serialNumber);
  EXPECT_EQ(second.restarts(), 1);
  // The first logger stays in bootloader mode: nothing wrote firmware to it after the swap.
  EXPECT_EQ(first.mode(), sim::Mode::Bootloader);
  EXPECT_EQ(station::stationExitStatus(station->counters()), 1);
}

}  // namespace zorvik::testing
