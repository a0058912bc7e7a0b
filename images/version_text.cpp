/*
 * Formats firmware versions as text, from two parts or from one 16-bit word whose high byte is the
 * major part and low byte the minor part. versionText pads the minor part to two digits, so 1 and
 * 5 give "1.05", while plainVersionText gives "1.5".
 */
#include "images/version_text.h"

#include <cstdio>

namespace zorvik::images {

std::string versionText(std::uint16_t major, std::uint16_t minor) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%.2d", int{major}, int{minor});
  return text;
}

std::string versionWordText(std::uint16_t word) {
  return versionText(static_cast<std::uint16_t>(word >> 8), static_cast<std::uint16_t>(word & 0xFF));
}

std::string plainVersionText(std::uint16_t major, std::uint16_t minor) {
  return std::to_string(major) + "." + std::to_string(minor);
}

std::string plainVersionWordText(std::uint16_t word) {
  return plainVersionText(static_cast<std::uint16_t>(word >> 8), static_cast<std::uint16_t>(word & 0xFF));
}

}  // namespace zorvik::images
