// The rows of the firmware overview, the same in every window and on the
// command line: the image file's header first when there is one, then the
// built-in images newest first (the catalogue holds them oldest first).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/event_texts.h"
#include "engine/image_row.h"
#include "images/image_header.h"

namespace zorvik::ui_model {

std::vector<engine::ImageRow> overviewRows(const std::optional<images::ImageHeader>& fileHeader = std::nullopt);

// A row's cells in the order of the columns.
std::array<std::string, 6> cells(const engine::ImageRow& row);

}  // namespace zorvik::ui_model
