// One row of the firmware overview as text, from an image's header: the
// window's overview, the Windows overview and the command line's image table
// all show these cells.
#pragma once

#include <string>

#include "images/image_header.h"

namespace zorvik::engine {

// The six columns: class name, version, platform, print, date, bootloader.
struct ImageRow {
  std::string firmware, version, platform, print, date, bootloader;
};
ImageRow imageRow(const images::ImageHeader& header);

}  // namespace zorvik::engine
