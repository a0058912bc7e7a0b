/*
 * Words where an ended update leaves the logger and, for the no-image and other-logger outcomes, a
 * cause and a fix built from the run summary.
 */
#include "engine/logger_state_texts.h"

#include "engine/update_error.h"
#include "images/identity_tables.h"

namespace zorvik::engine {
namespace {

std::string codeAndName(const char* what, std::uint16_t code, const std::string& name) {
  return std::string(what) + " " + std::to_string(code) + " [" + name + "]";
}

Explanation noImageFits(const RunSummary& s) {
  // Images are chosen only once the bootloader has told what it is.
  if (!leftInBootloader(s.loggerState)) return {};
  std::string hardware;
  // An update class of 0xFFFF was never read, so the class is left out; platform and print are
  // always named, as in "(platform 3 [name], print 1 [name])".
  if (s.updateClass != 0xFFFF)
    hardware = codeAndName("class", s.updateClass, images::className(s.updateClass, s.print)) + ", ";
  hardware += codeAndName("platform", s.platform, images::platformName(s.platform)) + ", " +
              codeAndName("print", s.print, images::printName(s.print));
  return {"none of the images fits this logger's hardware (" + hardware + ")",
          "it needs an image made for this platform and print; ask for one and send it in service mode"};
}

}  // namespace

bool leftInBootloader(LoggerState state) { return state == LoggerState::InBootloader || state == LoggerState::Erased; }

std::string loggerStateText(LoggerState state) {
  switch (state) {
    // These wordings, and those in outcomeExplanation, must stay identical to their templates in
    // the run text list, or a window that translates cannot match them.
    case LoggerState::Erased:
      return "The logger is left in its bootloader without working firmware: update it again (it is found in its "
             "bootloader and finished)";
    case LoggerState::InBootloader:
      return "The logger is left in its bootloader; it does not measure until an update finishes it";
    // InApplication, Restarted and any other state give no line.
    default:
      return {};
  }
}

Explanation outcomeExplanation(std::int32_t outcome, const RunSummary& summary, const std::string& port) {
  // Only these two outcomes are explained here; the port appears only in the other-logger cause.
  if (outcome == errorValue(ErrorCode::NoImage)) return noImageFits(summary);
  if (outcome == errorValue(ErrorCode::OtherLogger)) {
    return {"another logger answers on " + port,
            "connect the logger this update began with and update it again; update the other one on its own"};
  }
  return {};
}

}  // namespace zorvik::engine
