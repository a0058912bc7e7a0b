/*
 * Builds the one line that says what an update on a port would overwrite, from the identity the
 * logger gave. describeTarget tries the cases in order: a blank port, no answer, any other error,
 * a logger in its bootloader, and only then a known logger with its class, serial number and
 * version, followed by the newest image for its class when one exists.
 */
#include "session/target_description.h"

#include <optional>

#include "engine/event_texts.h"
#include "engine/update_error.h"
#include "images/catalogue.h"
#include "images/identity_tables.h"
#include "images/version_text.h"

namespace zorvik::session {
namespace {

std::string noAnswer(const std::string& port, const engine::LoggerIdentity& id, const engine::Explanation& why) {
  // The cause the caller found wins; when it is empty, the plain words for the identity's failure
  // stand in, and when those are empty too the line ends without brackets.
  const engine::Explanation cause = why.empty() ? engine::failureExplanation(id.failure) : why;
  std::string line = port + ": no answer from the logger";
  if (!cause.empty()) line += " (" + cause.reason + ": " + cause.fix + ")";
  return line;
}

// The built-in images for a class differ in version by platform and print,
// which only the bootloader tells: the newest is a bound, not a promise.
std::string target(const images::ImageHeader& newest, const images::ImageSource& images) {
  const std::string version = images::versionText(newest.versionHigh, newest.versionLow);
  // An image file's version is what will be sent, so it is named without the bound.
  if (images.isFile()) return version + " (the image file)";
  return "the newest image its hardware takes, at most " + version;
}

}  // namespace

std::string describeTarget(const std::string& port, const engine::LoggerIdentity& id, const images::ImageSource& images,
                           const engine::Explanation& why) {
  if (portLeftBlank(port)) return "No port chosen: the logger could not be asked who it is";
  // No answer is tested before any other error so that it gets its own wording with a cause.
  if (id.error == engine::errorValue(engine::ErrorCode::NoAnswer)) return noAnswer(port, id, why);
  if (id.error != 0)
    return port + ": the logger could not be asked who it is (" + engine::errorText(id.error, port) + ")";
  if (id.inBootloader) {
    return port +
           ": the logger is in its bootloader (an earlier update stopped half-way); its serial number and "
           "version are known again after the update";
  }
  std::string line = port + ": " + images::className(id.deviceClass, 0xFFFF) + ", serial number " +
                     std::to_string(id.serialNumber) + ", version " + images::versionWordText(id.version);
  const std::optional<images::ImageHeader> newest = images::newestImageFor(id.deviceClass, images);
  if (!newest) return line + " (no image here is for its class)";
  return line + " -> " + target(*newest, images);
}

bool portLeftBlank(const std::string& port) { return port.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

}  // namespace zorvik::session
