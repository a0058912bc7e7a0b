// The command-line updater as a user meets it: arguments in, report lines,
// messages and an exit status out, against the simulated logger.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "apps/cli/cli.h"
#include "apps/cli/port_listing.h"
#include "images/catalogue.h"
#include "images/version_text.h"
#include "link/serial_port.h"
#include "sim/logger_for_image.h"
#include "sim/replay.h"
#include "sim/simulated_logger.h"
#include "tests/support/cli_runner.h"
#include "tests/support/json_reader.h"
#include "tests/support/silent_pty.h"
#include "tests/support/test_support.h"
#include "tests/support/logger_requests.h"

namespace zorvik::testing {
namespace {

namespace fs = std::filesystem;
using sim::Request;

// Each test gets a private configuration home: XDG_CONFIG_HOME points into a temporary directory,
// so the service-mode file and everything else the updater reads from or writes to that place
// stays in the test's own directory. The fixture also keeps the pause settings that every cli()
// call hands on, and the simulated loggers, which live until the next start call replaces them or
// the test ends.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test binaries that run side by side out of each other's directory.
    // Tests within one process reuse the same path, which TearDown empties between them.
    configHome_ = fs::temp_directory_path() / ("zorvik-cli-test-" + std::to_string(::getpid()));
    // create_directories does not fail when the directory is already there, so a directory left
    // over from a crashed run is reused.
    fs::create_directories(configHome_);
    ::setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    // Removing the whole tree also deletes the history databases, trace files and image files that
    // the tests write under it.
    fs::remove_all(configHome_);
  }

  // Each call replaces the previous logger, so a test can start several in turn, each with fresh
  // request counts. GTEST_SKIP here only returns from this helper. A caller that must not go on
  // without a pty has to check IsSkipped itself.
  void startLogger(sim::LoggerConfig config = {}) {
    // The expectations below read the default configuration's answers as class 26113 ZorvikB,
    // version 6.26 and serial number 100200.
    logger = std::make_unique<sim::SimulatedLogger>(config);
    if (!logger->start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  }

  // A simulated logger on each port, in command-line order (none: a port
  // that does not exist), replacing those of the last call; their --port
  // arguments are added to `arguments`. Skips the test without a pty.
  void startLoggers(const std::vector<std::optional<sim::LoggerConfig>>& ports, std::vector<std::string>& arguments) {
    // Clearing first drops the loggers of an earlier call, so each case of a looping test runs
    // against new loggers.
    loggers.clear();
    for (const auto& config : ports) {
      // A missing entry adds a port argument but no logger. Indexes into `loggers` therefore skip
      // the missing ports, and callers that walk the ports again must skip them too.
      if (!config) {
        arguments.insert(arguments.end(), {"--port", "/dev/zorvik-missing"});
        continue;
      }
      loggers.push_back(std::make_unique<sim::SimulatedLogger>(*config));
      // On a skip, `arguments` holds only the ports added so far. Callers check IsSkipped before
      // running the command line.
      if (!loggers.back()->start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
      arguments.insert(arguments.end(), {"--port", loggers.back()->devicePath()});
    }
  }

  // Writes intern=7406 into Harventa/Qorn.conf under the test's configuration home. The tests that
  // pass --image call this before they run the updater.
  void enableServiceMode() {
    fs::create_directories(configHome_ / "Harventa");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the updater reads it.
    std::ofstream(configHome_ / "Harventa" / "Qorn.conf") << "[General]\nintern=7406\n";
  }

  // Hands the fixture's sleeper and repeat pause to every run. The designated initializers keep
  // CliSetup's member order, and the fields left out keep their defaults, so the history is kept.
  CliResult cli(const std::vector<std::string>& arguments, const std::string& input = "", bool terminal = false) {
    return runCliHere(arguments,
                      {.typed = input, .inputIsTerminal = terminal, .sleeper = sleeper, .repeatPause = repeatPause});
  }

  // Splits on '\n' without keeping the separators. A trailing newline gives no empty last element,
  // so "a\nb\n" yields {"a", "b"}, and empty text yields an empty vector.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
  }

  // One shared instance is handed to every run in a test, in place of the runner's default of no
  // pauses.
  std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
  // Zero, so a repeat starts at once unless a test sets a pause before calling cli().
  std::chrono::milliseconds repeatPause{0};
  std::unique_ptr<sim::SimulatedLogger> logger;
  std::vector<std::unique_ptr<sim::SimulatedLogger>> loggers;  // of startLoggers
  fs::path configHome_;
};

// The first eight characters of a report line are its time stamp. That is why the start line is
// compared from offset 8.
TEST_F(Cli, FullUpdateReportsEveryStepAndEndsWithTheSuccessText) {
  startLogger();
  const auto r = cli({"--port", logger->devicePath(), "--yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out.front().substr(8), " -> Start at serial port \"" + logger->devicePath() + "\"");
  EXPECT_EQ(out.back(), "Update ZorvikB V6.26 succesfully completed.");
  EXPECT_NE(r.out.find(" -> Class 26113 [ZorvikB]\n"), std::string::npos);
  EXPECT_NE(r.out.find(" -> Update ZorvikB V6.26, A9g, BL3.0\n"), std::string::npos);
  EXPECT_NE(r.out.find(" -> Vector table is programmed.\n"), std::string::npos);
  // One restart: the logger was brought back out of its bootloader once, at the end of the update.
  EXPECT_EQ(logger->restarts(), 1);
}

// How an update ends, a row per way: the exit status is the error code; the
// final message is the last line but for the logger's state under it when
// the update left it in its bootloader; a failure the link tells apart names
// its cause just before the final message, and with --json on the final
// event's line together with its fix.
struct EndCase {
  // Used as the gtest case name through PrintTo and the name generator, so it must be a valid test
  // name.
  const char* name;
  // With none, no logger is started and `logger` stays null, which turns off the nothingErased
  // check.
  std::optional<sim::LoggerConfig> config;  // none: a port that does not exist
  // Injected into each fresh logger, so the JSON run meets the same fault as the text run.
  std::optional<sim::Fault> fault;
  // Appended after the fixed arguments, for example --read-info.
  std::vector<std::string> extra;
  int status;
  // Compared with the last line once the state line, if any, is removed.
  const char* message;    // null: not pinned here
  const char* reason;     // null: none is named
  // Only a prefix is compared, so a row can pin the whole sentence or just its start.
  const char* stateLine;  // how the last line begins; null: no such line
  // Checked through the logger's count of start records, and only when a logger exists.
  bool nothingErased;     // no start record went out
};
// gtest names the case instead of dumping its bytes.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

// Runs each EndCase twice, once as text and once with --json. portFor starts a new logger for
// every run.
class ExitStatus : public Cli, public ::testing::WithParamInterface<EndCase> {
 protected:
  // The port of the row's logger, started afresh for each run.
  std::string portFor(const EndCase& c) {
    // No logger is started for a missing port. In a fresh fixture `logger` is then null.
    if (!c.config) return "/dev/zorvik-missing";
    // Replacing the logger matters for the second run: the first may have left the old one in its
    // bootloader, with its fault used up.
    startLogger(*c.config);
    if (c.fault) logger->injectFault(*c.fault);
    return logger->devicePath();
  }
};

// With --max-repeats 0 every row ends after a single run, so the last lines belong to that run and
// not to a repeat.
TEST_P(ExitStatus, IsTheErrorCodeAndTheLastLinesSayWhy) {
  const EndCase& c = GetParam();
  // The port sits at index 1 so that the JSON run can swap it for a fresh logger's path.
  std::vector<std::string> arguments = {"--port", portFor(c), "--yes", "--max-repeats", "0"};
  // portFor may have skipped inside startLogger. That only returned from the helper, so the test
  // must stop here.
  if (IsSkipped()) return;
  arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
  const auto r = cli(arguments);
  EXPECT_EQ(r.status, c.status);
  std::vector<std::string> out = lines(r.out);
  ASSERT_GE(out.size(), 2u) << r.out;
  // rfind with position 0 is a prefix test: it can only match at the start.
  const bool stateSaid = out.back().rfind("The logger is left in its bootloader", 0) == 0;
  EXPECT_EQ(stateSaid, c.stateLine != nullptr) << out.back();
  if (c.stateLine) {
    EXPECT_EQ(out.back().rfind(c.stateLine, 0), 0u) << out.back();
    // Dropping the state line leaves the final message last and the cause just above it.
    out.pop_back();
  }
  ASSERT_GE(out.size(), 2u) << r.out;
  if (c.message) {
    EXPECT_EQ(out.back(), c.message);
  }
  if (c.reason) {
    // The cause is the report line just before the final message, after the " -> " that follows
    // the time stamp. For example, a missing port gives " -> no such port".
    EXPECT_NE(out[out.size() - 2].find(std::string(" -> ") + c.reason), std::string::npos) << r.out;
  }
  // `logger` is null only for the missing-port row, where nothing could be sent.
  if (c.nothingErased && logger) {
    EXPECT_EQ(requestsOf(*logger, Request::StartRecord), 0u);
  }

  // A second logger in its initial state, so that both runs start from the same place.
  arguments[1] = portFor(c);
  arguments.push_back("--json");
  const auto json = cli(arguments);
  EXPECT_EQ(json.status, c.status);
  const auto objects = lines(json.out);
  // Only the final event carries "final":true. Its line must also parse on its own as one JSON
  // object.
  const auto final = std::find_if(objects.begin(), objects.end(),
                                  [](const std::string& l) { return l.find("\"final\":true") != std::string::npos; });
  ASSERT_NE(final, objects.end()) << json.out;
  EXPECT_TRUE(JsonReader::object(*final).has_value()) << *final;
  if (c.reason) {
    // The reason is matched as a prefix of the field's value, and the fix only by the presence of
    // its key.
    EXPECT_NE(final->find(std::string("\"reason\":\"") + c.reason), std::string::npos) << *final;
    EXPECT_NE(final->find("\"fix\":\""), std::string::npos) << *final;
  }
}

// 0x6602 is 26114, one above ZorvikB's 26113. The NoUpdate row expects status 40 for it, with
// nothing erased.
sim::LoggerConfig otherClassLogger() {
  sim::LoggerConfig config;
  config.appClass = 0x6602;
  return config;
}

// Both print fields are set to 52. The NoImage row expects error 47, and the logger is left in its
// bootloader.
sim::LoggerConfig noImageLogger() {
  sim::LoggerConfig config;
  config.print = config.upidPrint = 52;
  return config;
}

// The whole state line, for rows that end after the bootloader was entered but before anything was
// erased.
constexpr const char* kInBootloader =
    "The logger is left in its bootloader; it does not measure until an update finishes it";
// A prefix only, for rows whose state line continues differently.
constexpr const char* kBootloaderSaid = "The logger is left in its bootloader";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Ends, ExitStatus,
    ::testing::Values(
        EndCase{"NoUpdate", otherClassLogger(), {}, {}, 40, "Aborted because no update is available for this logger!",
                nullptr, nullptr, true},
        EndCase{"NoImage", noImageLogger(), {}, {}, 47,
                "There is no update available or the logger has another update ID!", nullptr, kInBootloader, true},
        EndCase{"ReadInfo", sim::LoggerConfig{}, {}, {"--read-info"}, 70, "Only read update info!", nullptr,
                kInBootloader, true},
        // Errors 10, 11 and 30, and the other failures the link tells apart.
        EndCase{"MissingPort", std::nullopt, {}, {}, 10, nullptr, "no such port", nullptr, true},
        EndCase{"SilentLogger", sim::LoggerConfig{}, sim::Fault{sim::FaultKind::NoAnswer, Request::IdentityQuery, 0, 1000},
                {}, 30, nullptr, "no answer at all", nullptr, true},
        EndCase{"DamagedAnswers", sim::LoggerConfig{},
                sim::Fault{sim::FaultKind::BadChecksum, Request::InfoRequest, 0, 1000}, {}, 46, nullptr,
                "the logger's answer arrived damaged", kBootloaderSaid, true},
        EndCase{"HangUp", sim::LoggerConfig{}, sim::Fault{sim::FaultKind::HangUp, Request::DataLine, 10}, {}, 11, nullptr,
                "the port stopped working", kBootloaderSaid, false}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Cli, MissingPortIsErrorTenNamingThePort) {
  // No logger is needed: the path does not exist, so the run ends before any exchange.
  const auto r = cli({"--port", "/dev/zorvik-missing", "--yes"});
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(lines(r.out).back(), "Aborted because serial port \"/dev/zorvik-missing\" is not ready!");
}

// The logger never answers an identity query. Each run therefore fails the same way, and only
// --max-repeats ends the update.
TEST_F(Cli, RepeatsAfterNoAnswerAreBoundedByMaxRepeats) {
  startLogger();
  logger->injectFault({sim::FaultKind::NoAnswer, Request::IdentityQuery, 0, 1000});
  repeatPause = std::chrono::milliseconds(200);
  // The steady clock measures real time. This is the pause before a repeat, which the test asks
  // for through repeatPause, not through the sleeper.
  const auto began = std::chrono::steady_clock::now();
  const auto r = cli({"--port", logger->devicePath(), "--yes", "--max-repeats", "2"});
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(r.status, 30);
  std::size_t starts = 0;
  std::size_t repeats = 0;
  for (const auto& line : lines(r.out)) {
    starts += line.find("Start at serial port") != std::string::npos;
    repeats += line.find("Repeat update because communication error!") != std::string::npos;
  }
  // --max-repeats 2 gives three runs: the first plus two repeats, each with its own start line.
  EXPECT_EQ(starts, 3u);
  EXPECT_EQ(repeats, 2u) << "no repeat is promised after the last run";
  EXPECT_EQ(lines(r.out).back(), "Update failed: no answer from the logger after 3 runs.");
  // Two pauses of 200 ms each, so at least 400 ms in all.
  EXPECT_GE(took, 2 * repeatPause) << "a pause before each repeat";
}

TEST_F(Cli, EchoErrorIsRepeatedAtOnceAndTheRepeatSucceeds) {
  startLogger();
  logger->injectFault({sim::FaultKind::AlteredEcho, Request::DataLine, 30});
  // Were the repeat to wait as after no answer, the test would not end.
  repeatPause = std::chrono::hours(1);
  const auto r = cli({"--port", logger->devicePath(), "--yes"});
  EXPECT_EQ(r.status, 0);
  const auto out = lines(r.out);
  const auto repeat = std::find_if(out.begin(), out.end(), [](const std::string& l) {
    return l.find("Repeat because programming error!") != std::string::npos;
  });
  ASSERT_NE(repeat, out.end());
  // The abort line comes just before the repeat message, and the new run's start line just after
  // it.
  EXPECT_NE((repeat - 1)->find("Aborted because programming error at line 30 !"), std::string::npos);
  EXPECT_NE((repeat + 1)->find("Start at serial port"), std::string::npos);
  EXPECT_EQ(out.back(), "Update ZorvikB V6.26 succesfully completed.");
}

// --read-info ends every run at status 70 with the answer as the last event before the exit
// object. This gives a short run whose every line can be checked.
TEST_F(Cli, JsonPrintsOneParsableObjectPerLine) {
  startLogger();
  const auto r = cli({"--port", logger->devicePath(), "--yes", "--json", "--read-info"});
  EXPECT_EQ(r.status, 70);
  const auto out = lines(r.out);
  ASSERT_GE(out.size(), 10u);
  for (const auto& line : out) EXPECT_TRUE(JsonReader::object(line).has_value()) << line;
  EXPECT_NE(out.front().find("\"type\":\"start\""), std::string::npos);
  EXPECT_NE(out.back().find("\"type\":\"exit\",\"status\":70"), std::string::npos);
  EXPECT_NE(out[out.size() - 2].find("\"type\":\"answer\",\"text\":\"would get image 12: ZorvikB V6.26\""),
            std::string::npos)
      << out[out.size() - 2];
  // The class event carries both its numeric code and value and the text of the report line.
  EXPECT_NE(r.out.find("\"code\":20,\"value\":26113,\"text\":\"Class 26113 [ZorvikB]\""), std::string::npos);
}

// \xE9 alone is not valid UTF-8. The port does not exist, so the run ends at status 10 after
// printing the name.
TEST_F(Cli, JsonStaysUtf8ForAPortNamedInAnotherEncoding) {
  // A Latin-1 byte in the name: the JSON lines must still be UTF-8.
  const auto r = cli({"--port", "/dev/zorvik-caf\xE9", "--yes", "--json"});
  EXPECT_EQ(r.status, 10);
  for (const auto& line : lines(r.out)) EXPECT_TRUE(JsonReader::object(line).has_value()) << line;
  // The raw byte must not pass through; it appears as the JSON escape for U+FFFD instead.
  EXPECT_EQ(r.out.find('\xE9'), std::string::npos);
  EXPECT_NE(r.out.find("/dev/zorvik-caf\\ufffd"), std::string::npos) << r.out;
}

// Before the bootloader only the logger's class is known, not which image
// its platform takes: the question names the newest version as a bound, and
// the report names the image chosen once it is (here a platform held at 5.42).
TEST_F(Cli, QuestionPromisesNoVersionThatMayNotBeWritten) {
  // A logger configured for built-in image 5, whose platform takes at most version 5.42.
  startLogger(sim::loggerFor(5));
  // A guard on the catalogue, so that a change in image 5 fails here rather than in the checks
  // below.
  ASSERT_EQ(images::builtInHeader(5).versionLow, 42) << "image 5 is the one for platforms held at 5.42";
  // Input on a terminal with "Yes" typed confirms the update without --yes.
  const auto r = cli({"--port", logger->devicePath()}, "Yes\n", true);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The question goes to standard error and starts with the port and the logger's class.
  const std::size_t question = r.err.find(logger->devicePath() + ": ZorvikB, serial number ");
  ASSERT_NE(question, std::string::npos) << r.err;
  // Cuts out the question's line. If no newline follows, find gives npos and substr takes the rest
  // of the text.
  const std::string named = r.err.substr(question, r.err.find('\n', question) - question);
  EXPECT_NE(named.find(" -> the newest image its hardware takes, at most 6.26"), std::string::npos) << named;
  EXPECT_EQ(named.find("-> 6.26"), std::string::npos) << named;
  EXPECT_NE(r.out.find("Update ZorvikB V5.42, "), std::string::npos) << "the image chosen, in the report\n" << r.out;
  EXPECT_NE(r.out.find("Update ZorvikB V5.42 succesfully completed."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("V6.26"), std::string::npos) << r.out;
}

// The same logger serves all four runs, so the requests it collects add up across the refused and
// declined ones.
TEST_F(Cli, ConfirmationGuardsEveryWrite) {
  startLogger();
  const std::string port = logger->devicePath();
  auto refused = cli({"--port", port});
  // Without a terminal and without --yes there is no one to ask, and the run ends at 2 before
  // anything is written.
  EXPECT_EQ(refused.status, 2) << "no terminal, no --yes: nothing may be written";
  auto declined = cli({"--port", port}, "No\n", true);
  EXPECT_EQ(declined.status, 1);
  // The question names what it is about, as the logger tells it.
  EXPECT_NE(declined.err.find(port + ": ZorvikB, serial number 100200, version 6.26 -> the newest image its "
                                     "hardware takes, at most 6.26\nConfirm\n"),
            std::string::npos)
      << declined.err;
  EXPECT_NE(declined.err.find("Do you save your measurements ?\nDo you really continue without saving ?"),
            std::string::npos);
  // "mf:+" brings the question about clearing measurements. The empty answer is not a yes, so it
  // ends at 1 as a decline does.
  auto formatQuestion = cli({"--port", port, "mf:+"}, "\n", true);
  EXPECT_EQ(formatQuestion.status, 1);
  EXPECT_NE(formatQuestion.err.find("This update clears all measurements!\nDo you really continue ?"),
            std::string::npos);
  // Asked who it is, nothing more: still in its application, nothing written.
  for (const Request r : logger->requests()) {
    EXPECT_TRUE(r == Request::NullFrame || r == Request::IdentityQuery || r == Request::SerialQuery)
        << static_cast<int>(r);
  }
  EXPECT_EQ(logger->mode(), sim::Mode::Application);
  // The fourth run on the same logger shows that the earlier runs left it able to update.
  auto accepted = cli({"--port", port}, "Yes\n", true);
  EXPECT_EQ(accepted.status, 0);
}

// Both files must be refused before the port is opened. The logger records no request at all.
TEST_F(Cli, UnloadableImageFileIsRefusedInsteadOfFallingBack) {
  enableServiceMode();
  startLogger();
  // Never created, so it cannot be loaded.
  const auto missing = configHome_ / "missing.txt";
  const auto garbage = configHome_ / "garbage.txt";
  std::ofstream(garbage) << "this is not\nan image\n";
  for (const auto& file : {missing, garbage}) {
    const auto r = cli({"--port", logger->devicePath(), "--image", file.string()});
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_NE(r.err.find("cannot load image file"), std::string::npos);
  }
  EXPECT_TRUE(logger->requests().empty());
}

TEST_F(Cli, ServiceModeSendsAnImageFile) {
  enableServiceMode();
  startLogger();
  const auto file = configHome_ / "image.txt";
  {
    std::ofstream image(file);
    // The header gives class 26113, version 6.26 and print 53. The body is built-in image 12's
    // lines, so the update runs as one with image 12 would.
    image << "bootloader=3\nbootloader version=0\nclass=26113\nversionH=6\nversionL=26\nplatform=24\nprint=53\n"
             "date=01.01.2026 00:00:00\n";
    const images::ImageSource builtIn;
    // Indexes 0 to lastLine inclusive, so lastLine is the index of the image's final line.
    for (int i = 0; i <= builtIn.lastLine(12); ++i) image << builtIn.line(12, i) << "\n";
  }
  const auto r = cli({"--port", logger->devicePath(), "--image", file.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" -> Check ZorvikB V6.26, A9g, BL3.0\n"), std::string::npos);
  // With a file given, the built-in images are not checked, so no other version appears.
  EXPECT_EQ(r.out.find("Check ZorvikB V6.20"), std::string::npos) << "only the file is a candidate";
}

// The data lines of a built-in image as the logger's flash must receive them:
// image order, the vector-table line last.
std::vector<std::string> expectedFlash(int image) {
  const images::ImageSource builtIn;
  std::vector<std::string> lines;
  std::string vectorLine;
  for (int i = 0; i < builtIn.lastLine(image); ++i) {
    const std::string line(builtIn.line(image, i));
    if (line.substr(1, 2) != "40" || line.substr(7, 2) != "00") continue;  // full data lines only
    if (line.substr(3, 4) == "03DF") vectorLine = line;
    else lines.push_back(line);
  }
  // If no such line was found, nothing is appended and the list holds the data lines alone.
  if (!vectorLine.empty()) lines.push_back(vectorLine);
  return lines;
}

// The lines in the order the simulated flash received them, for comparison with expectedFlash.
std::vector<std::string> written(const sim::SimulatedLogger& logger) {
  std::vector<std::string> lines;
  for (const auto& w : logger.flashWrites()) lines.push_back(w.line);
  return lines;
}

// Three loggers, each configured for a different built-in image, updated in one run. Each must
// receive exactly its own image's lines and end with its own final message.
TEST_F(Cli, SeveralPortsAreUpdatedAtOnceEachWithItsOwnImage) {
  const int images[] = {12, 9, 4};
  std::vector<std::string> arguments = {"--yes"};
  startLoggers({sim::loggerFor(images[0]), sim::loggerFor(images[1]), sim::loggerFor(images[2])}, arguments);
  if (IsSkipped()) return;
  const auto r = cli(arguments);
  EXPECT_EQ(r.status, 0) << r.err;
  for (std::size_t i = 0; i < loggers.size(); ++i) {
    SCOPED_TRACE(images[i]);
    EXPECT_EQ(written(*loggers[i]), expectedFlash(images[i]));
    EXPECT_EQ(loggers[i]->restarts(), 1);
    const images::ImageHeader h = images::builtInHeader(images[i]);
    const std::string success =
        "Update ZorvikB V" + images::versionText(h.versionHigh, h.versionLow) + " succesfully completed.";
    const std::string prefix = "[" + loggers[i]->devicePath() + "] ";
    // The leading "\n" also makes sure the final message is a whole line of its own.
    EXPECT_NE(r.out.find("\n" + prefix + success + "\n"), std::string::npos) << "final message of its own";
  }
  // With several ports, every output line carries the bracketed port prefix.
  for (const auto& line : lines(r.out)) {
    EXPECT_TRUE(std::any_of(loggers.begin(), loggers.end(),
                            [&](const auto& l) { return line.rfind("[" + l->devicePath() + "] ", 0) == 0; }))
        << "every line names its port: " << line;
  }
}

// In JSON the port is a field on every object, and each port ends with its own exit object.
TEST_F(Cli, SeveralPortsInJsonNameTheirPortOnEveryLine) {
  std::vector<std::string> arguments = {"--yes", "--json", "--read-info"};
  startLoggers({sim::LoggerConfig{}, sim::LoggerConfig{}}, arguments);
  if (IsSkipped()) return;
  const auto r = cli(arguments);
  EXPECT_EQ(r.status, 70);
  std::size_t exits = 0;
  for (const auto& line : lines(r.out)) {
    EXPECT_TRUE(JsonReader::object(line).has_value()) << line;
    EXPECT_NE(line.find("\"port\":\""), std::string::npos) << line;
    exits += line.find("\"type\":\"exit\"") != std::string::npos;
  }
  EXPECT_EQ(exits, 2u) << "one exit line per port";
}

// Ports in command-line order; the exit status is that of the first that failed.
TEST_F(Cli, SeveralPortsExitWithTheFirstFailureInCommandLineOrder) {
  enum Kind { Fits, Missing, OtherClass };
  const struct {
    const char* name;
    std::vector<Kind> ports;
    int status;
  } cases[] = {
      {"all fit", {Fits, Fits}, 0},
      {"missing port first", {Fits, Missing, OtherClass}, 10},
      {"other class first", {OtherClass, Missing, Fits}, 40},
  };
  sim::LoggerConfig otherClass;
  otherClass.appClass = 0x6602;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::optional<sim::LoggerConfig>> ports;
    for (const Kind kind : c.ports) {
      // emplace_back() with no arguments adds an empty optional, which startLoggers turns into the
      // missing port.
      if (kind == Missing) ports.emplace_back();
      else ports.emplace_back(kind == OtherClass ? otherClass : sim::LoggerConfig{});
    }
    std::vector<std::string> arguments = {"--yes"};
    startLoggers(ports, arguments);
    // startLoggers may have skipped for want of a pty, and that skip only returned from the
    // helper.
    if (IsSkipped()) return;
    const auto r = cli(arguments);
    EXPECT_EQ(r.status, c.status) << r.out;
    std::size_t index = 0;
    // `index` moves only over started loggers, since missing ports have none. A port that fits is
    // restarted once and one of another class not at all, whatever the other ports did.
    for (const Kind kind : c.ports) {
      if (kind == Missing) continue;
      EXPECT_EQ(loggers[index++]->restarts(), kind == Fits ? 1 : 0) << "every port ran to its own end";
    }
  }
}

// Every data line's echo is altered, so both runs that --max-repeats 1 allows fail after erasing.
// The run ends at 44.
TEST_F(Cli, ExhaustedRepeatsAfterAnEchoErrorEndWithTheGiveUpLine) {
  startLogger();
  logger->injectFault({sim::FaultKind::AlteredEcho, Request::DataLine, 0, 1000});
  const auto r = cli({"--port", logger->devicePath(), "--yes", "--max-repeats", "1"});
  EXPECT_EQ(r.status, 44);
  auto out = lines(r.out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.back(),
            "The logger is left in its bootloader without working firmware: update it again (it is found "
            "in its bootloader and finished)")
      << "the echo errors came after the flash was erased";
  // With the state line gone, the final message is last.
  out.pop_back();
  EXPECT_EQ(out.back(), "Update failed: the logger's echo differed after 2 runs.");
  ASSERT_GE(out.size(), 3u);
  // The third line from the end is the report's own failure line, and the cause follows it.
  EXPECT_NE(out[out.size() - 3].find(" -> Update failed: the logger's echo differed after 2 runs."), std::string::npos)
      << "the report says it too, instead of promising a repeat";
  EXPECT_NE(out[out.size() - 2].find(" -> a line came back changed from the logger: "), std::string::npos)
      << "then the cause and the fix";
  // Two runs mean exactly one repeat message. None follows the last run.
  EXPECT_EQ(std::count_if(
                out.begin(), out.end(),
                [](const std::string& l) { return l.find("Repeat because programming error!") != std::string::npos; }),
            1);
}

// Standard error a terminal (where the bar is drawn) or not: on a terminal the
// bar alone shows the progress, and the final line is green or red.
TEST_F(Cli, OnATerminalProgressMovesTheBarOnly) {
  // `terminal` is about standard error, where the bar is drawn, and `noColour` is the NO_COLOR
  // value to set.
  struct Case {
    const char* name;
    bool terminal;
    const char* noColour;  // nullptr: unset
    bool progressLines, colour;
  };
  const Case cases[] = {
      {"pipe", false, nullptr, true, false},
      {"terminal", true, nullptr, false, true},
      {"terminal with NO_COLOR", true, "1", false, false},
  };
  ::setenv("TERM", "xterm", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // NO_COLOR is set or removed for each case, so no case inherits the previous one's value.
    if (c.noColour) ::setenv("NO_COLOR", c.noColour, 1);
    else ::unsetenv("NO_COLOR");
    startLogger();
    // errorIsTerminal makes the updater treat standard error as a terminal without a real one.
    const CliResult r =
        runCliHere({"--port", logger->devicePath(), "--yes"}, {.sleeper = sleeper, .errorIsTerminal = c.terminal});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find(" -> Progress ") != std::string::npos, c.progressLines);
    // "] 98%" is a bar draw close to the end, which appears only when a bar is drawn.
    EXPECT_EQ(r.err.find("] 98%") != std::string::npos, c.terminal) << "the bar";
    const std::string success = "Update ZorvikB V6.26 succesfully completed.";
    const std::string last = lines(r.out).back();
    // On a colour terminal the success line is wrapped in the escapes for green and reset.
    EXPECT_EQ(last, c.colour ? "\033[32m" + success + "\033[0m" : success);
    // Each case then starts a fresh logger, as the update has restarted this one.
    logger.reset();
  }
  ::unsetenv("NO_COLOR");
}

// What a person reads on the bar, one draw after the other.
struct BarDraw {
  // The percentage shown, as an integer.
  int percent;
  int done;
  int total;
  // Empty when the draw shows no time left.
  std::optional<int> secondsLeft;
};

std::vector<BarDraw> barDraws(const std::string& err) {
  static const std::regex bar(R"(\] (\d+)%  lines (\d+)/(\d+)(  (\d+):(\d\d) left)?)");
  std::vector<BarDraw> draws;
  // A default-constructed iterator is the end. The matches come in the order they were drawn.
  for (std::sregex_iterator it(err.begin(), err.end(), bar), end; it != end; ++it) {
    const std::smatch& m = *it;
    BarDraw d{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::nullopt};
    if (m[4].matched) d.secondsLeft = std::stoi(m[5]) * 60 + std::stoi(m[6]);
    draws.push_back(d);
  }
  return draws;
}

// Each clock read moves the time on by one second, so the time left depends only on the lines, not
// on how fast the machine runs.
TEST_F(Cli, TheBarCountsLinesAndTellsTheTimeLeftOnlyOnceMeasured) {
  startLogger();
  // One second per progress event: the times told depend on the lines alone.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  const CliResult r = runCliHere(
      {"--port", logger->devicePath(), "--yes"},
      {.sleeper = sleeper, .errorIsTerminal = true, .clock = [now] { return *now += std::chrono::seconds(1); }});
  ASSERT_EQ(r.status, 0);

  const std::vector<BarDraw> draws = barDraws(r.err);
  ASSERT_GE(draws.size(), 20u) << r.err.substr(0, 400);
  // A rate needs lines counted since the first draw, so the first draw cannot show a time.
  EXPECT_FALSE(draws.front().secondsLeft) << "no time from the first count";
  bool told = false;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE("draw " + std::to_string(i));
    EXPECT_EQ(draws[i].total, draws.front().total);
    if (i > 0) {  // a report line under the bar draws it again unchanged
      // Equal counts are allowed, since a report line under the bar makes it draw again unchanged.
      EXPECT_GE(draws[i].done, draws[i - 1].done);
    }
    // The time appears exactly once ten lines have passed since the first draw. If the first draw
    // shows 4, a draw at 13 shows none and one at 14 shows a time.
    EXPECT_EQ(draws[i].secondsLeft.has_value(), draws[i].done - draws.front().done >= 10);
    told = told || draws[i].secondsLeft.has_value();
  }
  EXPECT_TRUE(told);
  // value_or(0) makes a draw without a time count as zero left.
  EXPECT_LE(draws.back().secondsLeft.value_or(0), draws[draws.size() / 2].secondsLeft.value_or(0))
      << "less is left near the end than half-way";
}

TEST_F(Cli, JsonProgressCarriesTheLineCountAndTheTimeLeft) {
  startLogger();
  const auto r = cli({"--port", logger->devicePath(), "--yes", "--json"});
  ASSERT_EQ(r.status, 0);
  int progress = 0, withTime = 0;
  for (const auto& line : lines(r.out)) {
    // Only progress events, code 1, may carry the line counts.
    if (line.find("\"code\":1,") == std::string::npos) {
      EXPECT_EQ(line.find("\"lines_done\""), std::string::npos) << line;
      continue;
    }
    ++progress;
    EXPECT_TRUE(JsonReader::object(line).has_value()) << line;
    EXPECT_TRUE(std::regex_search(line, std::regex(R"("lines_done":\d+,"lines_total":\d+)"))) << line;
    withTime += line.find("\"seconds_left\":") != std::string::npos ? 1 : 0;
  }
  EXPECT_GT(progress, 50);
  EXPECT_GT(withTime, 0);
  // At least one progress line has no time, since the first has none to tell.
  EXPECT_LT(withTime, progress) << "not from the first count";
}

// Two updates go into one database: a success, then a run that never got an identity answer. The
// table, a serial filter in JSON and the CSV export then read it back.
TEST_F(Cli, EveryUpdateIsRecordedAndListedByHistory) {
  startLogger();
  const std::string db = (configHome_ / "history.sqlite").string();
  ASSERT_EQ(cli({"--port", logger->devicePath(), "--yes", "--history-db", db}).status, 0);
  // A fresh logger for the failing run, so the serial number is learnt only in the first run.
  logger.reset();
  startLogger();
  logger->injectFault({sim::FaultKind::NoAnswer, Request::IdentityQuery, 0, 1000});
  // --max-repeats 1 gives two silent runs, ending at 30.
  ASSERT_EQ(cli({"--port", logger->devicePath(), "--yes", "--max-repeats", "1", "--history-db", db}).status, 30);

  // --history reads the database named and needs no port.
  const auto table = cli({"--history", "--history-db", db});
  EXPECT_EQ(table.status, 0) << table.err;
  const auto rows = lines(table.out);
  // The first row is the headings, then the failed update, which is newer, then the successful
  // one.
  ASSERT_EQ(rows.size(), 3u) << table.out;  // headings and two updates, newest first
  EXPECT_NE(rows[1].find("FAIL"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("PASS"), std::string::npos) << rows[2];
  EXPECT_NE(rows[2].find("100200"), std::string::npos) << "the logger's serial number";

  const auto json = cli({"--history", "--json", "--serial", "100200", "--history-db", db});
  const auto objects = lines(json.out);
  // Only the successful update matches serial 100200.
  ASSERT_EQ(objects.size(), 1u) << "the failed update never learnt a serial number";
  EXPECT_TRUE(JsonReader::object(objects[0]).has_value()) << objects[0];
  EXPECT_NE(objects[0].find("\"resultCode\":0"), std::string::npos) << objects[0];

  const auto csvFile = configHome_ / "history.csv";
  EXPECT_EQ(cli({"--history", "--csv", csvFile.string(), "--history-db", db}).status, 0);
  std::ifstream csv(csvFile);
  std::string header;
  std::getline(csv, header);
  EXPECT_NE(header.find("serial"), std::string::npos) << header;
}

// The default place only: a history the user names and that cannot be used
// refuses the update instead (HistoryCommand.ANamedHistoryThatCannotBeUsedIsRefused).
TEST_F(Cli, AHistoryThatCannotBeKeptNeverStopsAnUpdate) {
  startLogger();
  const auto garbage = configHome_ / "data" / "zorvik-updater" / "history.sqlite";
  fs::create_directories(garbage.parent_path());
  std::ofstream(garbage) << std::string(4096, 'x');
  ::setenv("XDG_DATA_HOME", (configHome_ / "data").c_str(), 1);
  const auto r = cli({"--port", logger->devicePath(), "--yes"});
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(logger->restarts(), 1);
  const auto out = lines(r.out);
  EXPECT_EQ(std::count_if(
                out.begin(), out.end(),
                [](const std::string& l) { return l.find("The update history cannot be kept") != std::string::npos; }),
            1)
      << "said once: " << r.out;
  // The warning does not take the last line, which stays the success text.
  EXPECT_EQ(out.back(), "Update ZorvikB V6.26 succesfully completed.");
}

// 13 rows, one per built-in image plus the heading. Row 1 is ZorvikB 6.26 and the last row has
// bootloader 2.0.
TEST_F(Cli, InformationCommands) {
  const auto images = cli({"--list-images"});
  EXPECT_EQ(images.status, 0);
  const auto rows = lines(images.out);
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[0].substr(0, 8), "Firmware");
  for (const char* cell : {"ZorvikB", "6.26", "F5335 B", "A9g", "24.04.2025 16:11:52", "3.0"}) {
    EXPECT_NE(rows[1].find(cell), std::string::npos) << cell;
  }
  EXPECT_NE(rows[12].find("3.20"), std::string::npos);
  EXPECT_NE(rows[12].find("2.0"), std::string::npos);

  EXPECT_EQ(cli({"--help"}).status, 0);
  EXPECT_NE(cli({"--help"}).out.find("--port PORT"), std::string::npos);
  // A header file that does not exist ends at status 1.
  EXPECT_EQ(cli({"--show-header", (configHome_ / "none").string()}).status, 1);
}

}  // namespace
}  // namespace zorvik::testing

namespace zorvik::testing {
namespace {

// --list-ports as printed: the loggers' adapters first and marked, with what
// is known of each; every other serial port after them, once.
TEST(PortListing, LoggerAdaptersFirstAndMarked) {
  // The first list names the logger adapters and the second every serial port. The lambda gives
  // what is known of each. /dev/ttyUSB0 is in both lists but printed once, among the adapters, and
  // an adapter with nothing known prints just its mark.
  std::ostringstream out;
  cli::writePortList(
      out, {"/dev/ttyUSB0", "/dev/ttyUSB2"}, {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"},
      [](const std::string& port) {
        if (port == "/dev/ttyUSB0") {
          return ports::AdapterIdentity{"A1B2C3", "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", std::nullopt};
        }
        return ports::AdapterIdentity{};
      });
  EXPECT_EQ(out.str(),
            "/dev/ttyUSB0  logger adapter  serial A1B2C3  usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0\n"
            "/dev/ttyUSB2  logger adapter\n"
            "/dev/ttyS0\n"
            "/dev/ttyUSB1\n");
}

// Where the system names an adapter's USB vendor and product (Windows), they
// are shown for every port: a logger's adapter with its serial number, and
// another maker's adapter, which the user tells apart by them.
TEST(PortListing, UsbVendorAndProductWhereKnown) {
  // USB ids are printed as four lowercase hex digits each, vendor:product, before the serial
  // number. An empty serial number prints no serial field, as for COM4.
  std::ostringstream out;
  cli::writePortList(out, {"COM7"}, {"COM1", "COM7", "COM4", "COM5"}, [](const std::string& port) {
    if (port == "COM7") return ports::AdapterIdentity{"FT4ABC12", "", ports::UsbId{0x0403, 0x6015}};
    if (port == "COM4") return ports::AdapterIdentity{"", "", ports::UsbId{0x2341, 0x0043}};
    if (port == "COM5") return ports::AdapterIdentity{"7533", "", ports::UsbId{0x10c4, 0xea60}};
    return ports::AdapterIdentity{};
  });
  EXPECT_EQ(out.str(),
            "COM7  logger adapter  usb 0403:6015  serial FT4ABC12\n"
            "COM1\n"
            "COM4  usb 2341:0043\n"
            "COM5  usb 10c4:ea60  serial 7533\n");
}

}  // namespace
}  // namespace zorvik::testing

namespace zorvik::testing {
namespace {

// --identify asks only what the running application tells: the logger stays
// in its application.
TEST_F(Cli, IdentifyNeverSwitchesTheLoggerToItsBootloader) {
  // The default logger runs its application, and the updater must ask it without sending any
  // bootloader entry.
  startLogger();
  const auto r = cli({"--identify", "--port", logger->devicePath()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Serial number 100200\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Application version 6.26\n"), std::string::npos) << r.out;
  EXPECT_EQ(requestsOf(*logger, Request::BootloaderEntry), 0u);
  EXPECT_EQ(logger->mode(), sim::Mode::Application);

  // A minor below ten reads as everywhere else ("6.05"), not as "6.5".
  sim::LoggerConfig earlier;
  // The high byte is the major and the low byte the minor version, so 0x0605 is 6 and 5, printed
  // as "6.05".
  earlier.appVersion = 0x0605;
  startLogger(earlier);
  const auto e = cli({"--identify", "--port", logger->devicePath()});
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_NE(e.out.find("Application version 6.05\n"), std::string::npos) << e.out;

  sim::LoggerConfig inBootloader;
  inBootloader.startInBootloader = true;
  // A logger that starts in its bootloader, so that the report tells the user how to finish it.
  startLogger(inBootloader);
  const auto b = cli({"--identify", "--port", logger->devicePath()});
  EXPECT_EQ(b.status, 0);
  EXPECT_NE(b.out.find("is in its bootloader"), std::string::npos) << b.out;
  EXPECT_NE(b.out.find("Run an update to finish it."), std::string::npos) << b.out;

  // A port that does not exist still ends with the usual status, 10.
  const auto missing = cli({"--identify", "--port", "/dev/zorvik-missing"});
  EXPECT_EQ(missing.status, 10);
  EXPECT_NE(missing.out.find("no such port"), std::string::npos) << missing.out;
}

// --identify --json is one object a script reads whatever was found: the
// logger in its application, in its bootloader, no answer, no port.
TEST_F(Cli, IdentifyJsonIsOneObject) {
  using Kind = JsonValue::Kind;
  // A pseudo-terminal with nothing on the other side. An empty path means none could be opened.
  SilentPty silent;
  if (silent.path().empty()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  sim::LoggerConfig inBootloader;
  inBootloader.startInBootloader = true;
  // `logger` set means the case starts one and uses its path; otherwise `port` is used as given.
  // The field values are the JSON texts, with "null" standing for a JSON null.
  const struct {
    const char* what;
    std::optional<sim::LoggerConfig> logger;  // none: the port below
    std::string port;
    int status;
    std::map<std::string, std::string> fields;  // as written; "null" for null
  } cases[] = {
      {"in its application",
       sim::LoggerConfig{},
       "",
       0,
       {{"state", "application"},
        {"class", "26113"},
        {"className", "ZorvikB"},
        {"version", "6.26"},
        {"bootloaderVersion", "null"},
        {"serial", "100200"},
        {"code", "0"},
        {"text", "null"},
        {"status", "0"}}},
      {"in its bootloader",
       inBootloader,
       "",
       0,
       {{"state", "bootloader"},
        {"class", "51202"},
        {"version", "null"},
        {"bootloaderVersion", "0.0"},
        {"serial", "null"},
        {"status", "0"}}},
      {"no answer",
       std::nullopt,
       silent.path(),
       30,
       {{"state", "none"},
        {"class", "null"},
        {"serial", "null"},
        {"code", "30"},
        {"text", "No answer from the logger on " + silent.path() + "."},
        {"reason", "no answer at all"},
        {"status", "30"}}},
      {"no such port",
       std::nullopt,
       "/dev/zorvik-missing",
       10,
       {{"state", "none"},
        {"code", "10"},
        {"text", "Aborted because serial port \"/dev/zorvik-missing\" is not ready!"},
        {"status", "10"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string port = c.port;
    if (c.logger) {
      startLogger(*c.logger);
      port = logger->devicePath();
    }
    // Whatever was found, standard output must hold exactly one line with one object.
    const auto r = cli({"--identify", "--port", port, "--json"});
    EXPECT_EQ(r.status, c.status) << r.err;
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 1u) << r.out;
    const auto object = JsonReader::object(out[0]);
    ASSERT_TRUE(object) << out[0];
    EXPECT_EQ(object->at("type").text, "identify");
    // The port comes back as given, including the missing one.
    EXPECT_EQ(object->at("port").text, port);
    EXPECT_EQ(object->at("schema").text, "2");
    for (const auto& [name, value] : c.fields) {
      ASSERT_TRUE(object->count(name)) << name;
      const auto& field = object->at(name);
      // A null field is compared as "null", so one map can pin values and nulls alike.
      EXPECT_EQ(field.kind == Kind::Null ? "null" : field.text, value) << name;
    }
    // Every failing case must carry a fix that is not null.
    if (c.status != 0) {
      EXPECT_NE(object->at("fix").kind, Kind::Null) << "a failure names its fix";
    }
  }
}

// --read-info writes nothing but leaves the logger in its bootloader: it says
// so first and asks, as an update does.
TEST_F(Cli, ReadInfoSaysItLeavesTheBootloaderAndAsks) {
  // The same logger serves the refused, declined and confirmed runs.
  startLogger();
  const auto refused = cli({"--port", logger->devicePath(), "--read-info"});
  EXPECT_EQ(refused.status, 2) << "no terminal, no --yes";
  const auto declined = cli({"--port", logger->devicePath(), "--read-info"}, "No\n", true);
  EXPECT_EQ(declined.status, 1);
  EXPECT_NE(declined.err.find("stays there until the next update"), std::string::npos) << declined.err;
  EXPECT_NE(declined.err.find("The logger stays in its bootloader until the next update.\nDo you really continue ?"),
            std::string::npos);
  // Unlike the update's question, which names the logger first, this one is asked before anything
  // is sent.
  EXPECT_TRUE(logger->requests().empty());
  const auto confirmed = cli({"--port", logger->devicePath(), "--read-info", "--yes"});
  EXPECT_EQ(confirmed.status, 70);
  // The confirmed run leaves the logger in its bootloader, where the next update finds it.
  EXPECT_EQ(logger->mode(), sim::Mode::Bootloader) << "as the warning said";
  // The answer in one line, just before the final message.
  const auto out = lines(confirmed.out);
  ASSERT_GE(out.size(), 2u);
  ASSERT_GE(out.size(), 3u);
  // The third line from the end is the answer, without a time stamp, and the final message follows
  // it.
  EXPECT_EQ(out[out.size() - 3], "would get image 12: ZorvikB V6.26");
  EXPECT_EQ(out[out.size() - 2], "Only read update info!");
  EXPECT_EQ(out.back(), "The logger is left in its bootloader; it does not measure until an update finishes it");
}

// --trace writes the documented format: one file, or one per port.
TEST_F(Cli, TraceWritesOneFilePerPort) {
  startLogger();
  // A second logger outside the fixture. ASSERT_TRUE fails the test instead of skipping it when no
  // pty can be opened.
  sim::SimulatedLogger second;
  ASSERT_TRUE(second.start());
  const std::string file = (configHome_ / "trace.txt").string();
  ASSERT_EQ(cli({"--port", logger->devicePath(), "--yes", "--read-info", "--trace", file}).status, 70);
  std::ifstream single(file);
  std::string header;
  std::getline(single, header);
  // A single port writes to the file named, which starts with the format's header line.
  EXPECT_EQ(header, "zorvik-line-trace 1");

  ASSERT_EQ(
      cli({"--port", logger->devicePath(), "--port", second.devicePath(), "--yes", "--read-info", "--trace", file})
          .status,
      70);
  for (const auto& port : {logger->devicePath(), second.devicePath()}) {
    // With several ports each file takes the last path component of its port, so /dev/pts/3 gives
    // trace.txt.3.
    const std::string perPort = file + "." + port.substr(port.find_last_of('/') + 1);
    std::ifstream in(perPort);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("# open " + port), std::string::npos) << perPort;
    // The final event's line carries 70, the --read-info status.
    EXPECT_NE(text.find("# event 10 70"), std::string::npos) << "the run's final event";
  }
}

// What support does with a trace from the field: the simulator answers as the
// traced logger did, and the updater prints the same report again.
TEST_F(Cli, ATraceReplayedByTheSimulatorGivesTheSameReport) {
  startLogger(sim::loggerFor(12));
  logger->injectFault({sim::FaultKind::AlteredEcho, Request::DataLine, 10});
  const std::string file = (configHome_ / "field.trace").string();
  const auto traced = cli({"--port", logger->devicePath(), "--yes", "--trace", file});
  ASSERT_EQ(traced.status, 0) << "the repeat after the echo error succeeds";
  logger.reset();

  // A failed load gives no script, and `error` says why.
  auto loaded = sim::loadReplayScript(file);
  ASSERT_TRUE(loaded.script) << loaded.error;
  // The replaying logger answers from the trace rather than from a configuration.
  sim::ReplayLogger replay(std::move(*loaded.script));
  ASSERT_TRUE(replay.start());
  const auto replayed = cli({"--port", replay.devicePath(), "--yes"});
  EXPECT_EQ(replayed.status, traced.status);

  // The report without its time stamps, and with the pseudo-terminals' names
  // (which differ) cut off.
  const auto texts = [](const std::string& out) {
    std::vector<std::string> result;
    for (std::string line : lines(out)) {
      // A line whose characters 8–11 read " -> " loses its first twelve characters, its time stamp
      // and arrow. Other lines stay as they are.
      if (line.size() > 12 && line.compare(8, 4, " -> ") == 0) line = line.substr(12);
      // Everything from "/dev/pts/" on is cut off, since each run has its own pseudo-terminal
      // name.
      if (const auto at = line.find("/dev/pts/"); at != std::string::npos) line.erase(at);
      result.push_back(line);
    }
    return result;
  };
  const auto tracedTexts = texts(traced.out);
  const auto replayedTexts = texts(replayed.out);
  EXPECT_EQ(replayedTexts, tracedTexts);
  EXPECT_NE(std::find(replayedTexts.begin(), replayedTexts.end(), "Aborted because programming error at line 10 !"),
            replayedTexts.end());
  // The messages are printed only when the check fails, to show where the replay stopped.
  EXPECT_FALSE(replay.stopped()) << ::testing::PrintToString(replay.takeMessages());
}

}  // namespace
}  // namespace zorvik::testing
