// Why an image file is refused: the command line and the windows give one
// reason, so it is decided here, from the file as loaded and checked, with
// the place of the fault named as an editor counts lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "images/image_file.h"
#include "images/catalogue.h"
#include "session/image_file_failure.h"

namespace zorvik::testing {
namespace {

namespace fs = std::filesystem;

// Image 12's logger; eight header lines, so record line 0 is line 9 of the file.
constexpr const char* kHeader =
    "bootloader=3\nbootloader version=0\nclass=26113\nversionH=6\nversionL=26\nplatform=24\nprint=53\n"
    "date=01.01.2026 00:00:00\n";

// Image 12's records with `extra` before record line `at`, the last `dropped` left out.
std::string records(int at = -1, const std::string& extra = {}, int dropped = 0) {
  const images::ImageSource builtIn;
  std::string text;
  for (int i = 0; i <= builtIn.lastLine(12) - dropped; ++i) {
    if (i == at) text += extra;
    text += std::string(builtIn.line(12, i)) + "\n";
  }
  return text;
}

TEST(ImageFileFailure, EveryFrontEndGivesTheSameReasonWithItsPlace) {
  const int lastRecord = images::ImageSource().lastLine(12);
  const std::string header = kHeader;
  const struct {
    const char* name;
    std::string content;  // none: the file is not there
    std::string reason;   // how the reason begins; empty: the file can be sent
  } cases[] = {
      {"a sound image", header + records(), ""},
      {"no file", "", "the file cannot be opened or read"},
      {"a blank header line", "bootloader=3\n\n" + header.substr(13) + records(),
       "its header is not a firmware image header: line 2 (\"\"): "},
      {"a damaged record", header + records(5, ":zz\n"),
       "record line 5 (counted from 0, header left out; line 14 of the file) is not a valid Intel HEX record: "},
      {"no end record", header + records(-1, {}, 1),
       "its last line is not the end record :00000001FF: record line " + std::to_string(lastRecord - 1) +
           " (counted from 0, header left out; line " + std::to_string(lastRecord + 8) + " of the file): "},
      {"the header alone", header, "its last line is not the end record :00000001FF (it holds no record line)"},
      {"only 16-byte records", header + ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n",
       "it holds no data line to program (only address or short records), so an update would erase the logger's "
       "firmware and write nothing"},
  };
  const fs::path file = fs::temp_directory_path() / ("zorvik-refused-image-" + std::to_string(::getpid()) + ".txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    if (!c.content.empty()) std::ofstream(file, std::ios::binary) << c.content;
    const images::CheckedImageFile checked = images::loadCheckedImageFile(file.string());
    const std::string reason = session::imageFileProblem(checked);
    EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason);
    if (c.reason.empty()) {
      EXPECT_EQ(reason, "");
      EXPECT_TRUE(checked.file);
      continue;
    }
    EXPECT_FALSE(checked.file) << "a refused file is never handed to a run";
    EXPECT_EQ(session::imageFileFailure("shown.txt", checked),
              "Aborted because image file \"shown.txt\" cannot be used: " + reason + "!");
  }
  fs::remove(file);
}

}  // namespace
}  // namespace zorvik::testing
