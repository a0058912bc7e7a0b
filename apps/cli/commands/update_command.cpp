/*
 * Parses the switches of a run on given ports, refuses the station-only ones and requires at least
 * one --port. An update and --read-info share the same path and differ only in the readInfo flag
 * passed to readUpdate. update() first refuses bad trace targets and ports naming one device
 * twice, then opens the forwarding and recorders, loads the images and asks once for all ports
 * (mayWrite). It then builds an UpdatePlan, opens the traces and runs every port. The result is
 * the first non-zero status in the order runUpdates returns them, or 0.
 */
#include "apps/cli/commands/update_command.h"

#include <memory>
#include <ostream>

#include "apps/cli/commands/run_support.h"
#include "apps/cli/port_names.h"
#include "apps/cli/trace_target.h"
#include "apps/cli/update_runner.h"
#include "diagnostics/doctor.h"
#include "engine/logger_identity.h"
#include "engine/update_error.h"
#include "link/file_trace.h"
#include "session/target_description.h"
#include "session/update_session.h"

namespace zorvik::cli {
namespace {

// Port names differ per platform.
#ifdef _WIN32
#define ZORVIK_PORT_EXAMPLE "(COM5)"
#else
// Used only in the --port help line.
#define ZORVIK_PORT_EXAMPLE "(/dev/ttyUSB0 or ttyUSB0)"
#endif

// traceFile is a single name for all ports; traceFilesFor derives each file to write from it and
// the port list.
struct UpdateOptions {
  std::vector<std::string> ports;
  bool yes = false;
  bool readInfo = false;
  bool json = false;
  int maxRepeats = -1;  // no limit
  std::string traceFile;
  WritingOptions writing;
};

UpdateOptions readUpdate(const Arguments& a, bool readInfo) {
  UpdateOptions o;
  o.writing = readWritingOptions(a);
  // The station-only switches are refused only after the shared ones read by readWritingOptions.
  if (!a.value("--watch-dir").empty()) throw UsageError{"--watch-dir belongs to --station"};
  if (a.flag("--all-ports")) throw UsageError{"--all-ports belongs to --station"};
  if (a.flag("--skip-current")) throw UsageError{"--skip-current belongs to --station"};
  if (!a.value("--results-csv").empty()) throw UsageError{"--results-csv belongs to --station"};
  if (a.ports().empty()) throw UsageError{"no port given: use --port PORT (see --list-ports)"};
  o.ports = a.ports();
  o.yes = a.flag("--yes");
  o.readInfo = readInfo;
  o.json = a.flag("--json");
  o.maxRepeats = repeatCount(a);
  o.traceFile = a.value("--trace");
  return o;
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
    // Ports are identified one after another before any question. anyOpened turns true once any
    // port's error is something other than PortNotReady, 0 included. Example: A gives PortNotReady
    // and B gives 0, so anyOpened is true and both lines are printed, A's with its explanation.
    const engine::LoggerIdentity id = engine::identifyLogger(port, *io.sleeper, io.interrupt);
    anyOpened = anyOpened || id.error != engine::errorValue(engine::ErrorCode::PortNotReady);
    // Only a non-zero error is explained; a successful identification gets an empty Explanation.
    const session::Explanation why =
        id.error != 0 ? diagnostics::explainOnThisSystem(port, id.failure) : session::Explanation{};
    lines.push_back(session::describeTarget(port, id, images, why));
  }
  // Lines are collected first and printed only when some port opened, so nothing is printed when
  // every port failed to open.
  if (!anyOpened) return false;
  for (const std::string& line : lines) io.err << line << '\n';
  return true;
}

// False when the user declined; one question covers every port, and names
// what each port's logger has now and what it would get.
bool mayWrite(const UpdateOptions& o, const images::ImageSource& images, CliIo& io) {
  // The warning is printed even when --yes skips the question.
  if (o.readInfo) io.err << kReadInfoWarning << '\n';
  const std::optional<session::Question> question =
      o.readInfo ? std::optional<session::Question>(
                       {"The logger stays in its bootloader until the next update.", "Do you really continue ?"})
                 : session::updateQuestion(o.writing.service.startup);
  // No question with --yes, or when the startup options give updateQuestion nothing to ask.
  if (o.yes || !question) return true;
  // The terminal check comes before identification, so no port is opened when the command is going
  // to be refused.
  if (!io.inIsTerminal) {
    throw UsageError{o.readInfo ? "--read-info leaves the logger in its bootloader: confirm on a terminal or pass --yes"
                                : "an update overwrites the logger's firmware: confirm on a terminal or pass --yes"};
  }
  // Only an update lists the targets; --read-info is asked without identifying the ports first.
  if (!o.readInfo && !namedTargets(o.ports, images, io)) return true;
  return confirmed(*question, io);
}

// Before anything is sent: a trace empties the file it is written to.
void checkTraceFiles(const UpdateOptions& o) {
  if (o.traceFile.empty()) return;
  // A trace target that matches the history file, the image or one of the ports is reported by
  // traceTargetProblem as a non-empty problem.
  const TraceNeighbours neighbours{historyFileOf(o.writing.record.historyDb), o.writing.service.image, o.ports};
  for (const std::string& file : traceFilesFor(o.traceFile, o.ports)) {
    const std::string problem = traceTargetProblem(file, neighbours);
    // The first refused file throws before any trace file is opened or emptied.
    if (!problem.empty()) throw UsageError{"--trace \"" + file + "\" " + problem};
  }
}

// False when a trace file cannot be written (the user has been told).
bool openTraces(const UpdateOptions& o, UpdatePlan& plan, CliIo& io) {
  if (o.traceFile.empty()) return true;
  for (const std::string& file : traceFilesFor(o.traceFile, o.ports)) {
    try {
      // The FileTrace constructor may throw. The first file that fails stops the loop, and its
      // message is shown.
      plan.traces.push_back(std::make_shared<link::FileTrace>(file));
    } catch (const std::exception& e) {
      io.err << "zorvik-updater-cli: cannot write the trace \"" << file << "\": " << e.what() << '\n';
      return false;
    }
  }
  return true;
}

int update(const UpdateOptions& o, CliIo& io) {
  // Both refusals throw before anything is opened, asked or sent.
  checkTraceFiles(o);
  // The result holds two indices into o.ports. For example, {0, 2} names the first and third ports
  // given.
  if (const auto twice = sameDeviceTwice(o.ports)) {
    throw UsageError{"ports \"" + o.ports[twice->first] + "\" and \"" + o.ports[twice->second] +
                     "\" are one device: give each logger's port once"};
  }
  // Before the recorders: it ends after their last write.
  const std::shared_ptr<CentralForwarding> central = forwardingFor(o.writing.record, io);
  // Only this front-end name differs from a station's ("station").
  RecorderFactory recorders = recordersFor(o.writing.record, io, "cli");
  const std::optional<images::ImageSource> images = imagesFor(o.writing.service.image, io);
  if (!images) return kExitFailure;
  // mayWrite can also throw a UsageError when no terminal can answer.
  if (!mayWrite(o, *images, io)) {
    io.err << "Update not started.\n";
    return kExitFailure;
  }
  // One bar slot per port, so the PortOutput of port i draws into slot i. Bars are on only for a
  // terminal's standard error without --json.
  Console console(io.out, io.err, o.json, io.errIsTerminal && !o.json, o.ports.size(), wantsColour(io));
  // The recorders move into plan, which is declared after central and so is destroyed before it:
  // the forwarding outlives the recorders' last write.
  UpdatePlan plan{o.ports,
                  runOptionsFor(o.writing.service, o.readInfo),
                  *images,
                  o.maxRepeats,
                  io.interrupt,
                  io.sleeper,
                  io.repeatPause,
                  io.workers,
                  std::move(recorders),
                  {}};
  plan.explain = diagnostics::explainOnThisSystem;
  plan.warnBefore = [](const std::string& port) { return diagnostics::sharedPortWarning(port); };
  plan.clock = io.clock;
  // Traces are opened only after confirmation, so a declined update leaves every trace file as it
  // was.
  if (!openTraces(o, plan, io)) return kExitFailure;
  const std::vector<int> statuses = runUpdates(plan, console);
  // The first non-zero status in order decides. For example, {0, 1, 3} gives 1, and all zeros give
  // 0.
  for (const int status : statuses) {
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace

// The same parsing as run with readInfo false, so check and run refuse exactly the same arguments.
void UpdateCommand::check(const Arguments& a) const { readUpdate(a, false); }

int UpdateCommand::run(const Arguments& a, CliIo& io) const { return update(readUpdate(a, false), io); }

std::string_view UpdateCommand::help() const {
  // ZORVIK_PORT_EXAMPLE is joined into the raw string by adjacent-literal concatenation.
  return R"(  --port PORT            serial port of the logger )" ZORVIK_PORT_EXAMPLE R"(;
                         give it several times to update several loggers at once
  -y, --yes              do not ask for confirmation
)";
}

std::string_view UpdateCommand::runSwitchesHelp() {
  return R"(  --max-repeats N        repeat a failed run at most N times (default: no
                         limit, a station 5 per logger; a port where no
                         logger ever answered stops after 3 runs)
  --json                 one JSON object per line instead of the report
  --trace FILE           write every byte on the port and every event to FILE
                         (FILE.PORTNAME with several ports; docs/trace-format.md);
                         zorvik-logger-sim --replay FILE answers as that logger did;
                         FILE must be new, empty or an earlier trace (the
                         history, the image, a port or another file: refused)
)";
}

std::string_view UpdateCommand::serviceHelp() {
  return R"(  --image FILE           send this image file instead of a built-in image
  --no-check-class       the image's class need not match the logger's update class
  --no-check-firmware-class
                         accept a logger running an application of another class
  --no-check-platform    the image's platform need not match the logger's
  The window's switches cc:-, cf:-, cp:-, mf:+ are understood as well.
)";
}

// The same path as the update, with readInfo true.
void ReadInfoCommand::check(const Arguments& a) const { readUpdate(a, true); }

int ReadInfoCommand::run(const Arguments& a, CliIo& io) const { return update(readUpdate(a, true), io); }

std::string_view ReadInfoCommand::help() const {
  return R"(  --read-info            identify the logger and select its image; nothing is
                         written, but the logger is left in its bootloader until
                         the next update (asks first, unless --yes)
)";
}

}  // namespace zorvik::cli
