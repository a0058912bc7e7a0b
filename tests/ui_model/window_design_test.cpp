// The description every window builds from: the mode's button layout and the
// overview's rows.
#include <gtest/gtest.h>

#include "ui_model/overview_rows.h"
#include "ui_model/window_design.h"
#include "engine/image_row.h"

namespace zorvik::ui_model {
namespace {

namespace design = main_window;

TEST(ButtonRowTest, EachModeLaysOutUpdateAndFileBesideClose) {
  struct Case {
    bool fileMode;
    Rect update;
    Rect file;
  };
  const Case cases[] = {
      // "Update" alone spans 40 to 151, as wide as "Close"; "File" keeps its
      // designed place (it is hidden).
      {false, {40, 86, 111, 32}, {101, 86, 52, 32}},
      // "Update" and "File" each half of "Close", 8 pixels apart.
      {true, {40, 86, 55, 32}, {103, 86, 55, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileMode ? "file mode" : "without file mode");
    const design::ButtonRow row = design::buttonRow(c.fileMode);
    EXPECT_EQ(row.update, c.update);
    EXPECT_EQ(row.file, c.file);
    // Neither reaches into "Close", nor do they overlap each other when shown.
    EXPECT_LT(row.update.x + row.update.width, design::kCloseButton.x);
    if (c.fileMode) {
      EXPECT_LT(row.update.x + row.update.width, row.file.x);
      EXPECT_LT(row.file.x + row.file.width, design::kCloseButton.x);
    }
  }
}

TEST(OverviewRowsTest, FileFirstThenBuiltInImagesNewestFirst) {
  images::ImageHeader file;
  file.deviceClass = 26113;
  file.versionHigh = 7;
  file.versionLow = 1;
  file.print = 0x0A;
  file.date = "01.12.2026 10:00:00";
  struct Case {
    const char* name;
    std::optional<images::ImageHeader> fileHeader;
    std::size_t rows;
    std::size_t firstBuiltIn;  // index of the newest built-in image's row
  };
  const Case cases[] = {{"built-in only", std::nullopt, 12, 0}, {"with a file", file, 13, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<engine::ImageRow> rows = overviewRows(c.fileHeader);
    ASSERT_EQ(rows.size(), c.rows);
    if (c.fileHeader) {
      EXPECT_EQ(rows.front().date, "01.12.2026 10:00:00");
    }
    const engine::ImageRow& newest = rows[c.firstBuiltIn];
    EXPECT_EQ(newest.version, "6.26");
    EXPECT_EQ(newest.date, "24.04.2025 16:11:52");
    EXPECT_EQ(rows[c.firstBuiltIn + 1].version, "6.20");
    EXPECT_EQ(rows.back().version, "3.20");
    EXPECT_EQ(rows.back().print, "A0");
  }
}

TEST(OverviewRowsTest, CellsFollowTheColumns) {
  const engine::ImageRow row{"ZorvikB", "6.26", "F5335 B", "A9g", "24.04.2025 16:11:52", "3.0"};
  const std::array<std::string, 6> expected{"ZorvikB", "6.26", "F5335 B", "A9g", "24.04.2025 16:11:52", "3.0"};
  EXPECT_EQ(cells(row), expected);
  EXPECT_STREQ(overview::kColumns[1], "Version");
  EXPECT_STREQ(overview::kColumns[5], "BL");
}

}  // namespace
}  // namespace zorvik::ui_model
