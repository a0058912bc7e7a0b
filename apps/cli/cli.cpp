#include "apps/cli/cli.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <istream>
#include <optional>
#include <ostream>

#include "apps/cli/central_access.h"
#include "apps/cli/port_listing.h"
#include "apps/cli/port_names.h"
#include "apps/cli/station.h"
#include "apps/cli/trace_target.h"
#include "apps/cli/update_runner.h"
#include "diagnostics/doctor.h"
#include "engine/event_texts.h"
#include "engine/logger_identity.h"
#include "engine/service_mode_setting.h"
#include "engine/startup_options.h"
#include "engine/update_error.h"
#include "images/catalogue.h"
#include "images/identity_tables.h"
#include "images/image_file.h"
#include "images/version_text.h"
#include "link/file_trace.h"
#include "ports/adapter_identity.h"
#include "ports/port_lister.h"
#include "session/image_file_failure.h"
#include "session/target_description.h"
#include "session/update_session.h"
#include "session/version_origins.h"
#include "text/json_text.h"
#include "text/utc_time.h"
#include "text/utf8_path.h"
#include "ui_model/overview_rows.h"
#include "ui_model/window_design.h"
#include "station/station_policy.h"

namespace zorvik::cli {
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

// Port names and the port list differ per platform.
#ifdef _WIN32
#define ZORVIK_PORT_EXAMPLE "(COM5)"
#define ZORVIK_PORT_LIST "the loggers' USB serial ports (\\Device\\VCP)"
// The COM ports have no folder of links: the station follows their names.
constexpr bool kStationOnComPorts = true;
#define ZORVIK_STATION_PORTS \
  "  --all-ports            take every COM port plugged in after the start, not\n" \
  "                         only the loggers' adapters (USB vendor 0403)\n"
#else
#define ZORVIK_PORT_EXAMPLE "(/dev/ttyUSB0 or ttyUSB0)"
#define ZORVIK_PORT_LIST "the serial ports of this machine, the loggers' adapters first"
constexpr bool kStationOnComPorts = false;
#define ZORVIK_STATION_PORTS \
  "  --watch-dir DIR        the directory of port links to follow (default\n" \
  "                         /dev/serial/by-id, FTDI adapters only; with DIR any link)\n"
#endif

constexpr const char* kHelp = R"(Usage: zorvik-updater-cli [options]

Updates the firmware of a Zorvik data logger over its USB serial port. The
program identifies the logger, picks the one built-in firmware image that fits
it, sends it line by line (every line must come back unchanged), restarts the
logger and checks it. Runs that fail for lack of answers or because an echo
differed are repeated by themselves.

Update:
  --port PORT            serial port of the logger )" ZORVIK_PORT_EXAMPLE R"(;
                         give it several times to update several loggers at once
  -y, --yes              do not ask for confirmation
  --read-info            identify the logger and select its image; nothing is
                         written, but the logger is left in its bootloader until
                         the next update (asks first, unless --yes)
  --doctor               check a port (or every logger port found): device,
                         driver, permission, other programs holding it, the
                         adapter's latency timer, and whether a logger answers;
                         one line per check with the fix (with --port: that one)
  --identify             who is on the port, safely: class, version and serial
                         number of the running application; never switches the
                         logger into its bootloader
  --max-repeats N        repeat a failed run at most N times (default: no
                         limit, a station 5 per logger; a port where no
                         logger ever answered stops after 3 runs)
  --json                 one JSON object per line instead of the report
  --trace FILE           write every byte on the port and every event to FILE
                         (FILE.PORTNAME with several ports; docs/trace-format.md);
                         zorvik-logger-sim --replay FILE answers as that logger did;
                         FILE must be new, empty or an earlier trace (the
                         history, the image, a port or another file: refused)

Station:
  --station              update every logger plugged in, one after another and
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

Update history (every update is recorded; Linux builds):
  --history              list the updates, newest first
  --json | --csv FILE    ... as JSON lines, or as CSV into FILE (- for stdout)
  --serial N             ... of the logger with serial number N only
  --history-db PATH      the history file (default
                         $XDG_DATA_HOME/zorvik-updater/history.sqlite); a
                         regular file, made by the first update; one that
                         cannot be used refuses the update (status 2)
  --operator NAME        the name recorded with each update (default: login name)
  --no-history           record nothing of this update or station

Central history (one history for a whole site on a PostgreSQL server; the
local file stays the outbox, and rows wait there while the server is away):
  --history-server CONNINFO
                         the server: a libpq connection string, URI or
                         service name (else ZORVIK_HISTORY_SERVER, else
                         historyServer= in the per-user settings file)
  --history-sync         send the rows the server does not have yet, and say
                         how many went and how many wait
  --timeout SECONDS      ... waiting at most this long (default 30)
  --history-export FILE  add to FILE the rows not yet handed on, as JSON lines,
                         for a PC without a server (next time only new ones)
  --history-import FILE  send the rows of such a file to the server
  With a server set, --history lists the whole site's updates from it, and:
  --since TIME           ... only those started at or after TIME (2026-12-01
                         or 2026-12-01T08:00:00Z)
  --station NAME         ... only those of the station with host name NAME
  --fleet                the last known firmware of every logger, with when,
                         where and by whom (--json for JSON lines)
  --recall VERSION       every logger that received image VERSION (6.26), and
                         whether it still runs it (--json for JSON lines)

Information:
  --list-ports           list )" ZORVIK_PORT_LIST R"(
  --list-images          list the built-in firmware images, newest first
  --show-header FILE     show the header of a firmware image file
  -h, --help             show this text
  --version              show the program's version, and where it and the
                         window's "Info v..." mark come from

Service mode only (enabled per user, see README):
  --image FILE           send this image file instead of a built-in image
  --no-check-class       the image's class need not match the logger's update class
  --no-check-firmware-class
                         accept a logger running an application of another class
  --no-check-platform    the image's platform need not match the logger's
  The window's switches cc:-, cf:-, cp:-, mf:+ are understood as well.

Ctrl-C (or SIGTERM, SIGHUP) cancels the run and releases the port; signals
that follow change nothing, except a Ctrl-C typed a second or more after the
first, which quits at once.

Exit status: 0 success; 10-70 the error code of the failed run (30 when no
answer came and the repeats ran out, 48 when a repeat found another logger on
the port); 1 any other failure; 2 a usage error. A failed or cancelled update
that leaves the logger in its bootloader says so under its last line.
With several ports: 0 when every logger was updated, otherwise the status of
the first port (in command-line order) that failed.
)";

struct Options {
  std::vector<std::string> ports;
  bool yes = false;
  bool readInfo = false;
  bool json = false;
  int maxRepeats = -1;  // not given: no limit for --port, kStationMaxRepeats for a station
  bool listPorts = false;
  bool listImages = false;
  std::string showHeader;
  std::string image;
  bool noCheckClass = false;
  bool noCheckFirmwareClass = false;
  bool noCheckPlatform = false;
  bool help = false;
  bool version = false;
  bool station = false;
  std::string watchDir;
  bool allPorts = false;
  bool skipCurrent = false;
  std::string resultsCsv;
  std::string traceFile;
  bool identify = false;
  bool doctor = false;
  bool history = false;
  std::string historyDb;
  bool noHistory = false;
  std::string historyServer;
  bool historySync = false;
  std::string historyExport;
  std::string historyImport;
  std::string timeout;
  std::string since;
  std::string stationName;
  bool fleet = false;
  std::string recall;
  std::string operatorName;
  std::string csvFile;
  std::string serial;
  std::vector<std::string> switches;  // key:value switches of the window
};

struct UsageError {
  std::string text;
};

bool isWindowSwitch(const std::string& argument) {
  static const char* const kKeys[] = {"cc:", "cf:", "cp:", "mf:", "f:"};
  return std::any_of(std::begin(kKeys), std::end(kKeys),
                     [&](const char* key) { return engine::paramValue({argument}, key, "\x01") != "\x01"; });
}

std::uint64_t parseNumber(const std::string& text, const std::string& option, std::uint64_t max) {
  const bool digits = !text.empty() && text.size() <= 10 &&
                      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  if (!digits || std::stoull(text) > max) {
    throw UsageError{option + " needs a number from 0 to " + std::to_string(max) + ", not \"" + text + "\""};
  }
  return std::stoull(text);
}

int parseCount(const std::string& text) {
  if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
      })) {
    throw UsageError{"--max-repeats needs a number from 0 to 999999, not \"" + text + "\""};
  }
  return std::stoi(text);
}

void addPort(Options& o, const std::string& port) {
  if (port.empty()) throw UsageError{"no port given: use --port PORT (see --list-ports)"};
  // One port twice would be two runs fighting over one logger.
  if (std::find(o.ports.begin(), o.ports.end(), port) != o.ports.end()) {
    throw UsageError{"port \"" + port + "\" is given more than once"};
  }
  o.ports.push_back(port);
}

// An empty name is no file: taken as the default place, it would record
// where the user did not ask.
std::string historyFile(const std::string& name) {
  if (name.empty()) throw UsageError{"--history-db needs a file name (--no-history records nothing)"};
  return name;
}

// An empty name would read as the option not given, and the command would
// go on to update a logger.
std::string carriedFile(const std::string& option, const std::string& name) {
  if (name.empty()) throw UsageError{option + " needs a file name"};
  return name;
}

Options parseArguments(const std::vector<std::string>& arguments) {
  Options o;
  // A value option given twice is refused rather than the last one silently
  // winning; only --port may name several loggers.
  std::vector<std::string> valuesGiven;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::string value;
    bool hasValue = false;
    if (name.rfind("--", 0) == 0 && name.find('=') != std::string::npos) {
      value = name.substr(name.find('=') + 1);
      name = name.substr(0, name.find('='));
      hasValue = true;
    }
    auto takeValue = [&]() -> std::string {
      if (name != "--port" && std::find(valuesGiven.begin(), valuesGiven.end(), name) != valuesGiven.end()) {
        throw UsageError{name + " is given more than once"};
      }
      valuesGiven.push_back(name);
      if (hasValue) return value;
      // "--port --yes" lacks the port; it must not become a port named "--yes".
      if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0) {
        throw UsageError{name + " needs a value"};
      }
      return arguments[++i];
    };
    auto flag = [&]() {
      if (hasValue) throw UsageError{name + " takes no value"};
      return true;
    };
    if (name == "--port") addPort(o, takeValue());
    else if (name == "--yes" || name == "-y") o.yes = flag();
    else if (name == "--read-info") o.readInfo = flag();
    else if (name == "--json") o.json = flag();
    else if (name == "--max-repeats") o.maxRepeats = parseCount(takeValue());
    else if (name == "--list-ports") o.listPorts = flag();
    else if (name == "--list-images") o.listImages = flag();
    else if (name == "--show-header") o.showHeader = takeValue();
    else if (name == "--image") o.image = takeValue();
    else if (name == "--no-check-class") o.noCheckClass = flag();
    else if (name == "--no-check-firmware-class") o.noCheckFirmwareClass = flag();
    else if (name == "--no-check-platform") o.noCheckPlatform = flag();
    else if (name == "--help" || name == "-h") o.help = flag();
    else if (name == "--version") o.version = flag();
    // "--station NAME" (a word follows) filters the site's history;
    // "--station" alone runs a station.
    else if (name == "--station" && (hasValue || (i + 1 < arguments.size() && arguments[i + 1].rfind("-", 0) != 0)))
      o.stationName = takeValue();
    else if (name == "--station") o.station = flag();
    else if (name == "--trace") o.traceFile = takeValue();
    else if (name == "--identify") o.identify = flag();
    else if (name == "--doctor") o.doctor = flag();
    else if (name == "--watch-dir") o.watchDir = takeValue();
    else if (name == "--all-ports") o.allPorts = flag();
    else if (name == "--skip-current") o.skipCurrent = flag();
    else if (name == "--results-csv") o.resultsCsv = takeValue();
    else if (name == "--history") o.history = flag();
    else if (name == "--history-db") o.historyDb = historyFile(takeValue());
    else if (name == "--no-history") o.noHistory = flag();
    else if (name == "--history-server") o.historyServer = takeValue();
    else if (name == "--history-sync") o.historySync = flag();
    else if (name == "--history-export") o.historyExport = carriedFile(name, takeValue());
    else if (name == "--history-import") o.historyImport = carriedFile(name, takeValue());
    else if (name == "--timeout") o.timeout = takeValue();
    else if (name == "--since") o.since = takeValue();
    else if (name == "--fleet") o.fleet = flag();
    else if (name == "--recall") o.recall = takeValue();
    else if (name == "--operator") o.operatorName = takeValue();
    else if (name == "--csv") o.csvFile = takeValue();
    else if (name == "--serial") o.serial = takeValue();
    else if (isWindowSwitch(name)) o.switches.push_back(name);
    else throw UsageError{"unknown argument \"" + name + "\" (see --help)"};
  }
  return o;
}

// Sound data records that are not full lines are passed over by programming:
// their bytes never reach the logger, which the person sending the file
// must hear before the update.
void sayPassedOver(const std::string& file, const images::CheckedImageFile& checked, std::ostream& err) {
  const std::vector<int>& lines = checked.lines.passedOver;
  if (lines.empty()) return;
  err << "zorvik-updater-cli: image file \"" << file << "\": " << lines.size()
      << (lines.size() == 1 ? " data record is" : " data records are")
      << " not a full line of 64 bytes and will not be written (programming sends full lines only): "
      << session::recordLineName(lines.front(), checked.fileLines) << (lines.size() > 1 ? " and more" : "") << '\n';
}

// The window's overview as text: its column headers over its rows, each
// column as wide as its widest cell and two blanks.
void printImageTable(std::ostream& out, const std::vector<engine::ImageRow>& rows) {
  constexpr auto& headers = ui_model::overview::kColumns;
  std::vector<std::array<std::string, headers.size()>> all{{}};
  std::copy(headers.begin(), headers.end(), all.front().begin());
  for (const engine::ImageRow& row : rows) all.push_back(ui_model::cells(row));
  std::array<std::size_t, headers.size()> w{};
  for (const auto& cells : all) {
    for (std::size_t c = 0; c < w.size(); ++c) w[c] = std::max(w[c], cells[c].size());
  }
  for (const auto& cells : all) {
    for (std::size_t c = 0; c < w.size(); ++c) {
      out << std::left << std::setw(static_cast<int>(c + 1 == w.size() ? 0 : w[c] + 2)) << cells[c];
    }
    out << '\n';
  }
}

int listImages(std::ostream& out) {
  printImageTable(out, ui_model::overviewRows());
  return 0;
}

int showHeader(const std::string& file, CliIo& io) {
  images::ImageHeader header;
  images::CheckedImageFile failed;
  failed.load = readImageFileHeader(file, header, &failed.header);
  if (failed.load != images::ImageLoadResult::Loaded) {
    io.err << "zorvik-updater-cli: cannot read the header of \"" << file << "\": " << session::imageFileProblem(failed)
           << '\n';
    return kExitFailure;
  }
  printImageTable(io.out, {engine::imageRow(header)});
  return 0;
}

// Same questions as the window: only "Yes" confirms.
bool confirmed(const session::Question& question, CliIo& io) {
  io.err << "Confirm\n" << question.line1 << "\n" << question.line2 << " [Yes/No] " << std::flush;
  std::string answer;
  if (io.answerOrInterrupt && !io.answerOrInterrupt()) {
    io.err << '\n';
    return false;
  }
  std::getline(io.in, answer);
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return answer == "yes" || answer == "y";
}

void checkServiceOptions(const Options& o, const engine::StartupOptions& startup) {
  const bool serviceOption = !o.image.empty() || o.noCheckClass || o.noCheckFirmwareClass || o.noCheckPlatform;
  if (serviceOption && !startup.serviceMode) {
    throw UsageError{"--image and --no-check-* are service-mode options; service mode is not enabled for this user"};
  }
}

engine::RunOptions runOptionsFor(const Options& o, const engine::StartupOptions& startup) {
  engine::RunOptions options = startup.runOptions;
  if (o.noCheckClass) options.checkClass = false;
  if (o.noCheckFirmwareClass) options.checkFirmwareClass = false;
  if (o.noCheckPlatform) options.checkPlatform = false;
  options.readInfoOnly = o.readInfo;
  return options;
}

// Reading the info needs the bootloader, and nothing takes the logger out of
// it again but an update: said before it starts, and asked.
constexpr const char* kReadInfoWarning =
    "Read info only: the logger is switched into its bootloader to be identified and stays there until the next "
    "update.";

// Says what each port's logger has now and what it would get. False when
// no port could even be opened: there is nothing to confirm, and each run
// then ends as it ends on such a port, with its cause and fix.
bool namedTargets(const std::vector<std::string>& ports, const images::ImageSource& images, CliIo& io) {
  std::vector<std::string> lines;
  bool anyOpened = false;
  for (const std::string& port : ports) {
    const engine::LoggerIdentity id = engine::identifyLogger(port, *io.sleeper, io.interrupt);
    anyOpened = anyOpened || id.error != engine::errorValue(engine::ErrorCode::PortNotReady);
    const session::Explanation why = id.error != 0 ? diagnostics::explainOnThisSystem(port, id.failure) : session::Explanation{};
    lines.push_back(session::describeTarget(port, id, images, why));
  }
  if (!anyOpened) return false;
  for (const std::string& line : lines) io.err << line << '\n';
  return true;
}

// False when the user declined; one question covers every port, and names
// what each port's logger has now and what it would get.
bool mayWrite(const Options& o, const engine::StartupOptions& startup, const images::ImageSource& images, CliIo& io) {
  if (o.readInfo) io.err << kReadInfoWarning << '\n';
  const std::optional<session::Question> question =
      o.readInfo ? std::optional<session::Question>({"The logger stays in its bootloader until the next update.",
                                                      "Do you really continue ?"})
                 : session::updateQuestion(startup);
  if (o.yes || !question) return true;
  if (!io.inIsTerminal) {
    throw UsageError{o.readInfo ? "--read-info leaves the logger in its bootloader: confirm on a terminal or pass --yes"
                                : "an update overwrites the logger's firmware: confirm on a terminal or pass --yes"};
  }
  if (!o.readInfo && !namedTargets(o.ports, images, io)) return true;
  return confirmed(*question, io);
}

// The images every port's run chooses from: a file, loaded and checked whole
// before any logger is touched, or the built-in ones. Empty when the file
// was refused (the user has been told).
std::optional<images::ImageSource> imagesFor(const Options& o, CliIo& io) {
  if (o.image.empty()) return images::ImageSource();
  const images::CheckedImageFile checked = images::loadCheckedImageFile(o.image);
  const std::string problem = session::imageFileProblem(checked);
  if (!problem.empty()) {
    io.err << "zorvik-updater-cli: cannot load image file \"" << o.image << "\": " << problem
           << "; nothing was sent\n";
    return std::nullopt;
  }
  sayPassedOver(o.image, checked, io.err);
  return images::ImageSource(checked.file);
}

// Colour only on a terminal that shows it, and never against NO_COLOR.
bool wantsColour(const CliIo& io) {
  const char* noColour = std::getenv("NO_COLOR");
  if (!io.errIsTerminal || !io.outShowsColour || (noColour != nullptr && *noColour != '\0')) return false;
#ifdef _WIN32
  // A Windows console tells by its mode what it shows (outShowsColour);
  // TERM is a Unix variable that Windows sets nowhere.
  return true;
#else
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string(term) != "dumb";
#endif
}

// Why --identify found nobody. Error 30 has no text of its own among the
// run's texts ("Fatal Exception" would read as a crash of this program).
std::string identifyErrorText(const std::string& port, const engine::LoggerIdentity& id) {
  if (id.error == engine::errorValue(engine::ErrorCode::NoAnswer)) return "No answer from the logger on " + port + ".";
  return engine::errorText(id.error, port);
}

// Opened before anything is sent: a history the user named is the record
// they asked for, so one that cannot be used refuses the command; only the
// default place may fail with a warning and the update going on.
RecorderFactory recordersFor(const Options& o, const CliIo& io, const std::string& frontEnd) {
  if (!io.keepHistory || o.noHistory) return {};
  OpenedHistory opened = openRecorders(o.historyDb, frontEnd, o.operatorName, io.historyExitWait, io.err);
  if (!opened.problem.empty()) {
    throw UsageError{"the history named by --history-db cannot be used: " + opened.problem +
                     " (name another file, or give --no-history to go on without a record)"};
  }
  return std::move(opened.recorders);
}

// The rows go on to the site's server when one is set and a history is kept.
std::shared_ptr<CentralForwarding> forwardingFor(const Options& o, const CliIo& io) {
  if (!io.keepHistory || o.noHistory) return nullptr;
  return startForwarding(o.historyServer, o.historyDb);
}

// Before anything is sent: a trace empties the file it is written to.
void checkTraceFiles(const Options& o) {
  if (o.traceFile.empty()) return;
  const TraceNeighbours neighbours{historyFileOf(o.historyDb), o.image, o.ports};
  for (const std::string& file : traceFilesFor(o.traceFile, o.ports)) {
    const std::string problem = traceTargetProblem(file, neighbours);
    if (!problem.empty()) throw UsageError{"--trace \"" + file + "\" " + problem};
  }
}

int update(const Options& o, const engine::StartupOptions& startup, CliIo& io) {
  checkTraceFiles(o);
  if (const auto twice = sameDeviceTwice(o.ports)) {
    throw UsageError{"ports \"" + o.ports[twice->first] + "\" and \"" + o.ports[twice->second] +
                     "\" are one device: give each logger's port once"};
  }
  // Before the recorders: it ends after their last write.
  const std::shared_ptr<CentralForwarding> central = forwardingFor(o, io);
  RecorderFactory recorders = recordersFor(o, io, "cli");
  const std::optional<images::ImageSource> images = imagesFor(o, io);
  if (!images) return kExitFailure;
  if (!mayWrite(o, startup, *images, io)) {
    io.err << "Update not started.\n";
    return kExitFailure;
  }
  Console console(io.out, io.err, o.json, io.errIsTerminal && !o.json, o.ports.size(), wantsColour(io));
  UpdatePlan plan{o.ports,      runOptionsFor(o, startup), *images,         o.maxRepeats,
                  io.interrupt, io.sleeper,                io.repeatPause, io.workers, std::move(recorders), {}};
  plan.explain = diagnostics::explainOnThisSystem;
  plan.warnBefore = [](const std::string& port) { return diagnostics::sharedPortWarning(port); };
  plan.clock = io.clock;
  if (!o.traceFile.empty()) {
    for (const std::string& file : traceFilesFor(o.traceFile, o.ports)) {
      try {
        plan.traces.push_back(std::make_shared<link::FileTrace>(file));
      } catch (const std::exception& e) {
        io.err << "zorvik-updater-cli: cannot write the trace \"" << file << "\": " << e.what() << '\n';
        return kExitFailure;
      }
    }
  }
  const std::vector<int> statuses = runUpdates(plan, console);
  for (const int status : statuses) {
    if (status != 0) return status;
  }
  return 0;
}

// What --identify found, for a person.
int printIdentity(const std::string& port, const engine::LoggerIdentity& id, const session::Explanation& why,
                  std::ostream& out) {
  if (id.error != 0) {
    out << identifyErrorText(port, id) << '\n';
    if (!why.empty()) out << why.reason << ": " << why.fix << '\n';
    return exitStatusFor(id.error);
  }
  if (id.inBootloader) {
    out << "The logger on " << port << " is in its bootloader (" << images::className(id.deviceClass, 0xFFFF)
        << ", version " << images::plainVersionWordText(id.version) << ").\n"
        << "An earlier update or --read-info left it there; it measures nothing until an update finishes. "
           "Run an update to finish it.\n";
    return 0;
  }
  out << "Class " << id.deviceClass << " [" << images::className(id.deviceClass, 0xFFFF) << "]\n"
      << "Application version " << images::versionWordText(id.version) << "\n"
      << "Serial number " << id.serialNumber << "\n"
      << "The image an update would choose depends on the logger's platform, print and bootloader version, which "
         "only its bootloader tells: unknown here (--read-info finds it, and leaves the logger in its "
         "bootloader).\n";
  return 0;
}

std::string jsonText(const std::string& value) { return "\"" + text::jsonEscape(value) + "\""; }

// The same as one JSON object (docs/json-events.md, "Identify").
int printIdentityJson(const std::string& port, const engine::LoggerIdentity& id, const session::Explanation& why,
                      std::ostream& out) {
  const int status = id.error != 0 ? exitStatusFor(id.error) : 0;
  const bool answered = id.error == 0;
  const char* state = !answered ? "none" : id.inBootloader ? "bootloader" : "application";
  std::string line = "{\"type\":\"identify\",\"port\":" + jsonText(port) + ",\"state\":\"" + state + "\"";
  const auto number = [&](const char* name, bool known, std::uint32_t value) {
    line += std::string(",\"") + name + "\":" + (known ? std::to_string(value) : "null");
  };
  number("class", answered, id.deviceClass);
  line += ",\"className\":" + (answered ? jsonText(images::className(id.deviceClass, 0xFFFF)) : "null");
  const bool application = answered && !id.inBootloader;
  line += ",\"version\":" + (application ? jsonText(images::versionWordText(id.version)) : "null");
  line += ",\"bootloaderVersion\":" +
          (answered && id.inBootloader
               ? jsonText(images::plainVersionWordText(id.version))
               : "null");
  number("serial", application, id.serialNumber);
  line += ",\"code\":" + std::to_string(id.error);
  line += ",\"text\":" + (answered ? "null" : jsonText(identifyErrorText(port, id)));
  line += ",\"reason\":" + (why.empty() ? "null" : jsonText(why.reason));
  line += ",\"fix\":" + (why.empty() ? "null" : jsonText(why.fix));
  line += ",\"status\":" + std::to_string(status);
  line += ",\"schema\":" + std::to_string(text::kJsonSchema) + ",\"utc\":" + jsonText(text::utcNow()) + "}";
  out << line << '\n';
  return status;
}

// Asks only what the application tells without leaving it.
int identify(const Options& o, CliIo& io) {
  if (o.ports.size() != 1) throw UsageError{"--identify takes one --port"};
  if (o.readInfo) throw UsageError{"--identify and --read-info do not go together: --identify never leaves the application, --read-info needs the bootloader"};
  const std::string& port = o.ports.front();
  const engine::LoggerIdentity id = engine::identifyLogger(port, *io.sleeper, io.interrupt);
  const session::Explanation why = id.error != 0 ? diagnostics::explainOnThisSystem(port, id.failure) : session::Explanation{};
  return o.json ? printIdentityJson(port, id, why, io.out) : printIdentity(port, id, why, io.out);
}

int historySync(const Options& o, CliIo& io) {
  if (!o.ports.empty() || o.station || o.history) {
    throw UsageError{"--history-sync sends the update history to the server; it updates and lists nothing"};
  }
  const std::uint64_t seconds = o.timeout.empty() ? 30 : parseNumber(o.timeout, "--timeout", 86400);
  return syncHistory(o.historyServer, o.historyDb, std::chrono::seconds(seconds), io.out, io.err);
}

// --history-export and --history-import: a file carries the history of a PC
// without a server to one that has it.
int carryHistory(const Options& o, CliIo& io) {
  if (!o.ports.empty() || o.station || o.history || o.historySync ||
      (!o.historyExport.empty() && !o.historyImport.empty())) {
    throw UsageError{"--history-export and --history-import carry the update history in a file; they go alone"};
  }
  if (!o.historyExport.empty()) return exportHistory(o.historyDb, o.historyExport, io.out, io.err);
  return importHistory(o.historyServer, o.historyImport, io.out, io.err);
}

// --history, --fleet and --recall asked of the site's server.
int siteQuestion(const Options& o, CliIo& io) {
  if (!o.ports.empty() || o.station) throw UsageError{"--history lists the update history; it updates nothing"};
  if (o.json && !o.csvFile.empty()) throw UsageError{"--history takes --json or --csv FILE, not both"};
  if (o.fleet + o.history + !o.recall.empty() > 1) throw UsageError{"ask one of --history, --fleet and --recall"};
  SiteQuestion q;
  q.format = o.json ? HistoryFormat::Json : o.csvFile.empty() ? HistoryFormat::Table : HistoryFormat::Csv;
  q.csvFile = o.csvFile;
  if (!o.since.empty()) {
    // A date or a time in ISO 8601; the server reads it, after this first check of its shape.
    const bool dateFirst = o.since.size() >= 10 && std::isdigit(static_cast<unsigned char>(o.since[0])) != 0 &&
                           o.since[4] == '-' && o.since[7] == '-';
    if (!dateFirst) throw UsageError{"--since needs a date or time such as 2026-12-01 or 2026-12-01T08:00:00Z"};
  }
  q.since = o.since;
  q.station = o.stationName;
  if (!o.serial.empty()) q.serial = static_cast<std::uint32_t>(parseNumber(o.serial, "--serial", 4294967295ULL));
  if (o.fleet || !o.recall.empty()) {
    if (!o.since.empty() || !o.stationName.empty() || !o.serial.empty() || !o.csvFile.empty()) {
      throw UsageError{"--since, --station, --serial and --csv belong to --history"};
    }
    q.kind = o.fleet ? SiteQuestion::Kind::Fleet : SiteQuestion::Kind::Recall;
  }
  if (!o.recall.empty()) {
    const auto dot = o.recall.find('.');
    if (dot == std::string::npos) throw UsageError{"--recall needs an image version such as 6.26"};
    q.versionHigh = static_cast<std::uint16_t>(parseNumber(o.recall.substr(0, dot), "--recall", 255));
    q.versionLow = static_cast<std::uint16_t>(parseNumber(o.recall.substr(dot + 1), "--recall", 255));
  }
  return askSite(o.historyServer, q, io.out, io.err);
}

int history(const Options& o, CliIo& io) {
  if (!o.ports.empty() || o.station) throw UsageError{"--history lists the update history; it updates nothing"};
  if (o.json && !o.csvFile.empty()) throw UsageError{"--history takes --json or --csv FILE, not both"};
  if (o.noHistory || !o.operatorName.empty()) throw UsageError{"--no-history and --operator belong to updates"};
  std::optional<std::uint32_t> serial;
  if (!o.serial.empty()) serial = static_cast<std::uint32_t>(parseNumber(o.serial, "--serial", 4294967295ULL));
  const HistoryFormat format = o.json ? HistoryFormat::Json : o.csvFile.empty() ? HistoryFormat::Table : HistoryFormat::Csv;
  return listHistory(o.historyDb, format, o.csvFile, serial, io.out, io.err);
}

// One question when the station starts is the confirmation for every
// logger plugged in while it runs.
int station(const Options& o, const engine::StartupOptions& startup, CliIo& io) {
  if (!o.ports.empty()) throw UsageError{"--station finds its ports itself: leave out --port"};
  if (o.readInfo) throw UsageError{"--read-info does not go with --station"};
  if (!o.traceFile.empty()) throw UsageError{"--trace does not go with --station: trace one logger with --port PORT --trace FILE"};
  if (kStationOnComPorts && !o.watchDir.empty()) {
    throw UsageError{"--watch-dir is for port links: on Windows the station follows the COM ports"};
  }
  if (!kStationOnComPorts && o.allPorts) {
    throw UsageError{"--all-ports is for the COM ports of Windows: give --watch-dir DIR"};
  }
  const std::shared_ptr<CentralForwarding> central = forwardingFor(o, io);
  RecorderFactory recorders = recordersFor(o, io, "station");
  if (!o.yes && !startup.serviceMode) {
    if (!io.inIsTerminal) {
      throw UsageError{"a station updates every logger plugged in and erases its measurements: confirm on a terminal "
                       "or pass --yes"};
    }
    if (!confirmed(station::startQuestion(), io)) {
      io.err << "Station not started.\n";
      return kExitFailure;
    }
  }
  const std::optional<images::ImageSource> images = imagesFor(o, io);
  if (!images) return kExitFailure;
  StationPlan plan;
  station::StationLinks links = kStationOnComPorts ? station::comPorts(o.allPorts) : station::stationLinks(o.watchDir);
  plan.watchDir = std::move(links.watchDir);
  plan.links = std::move(links.links);
  plan.options = runOptionsFor(o, startup);
  plan.options.skipCurrent = o.skipCurrent;
  plan.images = *images;
  plan.imagePolicy = station::imagePolicy(o.image);
  plan.cancel = io.interrupt;
  plan.interruptFd = io.interruptFd;
  plan.takePortsAtStart = !o.allPorts;
  plan.sleeper = io.sleeper;
  plan.repeatPause = io.repeatPause;
  // A logger that keeps failing must end FAIL, not be erased again until it is pulled out.
  plan.maxRepeats = o.maxRepeats < 0 ? station::kStationMaxRepeats : o.maxRepeats;
  plan.workers = io.workers;
  plan.recorders = std::move(recorders);
  if (central) plan.centralStatus = [central] { return central->statusLine(); };
  plan.explain = diagnostics::explainOnThisSystem;
  plan.progressLines = io.errIsTerminal && !o.json;
  if (!o.resultsCsv.empty()) {
    std::string error;
    plan.results = station::ResultsCsv::open(text::pathFromUtf8(o.resultsCsv), error);
    if (!plan.results) {
      io.err << "zorvik-updater-cli: cannot write the results file \"" << o.resultsCsv << "\": " << error << '\n';
      return kExitFailure;
    }
  }
  Console console(io.out, io.err, o.json, false, 0, wantsColour(io));
  return runStation(plan, console);
}

int dispatch(const Options& o, CliIo& io) {
  if (o.help) {
    io.out << kHelp;
    return 0;
  }
  if (o.version) {
    io.out << "zorvik-updater-cli " ZORVIK_VERSION "\n" << session::versionOrigins(ZORVIK_VERSION) << '\n';
    return 0;
  }
  if (o.listImages) return listImages(io.out);
  if (o.listPorts) {
    const std::vector<std::string> loggers = ports::listLoggerPorts();
    const std::vector<std::string> all = ports::listSerialPorts();
#ifdef _WIN32
    // Started from a console window, an empty list would look like a
    // command that did nothing.
    if (loggers.empty() && all.empty()) io.out << "no serial port found\n";
#endif
    writePortList(io.out, loggers, all, [](const std::string& port) { return ports::adapterIdentity(port); });
    return 0;
  }
  if (!o.showHeader.empty()) return showHeader(o.showHeader, io);
  if (!o.historyServer.empty() && !centralHistoryBuilt()) {
    throw UsageError{"--history-server: this build keeps the local update history only (no central history server)"};
  }
  if (!o.historyExport.empty() || !o.historyImport.empty()) return carryHistory(o, io);
  if (o.historySync) return historySync(o, io);
  if (!o.timeout.empty()) throw UsageError{"--timeout belongs to --history-sync"};
  const bool askingSite = o.fleet || !o.recall.empty() || !o.since.empty() || !o.stationName.empty();
  if (askingSite && !centralHistorySet(o.historyServer)) {
    throw UsageError{"--fleet, --recall, --since and --station NAME ask the site's central history: set its server "
                     "(--history-server, ZORVIK_HISTORY_SERVER or historyServer= in the settings file)"};
  }
  if (askingSite || (o.history && o.historyDb.empty() && centralHistorySet(o.historyServer))) {
    return siteQuestion(o, io);
  }
  if (o.history) return history(o, io);
  if (o.identify) return identify(o, io);
  if (o.doctor) {
    if (o.ports.size() > 1) throw UsageError{"--doctor takes at most one --port"};
    return diagnostics::runDoctor(o.ports.empty() ? std::string() : o.ports.front(), o.json, io.out);
  }
  if (!o.csvFile.empty() || !o.serial.empty()) throw UsageError{"--csv and --serial belong to --history"};
  if (o.noHistory && (!o.historyDb.empty() || !o.operatorName.empty())) {
    throw UsageError{"--no-history records nothing: leave out --history-db and --operator"};
  }
  const engine::StartupOptions startup = engine::readStartupOptions(engine::readServiceModeSetting(), o.switches);
  checkServiceOptions(o, startup);
  if (o.station) return station(o, startup, io);
  if (!o.watchDir.empty()) throw UsageError{"--watch-dir belongs to --station"};
  if (o.allPorts) throw UsageError{"--all-ports belongs to --station"};
  if (o.skipCurrent) throw UsageError{"--skip-current belongs to --station"};
  if (!o.resultsCsv.empty()) throw UsageError{"--results-csv belongs to --station"};
  if (o.ports.empty()) throw UsageError{"no port given: use --port PORT (see --list-ports)"};
  return update(o, startup, io);
}

}  // namespace

int runCli(const std::vector<std::string>& arguments, CliIo& io) {
  try {
    return dispatch(parseArguments(arguments), io);
  } catch (const UsageError& e) {
    io.err << "zorvik-updater-cli: " << e.text << '\n';
    return kExitUsage;
  }
}

}  // namespace zorvik::cli
