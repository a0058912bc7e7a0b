/*
 * Builds an overview row's six text cells from an image header; the class name also depends on the
 * print, and the date passes through unchanged.
 */
#include "engine/image_row.h"

#include "images/identity_tables.h"
#include "images/version_text.h"

namespace zorvik::engine {

ImageRow imageRow(const images::ImageHeader& h) {
  return {images::className(h.deviceClass, h.print),
          images::versionText(h.versionHigh, h.versionLow),
          images::platformName(h.platform),
          images::printName(h.print),
          h.date,
          images::plainVersionText(h.bootloader, h.bootloaderVersion)};
}

}  // namespace zorvik::engine
