// Which mode a command line asks for when it names several, and which
// switches each mode refuses: the order of the modes and each mode's rules
// decide it, and a refused line is refused by runCli with the same text
// before anything is done.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/cli/central_access.h"
#include "apps/cli/cli.h"
#include "tests/support/cli_runner.h"
#include "sim/simulated_logger.h"
#include "tests/support/scoped_variable.h"

namespace zorvik::testing {
namespace {

namespace fs = std::filesystem;

// One row of a decision table; in every row exactly one of command and refusal is set, so a row
// says either which mode the line runs or which usage error refuses it.
struct ChoiceCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* command;  // the mode chosen, or null when refused
  const char* refusal;  // the usage error, or null when chosen
};

// A user without service mode and without a site server, wherever the
// machine running the tests keeps its settings.
class CommandChoice : public ::testing::Test {
 protected:
  // Gives each test its own empty folder and points the XDG settings and data paths into it, so no
  // settings file or history on the machine running the tests can change the outcome.
  // ZORVIK_HISTORY_SERVER is held with a null value for the test's length, which is how the
  // fixture stands for a user without a site server.
  void SetUp() override {
    std::string folder = (fs::temp_directory_path() / "zorvik-command-choice-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the buffer in place and returns null on failure; the fatal
    // assert ends SetUp, so no test body runs and dir_ is never set to the unfilled template.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    dir_ = folder;
    config_.emplace("XDG_CONFIG_HOME", dir_.string());
    data_.emplace("XDG_DATA_HOME", (dir_ / "data").string());
    server_.emplace("ZORVIK_HISTORY_SERVER", nullptr);
  }
  // Drops the variables in the reverse of the order SetUp made them, then removes the folder with
  // the error_code overload so a failed removal does not throw out of TearDown.
  void TearDown() override {
    server_.reset();
    data_.reset();
    config_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Checks the decision alone first, mapping a null expectation to the empty string that
  // chooseCommand leaves when it chooses nothing or refuses nothing. Only refused lines are then
  // run for real; a chosen line would start its mode and talk to ports or files.
  void expectDecided(const ChoiceCase& c) {
    // All cases run inside one test, so the case name is attached to every failure below to tell
    // which row failed.
    SCOPED_TRACE(c.name);
    const cli::CommandChoice choice = cli::chooseCommand(c.arguments);
    EXPECT_EQ(choice.command, c.command ? c.command : "");
    EXPECT_EQ(choice.usageError, c.refusal ? c.refusal : "");
    if (c.refusal == nullptr) return;
    // Refused lines touch nothing, so the real run is safe to make.
    const CliResult r = runCliHere(c.arguments);
    // A refusal exits with status 2 and prints the same text chooseCommand gave, behind the
    // program's name and a newline, with nothing on standard output.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("zorvik-updater-cli: ") + c.refusal + "\n");
    EXPECT_EQ(r.out, "");
  }

  fs::path dir_;
  std::optional<ScopedVariable> config_;
  std::optional<ScopedVariable> data_;
  std::optional<ScopedVariable> server_;
};

// The table fixes the order of the modes: help, then version, list-images, list-ports,
// show-header, then the history and port modes. For example {"--list-ports", "--list-images"}
// gives list-images, although --list-ports comes first on the line. Some switches take an optional
// value: in HelpBeforeEverything, --station is followed by --version and so names no station.
// --port, by contrast, refuses "--yes" as its value in PortWithoutAName.
TEST_F(CommandChoice, TheFirstModeAskedForRunsAndRefusesWhatItDoesNotTake) {
  const ChoiceCase cases[] = {
      // Reading the line comes before any mode.
      {"UnknownSwitchBeforeHelp", {"--bogus", "--help"}, nullptr, "unknown argument \"--bogus\" (see --help)"},
      {"FlagWithAValue", {"--help=1"}, nullptr, "--help takes no value"},
      {"StationNamedTwice", {"--station", "a", "--station", "b"}, nullptr, "--station is given more than once"},
      {"PortWithoutAName", {"--port", "--yes"}, nullptr, "--port needs a value"},
      // The modes that only tell take any other switch.
      {"HelpBeforeEverything", {"--port", "p", "--station", "--version", "--help"}, "help", nullptr},
      {"ShortHelp", {"-h", "--timeout", "5"}, "help", nullptr},
      {"VersionBeforeLists", {"--list-ports", "--list-images", "--version"}, "version", nullptr},
      {"ImagesBeforePorts", {"--list-ports", "--list-images"}, "list-images", nullptr},
      {"PortsBeforeHeader", {"--show-header", "f", "--list-ports"}, "list-ports", nullptr},
      {"HeaderBeforeAnUpdate", {"--show-header", "f", "--port", "p", "--station"}, "show-header", nullptr},
      // The history carried in a file, and sent to the server.
      {"Export", {"--history-export", "f", "--history-db", "h"}, "history-carry", nullptr},
      {"ImportAndExport",
       {"--history-import", "f", "--history-export", "g"},
       nullptr,
       "--history-export and --history-import carry the update history in a file; they go alone"},
      {"ExportBeforeSync",
       {"--history-sync", "--history-export", "f"},
       nullptr,
       "--history-export and --history-import carry the update history in a file; they go alone"},
      {"SyncWithItsTimeout", {"--history-sync", "--timeout", "5"}, "history-sync", nullptr},
      {"SyncAndList",
       {"--history-sync", "--history"},
       nullptr,
       "--history-sync sends the update history to the server; it updates and lists nothing"},
      {"SyncTimeoutNoNumber",
       {"--history-sync", "--timeout", "x"},
       nullptr,
       "--timeout needs a number from 0 to 86400, not \"x\""},
      {"TimeoutWithTheList", {"--history", "--timeout", "5"}, nullptr, "--timeout belongs to --history-sync"},
      {"TimeoutWithIdentify",
       {"--identify", "--port", "p", "--timeout", "5"},
       nullptr,
       "--timeout belongs to --history-sync"},
      // This PC's history.
      {"List", {"--history", "--serial", "5", "--json"}, "history", nullptr},
      {"ListAndUpdate",
       {"--history", "--port", "p"},
       nullptr,
       "--history lists the update history; it updates nothing"},
      {"ListAsJsonAndCsv",
       {"--history", "--json", "--csv", "-"},
       nullptr,
       "--history takes --json or --csv FILE, not both"},
      {"ListWithAnOperator",
       {"--history", "--operator", "x"},
       nullptr,
       "--no-history and --operator belong to updates"},
      {"ListSerialNoNumber",
       {"--history", "--serial", "x"},
       nullptr,
       "--serial needs a number from 0 to 4294967295, not \"x\""},
      {"SiteWithoutServer",
       {"--fleet"},
       nullptr,
       "--fleet, --recall, --since and --station NAME ask the site's central history: set its server "
       "(--history-server, ZORVIK_HISTORY_SERVER or historyServer= in the settings file)"},
      {"StationNameWithoutServer",
       {"--station", "bench-3", "--port", "p"},
       nullptr,
       "--fleet, --recall, --since and --station NAME ask the site's central history: set its server "
       "(--history-server, ZORVIK_HISTORY_SERVER or historyServer= in the settings file)"},
      // Asking a port.
      {"Identify", {"--identify", "--port", "p", "--doctor", "--json"}, "identify", nullptr},
      {"IdentifyWithoutPort", {"--identify"}, nullptr, "--identify takes one --port"},
      {"IdentifyAndReadInfo",
       {"--identify", "--port", "p", "--read-info"},
       nullptr,
       "--identify and --read-info do not go together: --identify never leaves the application, --read-info "
       "needs the bootloader"},
      {"DoctorEveryPort", {"--doctor", "--read-info", "--station"}, "doctor", nullptr},
      {"DoctorTwoPorts", {"--doctor", "--port", "a", "--port", "b"}, nullptr, "--doctor takes at most one --port"},
      // The station.
      {"Station", {"--station", "--yes", "--skip-current", "--max-repeats", "2"}, "station", nullptr},
      {"StationWithAPort", {"--station", "--port", "p"}, nullptr, "--station finds its ports itself: leave out --port"},
      {"StationReadingInfo", {"--station", "--read-info"}, nullptr, "--read-info does not go with --station"},
      {"StationTraced",
       {"--station", "--trace", "t"},
       nullptr,
       "--trace does not go with --station: trace one logger with --port PORT --trace FILE"},
      {"StationListingSwitch", {"--station", "--csv", "-"}, nullptr, "--csv and --serial belong to --history"},
      {"StationRecordingNothingNamed",
       {"--station", "--no-history", "--operator", "x"},
       nullptr,
       "--no-history records nothing: leave out --history-db and --operator"},
      {"StationServiceSwitch",
       {"--station", "--no-check-class"},
       nullptr,
       "--image and --no-check-* are service-mode options; service mode is not enabled for this user"},
      // Runs on given ports.
      {"Update", {"--port", "p", "--port", "q", "--yes", "cc:-"}, "update", nullptr},
      {"ReadInfo", {"--read-info", "--port", "p", "--json"}, "read-info", nullptr},
      {"NothingAskedFor", {}, nullptr, "no port given: use --port PORT (see --list-ports)"},
      {"ReadInfoWithoutPort", {"--read-info"}, nullptr, "no port given: use --port PORT (see --list-ports)"},
      {"ReadInfoStationSwitch",
       {"--read-info", "--port", "p", "--skip-current"},
       nullptr,
       "--skip-current belongs to --station"},
      {"UpdateWatchingAFolder", {"--port", "p", "--watch-dir", "d"}, nullptr, "--watch-dir belongs to --station"},
      {"UpdateListingSwitch", {"--port", "p", "--serial", "5"}, nullptr, "--csv and --serial belong to --history"},
      {"UpdateServiceSwitch",
       {"--port", "p", "--image", "f"},
       nullptr,
       "--image and --no-check-* are service-mode options; service mode is not enabled for this user"},
  };
  // EXPECT failures do not stop the loop, so every row is checked even after one fails.
  for (const ChoiceCase& c : cases) expectDecided(c);
}

// With a site server set, --history asks it unless a history file is named;
// what is asked of the site goes alone.
TEST_F(CommandChoice, WithAServerTheSiteIsAsked) {
  // Without central history built in, site-history can never be chosen, so the whole table would
  // fail.
  if (!cli::centralHistoryBuilt()) GTEST_SKIP() << "this build keeps the local history only";
  // A server setting that no case has to reach: chosen lines are only decided, and refused lines
  // stop before anything is done.
  const std::string server = "host=/nonexistent";
  // With a server set, --history and --station NAME ask the site. Naming --history-db turns
  // --history back into this PC's list. In SiteBeforePort, --recall with --port is refused with
  // the --history text, so a site question follows the list's rules.
  const ChoiceCase cases[] = {
      {"SiteList", {"--history", "--history-server", server}, "site-history", nullptr},
      {"NamedFileIsThisPcs", {"--history", "--history-server", server, "--history-db", "h"}, "history", nullptr},
      {"StationName", {"--station", "bench-3", "--history-server", server}, "site-history", nullptr},
      {"Fleet", {"--fleet", "--json", "--history-server", server}, "site-history", nullptr},
      {"SiteBeforePort",
       {"--recall", "6.26", "--port", "p", "--history-server", server},
       nullptr,
       "--history lists the update history; it updates nothing"},
      {"TwoQuestions",
       {"--fleet", "--recall", "6.26", "--history-server", server},
       nullptr,
       "ask one of --history, --fleet and --recall"},
      {"FleetFiltered",
       {"--fleet", "--since", "2026-12-01", "--history-server", server},
       nullptr,
       "--since, --station, --serial and --csv belong to --history"},
      {"SinceNoDate",
       {"--since", "yesterday", "--history-server", server},
       nullptr,
       "--since needs a date or time such as 2026-12-01 or 2026-12-01T08:00:00Z"},
      {"RecallNoVersion",
       {"--recall", "626", "--history-server", server},
       nullptr,
       "--recall needs an image version such as 6.26"},
  };
  for (const ChoiceCase& c : cases) expectDecided(c);
}

// An empty file name reads like the switch left out: the update would go on
// with the built-in image instead of the file named, or without the trace
// asked for, and a station without its results file. Refused before the
// logger hears anything, with service mode enabled so that --image counts.
TEST_F(CommandChoice, AnEmptyFileNameIsNoFile) {
  // Written under the XDG_CONFIG_HOME that SetUp set, so only this test sees it. It enables
  // service mode, so --image is judged on its empty name rather than refused as a service-mode
  // option.
  fs::create_directories(dir_ / "Harventa");
  std::ofstream(dir_ / "Harventa" / "Qorn.conf") << "[General]\nintern=7406\n";
  // Only refusals are listed here; each row's switches are appended to a line that would otherwise
  // run an update.
  const struct {
    std::vector<std::string> arguments;
    const char* refusal;
  } cases[] = {
      {{"--image="}, "--image needs a file name"},
      {{"--image", ""}, "--image needs a file name"},
      {{"--trace="}, "--trace needs a file name"},
      {{"--json", "--trace", ""}, "--trace needs a file name"},
  };
  // A fresh simulated logger per case keeps the flash contents and restart count at zero, so any
  // contact from one case cannot show up in the next.
  for (const auto& c : cases) {
    sim::SimulatedLogger logger;
    // GTEST_SKIP returns from the test, so a missing pseudo-terminal skips all remaining cases and
    // the final check as well.
    if (!logger.start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
    // The base line names the logger's real port and --no-history, so the line is complete and no
    // history is written. Only the appended empty file name is left to be refused.
    std::vector<std::string> arguments{"--port", logger.devicePath(), "--yes", "--no-history"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // The last argument is the label; for {"--image", ""} that is the empty string itself.
    SCOPED_TRACE(arguments.back());
    const CliResult r = runCliHere(arguments);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.err, std::string("zorvik-updater-cli: ") + c.refusal + "\n");
    // An empty flash and no restarts show the refusal came before the CLI contacted the logger at
    // all.
    EXPECT_TRUE(logger.flash().empty());
    EXPECT_EQ(logger.restarts(), 0);
  }
  // The station case is checked by the decision alone, without running the CLI.
  EXPECT_EQ(cli::chooseCommand({"--station", "--yes", "--results-csv="}).usageError, "--results-csv needs a file name");
}

}  // namespace
}  // namespace zorvik::testing
