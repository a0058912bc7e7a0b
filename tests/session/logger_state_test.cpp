// Where an ended update leaves the logger, as the person at the bench meets
// it: real runs on a pseudo-terminal with the simulated logger behind them.
// A logger left in its bootloader does not measure, and one whose flash was
// erased has no working firmware: every end that leaves it so says it after
// the final text. A repeat that finds another logger on the port (a swapped
// cable, two adapters under one name) must not go on with the other one.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/logger_state_texts.h"
#include "sim/logger_for_image.h"
#include "tests/session/session_harness.h"

namespace zorvik::testing {
namespace {

namespace fs = std::filesystem;
using sim::FaultKind;
using sim::Request;

constexpr const char* kErased =
    "The logger is left in its bootloader without working firmware: update it again (it is found in its "
    "bootloader and finished)";
constexpr const char* kInBootloader =
    "The logger is left in its bootloader; it does not measure until an update finishes it";

// What the session handed to its record, the last ending kept; where the
// view's calls are given, the ending is written down among them too.
class KeptRecord final : public session::UpdateRecorder {
 public:
  std::optional<std::string> updateStarted(const engine::RunRequest&) override { return std::nullopt; }
  std::optional<std::string> updateEnded(const engine::RunRequest&, const session::UpdateEnding& e) override {
    ending = e;
    if (calls) calls->push_back("recorded: " + std::to_string(e.outcome));
    return std::nullopt;
  }
  std::optional<session::UpdateEnding> ending;
  std::vector<std::string>* calls = nullptr;
};

class LoggerStateTest : public SessionTest {
 protected:
  void makeRecordedSession(int maxRepeats) {
    session::SessionSetup setup;
    setup.sink = sink;
    setup.maxRepeats = maxRepeats;
    setup.recorder = record;
    session = std::make_unique<session::UpdateSession>(view, std::move(setup));
  }

  // The view's calls from the final message on.
  std::vector<std::string> lastCalls(std::size_t n) const {
    const auto& c = view.calls;
    return {c.end() - static_cast<std::ptrdiff_t>(std::min(n, c.size())), c.end()};
  }

  std::shared_ptr<KeptRecord> record = std::make_shared<KeptRecord>();
};

struct EndCase {
  const char* name;
  sim::LoggerConfig logger;
  std::optional<sim::Fault> fault;
  int maxRepeats;
  bool cancelAtProgress;  // the user cancels once the image is on its way
  std::int32_t outcome;
  const char* stateLine;  // null: nothing is said of the logger's state
  engine::LoggerState state;
  bool runsImage;  // the record's "image sent": the restart check found an application
};

// A print no built-in image is made for (and the updater has no name for).
sim::LoggerConfig withPrint(std::uint16_t print) {
  sim::LoggerConfig c = sim::loggerFor(12);
  c.print = c.upidPrint = print;
  return c;
}

sim::LoggerConfig restarting(bool intoBootloader, std::uint16_t appClass) {
  sim::LoggerConfig c = sim::loggerFor(12);
  c.stayInBootloaderAfterRestart = intoBootloader;
  if (!intoBootloader) c.classAfterRestart = appClass;
  return c;
}

const EndCase kEnds[] = {
    {"Success", sim::loggerFor(12), std::nullopt, -1, false, 0, nullptr, engine::LoggerState::Restarted, true},
    {"CancelDuringTheImage", sim::loggerFor(12), std::nullopt, -1, true, 20, kErased, engine::LoggerState::Erased,
     false},
    {"EchoRepeatsRunOut", sim::loggerFor(12), sim::Fault{FaultKind::AlteredEcho, Request::DataLine, 3, 1000}, 1, false,
     44, kErased, engine::LoggerState::Erased, false},
    {"NoImageFits", withPrint(57), std::nullopt, -1, false, 47, kInBootloader, engine::LoggerState::InBootloader,
     false},
    {"SilentBeforeTheBootloader", sim::loggerFor(12), sim::Fault{FaultKind::NoAnswer, Request::IdentityQuery, 0, 1000},
     1, false, 30, nullptr, engine::LoggerState::Untouched, false},
    // The whole image went out, but the restarted logger is still its bootloader.
    {"RestartFindsTheBootloader", restarting(true, 0), std::nullopt, -1, false, 45, kErased,
     engine::LoggerState::Erased, false},
    // It runs what it was sent, only under another class than expected.
    {"RestartFindsAnotherClass", restarting(false, 0x6602), std::nullopt, -1, false, 45, nullptr,
     engine::LoggerState::Restarted, true},
};

class UpdateEnd : public LoggerStateTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(UpdateEnd, SaysWhereTheLoggerIsLeftAfterTheFinalText) {
  const EndCase& c = GetParam();
  startLogger(c.logger);
  if (c.fault) logger->injectFault(*c.fault);
  makeRecordedSession(c.maxRepeats);
  session->start(request());
  bool cancelled = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (session->running() && std::chrono::steady_clock::now() < deadline) {
    if (session->pausing()) {
      session->pauseOver();
      continue;
    }
    const auto event = sink->takeWithin(std::chrono::milliseconds(100));
    if (!event) continue;
    if (c.cancelAtProgress && !cancelled && event->code == engine::kEvProgress && event->value >= 20) {
      session->cancel();
      cancelled = true;
    }
    session->handleEvent(*event);
  }
  ASSERT_FALSE(session->running());
  EXPECT_EQ(session->outcome(), c.outcome);
  EXPECT_EQ(session->summary().loggerState, c.state);
  const std::vector<std::string> notes = view.withPrefix("note: ");
  if (c.stateLine) {
    // Said once, after the report's own lines and just before the message.
    const auto tail = lastCalls(2);
    EXPECT_EQ(tail.front(), std::string("note: ") + c.stateLine);
    EXPECT_EQ(tail.back().rfind("message: ", 0), 0u) << tail.back();
  }
  EXPECT_EQ(std::count(notes.begin(), notes.end(), kErased) + std::count(notes.begin(), notes.end(), kInBootloader),
            c.stateLine ? 1 : 0);
  ASSERT_TRUE(record->ending);
  EXPECT_EQ(record->ending->summary.loggerState, c.state);
  EXPECT_EQ(record->ending->summary.imageSent, c.runsImage) << "only a logger that runs the image has it";
}

INSTANTIATE_TEST_SUITE_P(LoggerState, UpdateEnd, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggerStateTest, NoImageFitsNamesThePlatformAndPrintInItsCause) {
  const sim::LoggerConfig config = withPrint(57);
  startLogger(config);
  makeSession();
  session->start(request());
  ASSERT_TRUE(runToEnd());
  ASSERT_EQ(session->outcome(), engine::errorValue(engine::ErrorCode::NoImage));
  const auto notes = view.withPrefix("note: ");
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(notes.front().find("none of the images fits this logger's hardware"), std::string::npos) << notes.front();
  EXPECT_NE(notes.front().find("platform " + std::to_string(config.platform) + " ["), std::string::npos)
      << notes.front();
  EXPECT_NE(notes.front().find("print 57 ["), std::string::npos) << notes.front();
  EXPECT_EQ(logger->mode(), sim::Mode::Bootloader) << "the state line must be true";
}

// A final message may stay open until the program is ended (a log-out, a
// kill): the record of the update is complete before it is shown.
TEST_F(LoggerStateTest, TheEndIsRecordedBeforeTheFinalMessageIsShown) {
  startLogger(sim::loggerFor(12));
  record->calls = &view.calls;
  makeRecordedSession(-1);
  session->start(request());
  ASSERT_TRUE(runToEnd());
  const auto recorded = std::find(view.calls.begin(), view.calls.end(), "recorded: 0");
  const auto message =
      std::find(view.calls.begin(), view.calls.end(), "message: Update ZorvikB V6.26 succesfully completed.");
  ASSERT_NE(recorded, view.calls.end());
  ASSERT_NE(message, view.calls.end());
  EXPECT_LT(recorded, message);
}

TEST_F(LoggerStateTest, StopDuringThePauseAfterAnEraseSaysSo) {
  startLogger(sim::loggerFor(12));
  logger->injectFault({FaultKind::NoAnswer, Request::DataLine, 20, 1000});
  makeSession();
  session->start(request());
  while (!session->pausing()) {
    const auto event = sink->takeWithin(std::chrono::seconds(30));
    ASSERT_TRUE(event) << "no pause came";
    session->handleEvent(*event);
  }
  session->stop();
  EXPECT_EQ(session->outcome(), engine::errorValue(engine::ErrorCode::Cancelled));
  EXPECT_EQ(view.withPrefix("note: ").back(), kErased);
}

// A second logger behind the same port name: the name is a link that is
// pointed at the other logger during the pause before a repeat.
struct SwapCase {
  const char* name;
  sim::LoggerConfig first;
  sim::Fault fault;                         // ends the first run with no answer, so that a repeat follows
  std::optional<sim::LoggerConfig> second;  // none: the same logger comes back
  std::int32_t outcome;
  engine::LoggerState state;  // of the first logger, as the update ends
};

sim::LoggerConfig another(sim::LoggerConfig c) {
  c.serialNumber += 1;
  return c;
}

sim::LoggerConfig inItsBootloader(sim::LoggerConfig c, std::uint16_t print) {
  c.startInBootloader = true;
  c.print = c.upidPrint = print;
  return c;
}

const SwapCase kSwaps[] = {
    {"DuringTheImageToALoggerInItsApplication",
     sim::loggerFor(12),
     {FaultKind::NoAnswer, Request::DataLine, 30, 1000},
     another(sim::loggerFor(12)),
     48,
     engine::LoggerState::Erased},
    {"DuringTheImageToAnotherBootloader",
     sim::loggerFor(12),
     {FaultKind::NoAnswer, Request::DataLine, 30, 1000},
     inItsBootloader(sim::loggerFor(12), 54),
     48,
     engine::LoggerState::Erased},
    // The second identity query follows the entry frame: the first logger is
    // already switched, and the second answers with another serial number.
    {"BeforeTheImageToAnotherSerialNumber",
     sim::loggerFor(12),
     {FaultKind::NoAnswer, Request::IdentityQuery, 1, 5},
     another(sim::loggerFor(12)),
     48,
     engine::LoggerState::InBootloader},
    {"TheSameLoggerAgainIsFinished",
     sim::loggerFor(12),
     {FaultKind::NoAnswer, Request::DataLine, 30, 1},
     std::nullopt,
     0,
     engine::LoggerState::Restarted},
};

class SwappedLogger : public LoggerStateTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwappedLogger, EndsTheFirstUpdateAndLeavesTheOtherAlone) {
  const SwapCase& c = GetParam();
  startLogger(c.first);
  std::unique_ptr<sim::SimulatedLogger> second;
  if (c.second) {
    second = std::make_unique<sim::SimulatedLogger>(*c.second);
    ASSERT_TRUE(second->start());
  }
  const fs::path dir = fs::temp_directory_path() / ("zorvik-swap-" + std::to_string(::getpid()) + "-" + c.name);
  fs::create_directories(dir);
  const fs::path link = dir / "usb-logger";
  fs::create_symlink(logger->devicePath(), link);
  logger->injectFault(c.fault);
  makeRecordedSession(-1);
  view.onPause = [&](std::chrono::milliseconds) {
    fs::remove(link);
    fs::create_symlink(second ? second->devicePath() : logger->devicePath(), link);
  };
  engine::RunRequest r = request();
  r.port = link.string();
  session->start(r);
  ASSERT_TRUE(runToEnd());
  fs::remove_all(dir);

  EXPECT_EQ(session->outcome(), c.outcome);
  ASSERT_TRUE(record->ending);
  EXPECT_EQ(record->ending->outcome, c.outcome);
  EXPECT_EQ(record->ending->summary.serialNumber, c.first.startInBootloader ? 0u : c.first.serialNumber)
      << "the record keeps the logger the update began with";
  EXPECT_EQ(record->ending->summary.loggerState, c.state);
  if (c.outcome == 0) return;
  EXPECT_EQ(view.withPrefix("message: ").back(),
            "Aborted because another logger answers on serial port \"" + link.string() + "\"!");
  const auto notes = view.withPrefix("note: ");
  EXPECT_NE(std::find(notes.begin(), notes.end(),
                      "another logger answers on " + link.string() +
                          ": connect the logger this update began with and update it "
                          "again; update the other one on its own"),
            notes.end());
  EXPECT_EQ(notes.back(), engine::loggerStateText(c.state));
  // The other logger was asked who it is, and nothing more.
  for (const auto req : second->requests()) {
    EXPECT_NE(req, Request::StartRecord);
    EXPECT_NE(req, Request::DataLine);
    EXPECT_NE(req, Request::BootloaderEntry);
  }
  EXPECT_EQ(second->restarts(), 0);
}

INSTANTIATE_TEST_SUITE_P(LoggerState, SwappedLogger, ::testing::ValuesIn(kSwaps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvik::testing
