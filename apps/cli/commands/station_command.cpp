/*
 * Reads the --station switches into StationOptions, refuses the ones that belong to runs on given
 * ports or to the other platform, and hands a StationPlan to runStation. On Windows the station
 * follows the COM ports, elsewhere a directory of port links, so each platform accepts only its
 * own port switch. A run opens the history forwarding and the recorders, asks the single start
 * question, loads the images, builds the plan, opens the optional results CSV and then runs until
 * the station ends. check only parses, so every usage error comes before anything is opened.
 */
#include "apps/cli/commands/station_command.h"

#include <memory>
#include <ostream>

#include "apps/cli/commands/run_support.h"
#include "diagnostics/doctor.h"
#include "apps/cli/station.h"
#include "station/station_policy.h"
#include "text/utf8_path.h"

namespace zorvik::cli {
namespace {

#ifdef _WIN32
// The COM ports have no folder of links: the station follows their names.
constexpr bool kStationOnComPorts = true;
// Spliced between the help's raw strings by literal concatenation, so each platform's help lists
// only the port switch it accepts.
#define ZORVIK_STATION_PORTS                                                       \
  "  --all-ports            take every COM port plugged in after the start, not\n" \
  "                         only the loggers' adapters (USB vendor 0403)\n"
#else
constexpr bool kStationOnComPorts = false;
#define ZORVIK_STATION_PORTS                                                  \
  "  --watch-dir DIR        the directory of port links to follow (default\n" \
  "                         /dev/serial/by-id, FTDI adapters only; with DIR any link)\n"
#endif

// Filled only by readStation. A negative maxRepeats is replaced with kStationMaxRepeats in
// planFor.
struct StationOptions {
  bool yes = false;
  bool json = false;
  int maxRepeats = -1;  // not given: kStationMaxRepeats
  std::string watchDir;
  bool allPorts = false;
  bool skipCurrent = false;
  std::string resultsCsv;
  WritingOptions writing;
};

StationOptions readStation(const Arguments& a) {
  StationOptions o;
  // Read first, so the shared history and service refusals come before the station's own.
  o.writing = readWritingOptions(a);
  if (!a.ports().empty()) throw UsageError{"--station finds its ports itself: leave out --port"};
  if (a.flag("--read-info")) throw UsageError{"--read-info does not go with --station"};
  if (!a.value("--trace").empty()) {
    throw UsageError{"--trace does not go with --station: trace one logger with --port PORT --trace FILE"};
  }
  o.watchDir = a.value("--watch-dir");
  o.allPorts = a.flag("--all-ports");
  // Each platform refuses the other's switch: --watch-dir on Windows, --all-ports everywhere else.
  if (kStationOnComPorts && !o.watchDir.empty()) {
    throw UsageError{"--watch-dir is for port links: on Windows the station follows the COM ports"};
  }
  if (!kStationOnComPorts && o.allPorts)
    throw UsageError{"--all-ports is for the COM ports of Windows: give --watch-dir DIR"};
  o.yes = a.flag("--yes");
  o.json = a.flag("--json");
  o.maxRepeats = repeatCount(a);
  o.skipCurrent = a.flag("--skip-current");
  o.resultsCsv = a.value("--results-csv");
  return o;
}

StationPlan planFor(const StationOptions& o, const images::ImageSource& images, CliIo& io) {
  StationPlan plan;
  // Windows lists the COM ports, all of them with --all-ports. Elsewhere the links come from the
  // watch directory exactly as given, which may be empty.
  station::StationLinks links = kStationOnComPorts ? station::comPorts(o.allPorts) : station::stationLinks(o.watchDir);
  plan.watchDir = std::move(links.watchDir);
  plan.links = std::move(links.links);
  // readInfo is false because a station always writes. skipCurrent is set afterwards, since
  // runOptionsFor takes no parameter for it.
  plan.options = runOptionsFor(o.writing.service, false);
  plan.options.skipCurrent = o.skipCurrent;
  plan.images = images;
  plan.imagePolicy = station::imagePolicy(o.writing.service.image);
  plan.cancel = io.interrupt;
  plan.interruptFd = io.interruptFd;
  // True unless --all-ports is given. Off Windows it is always true, because readStation refuses
  // --all-ports there.
  plan.takePortsAtStart = !o.allPorts;
  plan.sleeper = io.sleeper;
  plan.repeatPause = io.repeatPause;
  // A logger that keeps failing must end FAIL, not be erased again until it is pulled out.
  plan.maxRepeats = o.maxRepeats < 0 ? station::kStationMaxRepeats : o.maxRepeats;
  plan.workers = io.workers;
  plan.explain = diagnostics::explainOnThisSystem;
  // Progress lines only when standard error is a terminal and --json is off.
  plan.progressLines = io.errIsTerminal && !o.json;
  return plan;
}

// One question when the station starts is the confirmation for every
// logger plugged in while it runs.
int station(const StationOptions& o, CliIo& io) {
  // Both are opened before the question, so a --history-db that cannot be used refuses the command
  // before anything is asked.
  const std::shared_ptr<CentralForwarding> central = forwardingFor(o.writing.record, io);
  RecorderFactory recorders = recordersFor(o.writing.record, io, "station");
  // No question with --yes or in service mode. Otherwise a standard input that is not a terminal
  // refuses the command instead of running unconfirmed.
  if (!o.yes && !o.writing.service.startup.serviceMode) {
    if (!io.inIsTerminal) {
      throw UsageError{
          "a station updates every logger plugged in and erases its measurements: confirm on a terminal "
          "or pass --yes"};
    }
    if (!confirmed(station::startQuestion(), io)) {
      io.err << "Station not started.\n";
      // Declining returns failure before the images are loaded or any port is looked at.
      return kExitFailure;
    }
  }
  // A refused image file ends the command here; imagesFor has already told the user.
  const std::optional<images::ImageSource> images = imagesFor(o.writing.service.image, io);
  if (!images) return kExitFailure;
  StationPlan plan = planFor(o, *images, io);
  plan.recorders = std::move(recorders);
  // The lambda captures its own copy of the shared_ptr, so the forwarding lives as long as the
  // plan's status callback.
  if (central) plan.centralStatus = [central] { return central->statusLine(); };
  if (!o.resultsCsv.empty()) {
    std::string error;
    // The name arrives as UTF-8 from the arguments and is converted to the platform's path. On
    // failure open leaves a result that tests false and fills error.
    plan.results = station::ResultsCsv::open(text::pathFromUtf8(o.resultsCsv), error);
    if (!plan.results) {
      io.err << "zorvik-updater-cli: cannot write the results file \"" << o.resultsCsv << "\": " << error << '\n';
      return kExitFailure;
    }
  }
  // The Console starts with its own progress bars off and no bar slots. The station's progress
  // lines are chosen by plan.progressLines instead.
  Console console(io.out, io.err, o.json, false, 0, wantsColour(io));
  return runStation(plan, console);
}

}  // namespace

// Parsing alone throws every usage error without opening a history, port or file.
void StationCommand::check(const Arguments& a) const { readStation(a); }

int StationCommand::run(const Arguments& a, CliIo& io) const { return station(readStation(a), io); }

std::string_view StationCommand::help() const {
  return R"(  --station              update every logger plugged in, one after another and
                         at once, until Ctrl-C (asks once at the start, unless
                         --yes); one result line per logger (PASS, FAIL,
                         UNPLUGGED, STOPPED, or SKIPPED when another station
                         holds its port; "left in bootloader" after a result
                         that leaves the logger so) and counters; exit
                         status 1 when a logger failed, 3 when none failed
                         but a stop or unplug left one in its bootloader
)" ZORVIK_STATION_PORTS R"(  --skip-current         leave a logger that already runs the newest image for
                         its class as it is (PASS "already current"; nothing is
                         erased); a logger held at an older image by its
                         platform is still updated. The loggers plugged in
                         before the station starts are always treated so: a
                         station started again does not erase the loggers it
                         has just updated
  --results-csv FILE     add one CSV record per logger to FILE as each result
                         comes (a header first when the file is new)
)";
}

}  // namespace zorvik::cli
