/*
 * Helpers shared by the modes that write to a logger. They read the service, record and writing
 * options from the line, turn service options into the engine's run options, ask the user to
 * confirm, load an image file, decide on colour, and open the history recorders and central
 * forwarding. readWritingOptions applies the shared refusals before reading the record and service
 * options, so a refused switch is reported before any service-mode rule.
 */
#include "apps/cli/commands/run_support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <istream>
#include <ostream>

#include "apps/cli/commands/shared_rules.h"
#include "diagnostics/doctor.h"
#include "engine/service_mode_setting.h"
#include "images/image_file.h"
#include "session/image_file_failure.h"

namespace zorvik::cli {
namespace {

// Sound data records that are not full lines are passed over by programming:
// their bytes never reach the logger, which the person sending the file
// must hear before the update.
void sayPassedOver(const std::string& file, const images::CheckedImageFile& checked, std::ostream& err) {
  const std::vector<int>& lines = checked.lines.passedOver;
  // With one passed-over record the message names that record; with more it names the first and
  // adds "and more".
  if (lines.empty()) return;
  err << "zorvik-updater-cli: image file \"" << file << "\": " << lines.size()
      << (lines.size() == 1 ? " data record is" : " data records are")
      << " not a full line of 64 bytes and will not be written (programming sends full lines only): "
      << session::recordLineName(lines.front(), checked.fileLines) << (lines.size() > 1 ? " and more" : "") << '\n';
}

}  // namespace

ServiceOptions readServiceOptions(const Arguments& a) {
  ServiceOptions o;
  o.image = a.value("--image");
  o.noCheckClass = a.flag("--no-check-class");
  o.noCheckFirmwareClass = a.flag("--no-check-firmware-class");
  o.noCheckPlatform = a.flag("--no-check-platform");
  // Service mode comes from the stored setting together with the window's switches, and it is read
  // before the service options are judged.
  o.startup = engine::readStartupOptions(engine::readServiceModeSetting(), a.windowSwitches());
  const bool serviceOption = !o.image.empty() || o.noCheckClass || o.noCheckFirmwareClass || o.noCheckPlatform;
  // Giving --image or any --no-check-* switch is refused unless service mode is enabled.
  if (serviceOption && !o.startup.serviceMode) {
    throw UsageError{"--image and --no-check-* are service-mode options; service mode is not enabled for this user"};
  }
  return o;
}

RecordOptions readRecordOptions(const Arguments& a) {
  RecordOptions o{a.value("--history-db"), a.value("--history-server"), a.value("--operator"), a.flag("--no-history")};
  // --history-db and --operator have no use with --no-history, so they are refused;
  // --history-server is not checked here.
  if (o.noHistory && (!o.historyDb.empty() || !o.operatorName.empty())) {
    throw UsageError{"--no-history records nothing: leave out --history-db and --operator"};
  }
  return o;
}

WritingOptions readWritingOptions(const Arguments& a) {
  refuseUnbuiltServer(a);
  refuseTimeout(a);
  refuseListingSwitches(a);
  WritingOptions o;
  o.record = readRecordOptions(a);
  o.service = readServiceOptions(a);
  return o;
}

engine::RunOptions runOptionsFor(const ServiceOptions& service, bool readInfo) {
  engine::RunOptions options = service.startup.runOptions;
  // The --no-check-* switches only turn checks off, so a check the startup options already turned
  // off stays off.
  if (service.noCheckClass) options.checkClass = false;
  if (service.noCheckFirmwareClass) options.checkFirmwareClass = false;
  if (service.noCheckPlatform) options.checkPlatform = false;
  options.readInfoOnly = readInfo;
  return options;
}

bool confirmed(const session::Question& question, CliIo& io) {
  io.err << "Confirm\n" << question.line1 << "\n" << question.line2 << " [Yes/No] " << std::flush;
  std::string answer;
  // When the wait ends without an answer, a newline closes the prompt line and the answer counts
  // as No.
  if (io.answerOrInterrupt && !io.answerOrInterrupt()) {
    io.err << '\n';
    return false;
  }
  std::getline(io.in, answer);
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The answer is lowercased first, so "YES" and "Y" confirm; an empty line or the end of input
  // refuses.
  return answer == "yes" || answer == "y";
}

std::optional<images::ImageSource> imagesFor(const std::string& image, CliIo& io) {
  // An empty value gives the default source, which is still a present optional; only a file that
  // fails to load returns nullopt, after saying nothing was sent.
  if (image.empty()) return images::ImageSource();
  const images::CheckedImageFile checked = images::loadCheckedImageFile(image);
  const std::string problem = session::imageFileProblem(checked);
  if (!problem.empty()) {
    io.err << "zorvik-updater-cli: cannot load image file \"" << image << "\": " << problem << "; nothing was sent\n";
    return std::nullopt;
  }
  sayPassedOver(image, checked, io.err);
  return images::ImageSource(checked.file);
}

bool wantsColour(const CliIo& io) {
  const char* noColour = std::getenv("NO_COLOR");
  // A non-empty NO_COLOR turns colour off; an empty one is treated as if it were unset.
  if (!io.errIsTerminal || !io.outShowsColour || (noColour != nullptr && *noColour != '\0')) return false;
#ifdef _WIN32
  // A Windows console tells by its mode what it shows (outShowsColour);
  // TERM is a Unix variable that Windows sets nowhere.
  return true;
#else
  const char* term = std::getenv("TERM");
  // An unset TERM, or the value "dumb", means no colour.
  return term != nullptr && std::string(term) != "dumb";
#endif
}

// A history the user named is the record they asked for, so one that cannot
// be used refuses the command; only the default place may fail with a
// warning and the update going on.
RecorderFactory recordersFor(const RecordOptions& record, const CliIo& io, const std::string& frontEnd) {
  // Returns an empty factory, so nothing is recorded, when the I/O says not to keep history or
  // --no-history was given.
  if (!io.keepHistory || record.noHistory) return {};
  OpenedHistory opened = openRecorders(record.historyDb, frontEnd, record.operatorName, io.historyExitWait, io.err);
  if (!opened.problem.empty()) {
    throw UsageError{"the history named by --history-db cannot be used: " + opened.problem +
                     " (name another file, or give --no-history to go on without a record)"};
  }
  return std::move(opened.recorders);
}

std::shared_ptr<CentralForwarding> forwardingFor(const RecordOptions& record, const CliIo& io) {
  // The same conditions as recordersFor: without a history being kept there is nothing to forward,
  // so nullptr is returned.
  if (!io.keepHistory || record.noHistory) return nullptr;
  return startForwarding(record.historyServer, record.historyDb);
}

}  // namespace zorvik::cli
