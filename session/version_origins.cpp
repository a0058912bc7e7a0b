/*
 * Builds the two version texts from the newest built-in image for the logger class: firmwareMark
 * shows its date year first, and versionOrigins pairs that mark with the program's release and the
 * image's class, version and date.
 */
#include "session/version_origins.h"

#include <optional>

#include "engine/event_texts.h"
#include "images/catalogue.h"
#include "images/identity_tables.h"

namespace zorvik::session {
namespace {

images::ImageHeader newestBuiltIn() {
  // With no such image, a default header stands in, and its date passes through yearFirst
  // unchanged.
  return images::newestImageFor(images::kClassZorvik, images::ImageSource()).value_or(images::ImageHeader{});
}

// "24.04.2025 16:11:52" -> "2025-04-24"; the text as it is when it has
// another form (nothing reads the date but people).
std::string yearFirst(const std::string& date) {
  // The length and dot checks keep the substr positions below within the text.
  if (date.size() < 10 || date[2] != '.' || date[5] != '.') return date;
  return date.substr(6, 4) + "-" + date.substr(3, 2) + "-" + date.substr(0, 2);
}

}  // namespace

std::string firmwareMark() { return "Info v" + yearFirst(newestBuiltIn().date); }

std::string versionOrigins(const std::string& programVersion) {
  const images::ImageHeader newest = newestBuiltIn();
  return "Version " + programVersion + " is this program's release, the version its packages carry.\n\"" +
         firmwareMark() + "\" is the date of the firmware it brings: its newest built-in image, " +
         engine::classAndVersion(newest) + " of " + newest.date + ".";
}

}  // namespace zorvik::session
