/*
 * Lists the overview rows and splits a row into its column cells; the optional file header leads,
 * then the built-in headers are walked from number kBuiltInImageCount down to 1.
 */
#include "ui_model/overview_rows.h"

#include "images/catalogue.h"
#include "engine/image_row.h"

namespace zorvik::ui_model {

std::vector<engine::ImageRow> overviewRows(const std::optional<images::ImageHeader>& fileHeader) {
  std::vector<engine::ImageRow> rows;
  if (fileHeader) rows.push_back(engine::imageRow(*fileHeader));
  for (int i = images::kBuiltInImageCount; i >= 1; --i) rows.push_back(engine::imageRow(images::builtInHeader(i)));
  return rows;
}

std::array<std::string, 6> cells(const engine::ImageRow& row) {
  return {row.firmware, row.version, row.platform, row.print, row.date, row.bootloader};
}

}  // namespace zorvik::ui_model
