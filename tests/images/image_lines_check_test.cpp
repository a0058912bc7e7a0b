// checkImageLines: the test a run's image passes before anything is sent.
// Expected indexes are counted by hand from the lists below.
#include <gtest/gtest.h>

#include "images/catalogue.h"
#include "images/image_file.h"

namespace zorvik::images {
namespace {

// Collects every line of a built-in image, reading indexes 0 through lastLine inclusive, so
// lastLine is the index of the last line and not a count.
std::vector<std::string> builtIn(int image) {
  const ImageSource images;
  std::vector<std::string> lines;
  for (int i = 0; i <= images.lastLine(image); ++i) lines.emplace_back(images.line(image, i));
  return lines;
}

// Images are numbered from 1 through kBuiltInImageCount inclusive. Each must pass with no faulting
// line (-1) and with no data record passed over.
TEST(CheckImageLines, EveryBuiltInImagePasses) {
  for (int image = 1; image <= kBuiltInImageCount; ++image) {
    SCOPED_TRACE(image);
    const auto check = checkImageLines(builtIn(image));
    EXPECT_EQ(check.result, ImageLinesCheck::Ok);
    EXPECT_EQ(check.line, -1);
    EXPECT_TRUE(check.passedOver.empty()) << "every data record of a built-in image is sent";
  }
}

// Each case gives the lines, the expected result, the 0-based index of the faulting line (-1 when
// none) and a fragment the fault text must contain.
TEST(CheckImageLines, FindsTheFirstLineProgrammingWouldRefuse) {
  // The first line of image 12 serves as a full data record: the "line cut short" case expects its
  // byte count to be 64.
  const std::string data = builtIn(12)[0];
  const std::string end = ":00000001FF";
  std::string nul = data;
  // Index 9 is the first data digit, after ":" at 0, the count at 1-2, the address at 3-6 and the
  // type at 7-8.
  nul[9] = '\0';
  std::string lower = data;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A count of 0x10 makes a sound 16-byte record that is shorter than a full one.
  const std::string short16 = ":10000000000102030405060708090A0B0C0D0E0F78";
  std::string badSum = data;
  // Changing the final digit always makes it differ from the intact checksum.
  badSum.back() = badSum.back() == '0' ? '1' : '0';
  const struct {
    const char* name;
    std::vector<std::string> lines;
    ImageLinesCheck::Result result;
    // 0-based index of the line the check stops at; -1 when it names no line.
    int line;
    std::string fault;              // what is said of that line; empty: nothing
    std::vector<int> passedOver{};  // sound data records programming passes over
  } cases[] = {
      {"empty", {}, ImageLinesCheck::NoEndLine, -1, ""},
      {"end line alone", {end}, ImageLinesCheck::NoEndLine, 0, "it is a record of type 1, not the end record"},
      {"no end line", {data, data}, ImageLinesCheck::NoEndLine, 1, "it is a data record: the file ends too early"},
      {"end line in lower case",
       {data, ":00000001ff"},
       ImageLinesCheck::NoEndLine,
       1,
       "its hexadecimal digits are lower case (only 0-9 and A-F are read)"},
      {"end line with a blank",
       {data, end + " "},
       ImageLinesCheck::NoEndLine,
       1,
       "it holds a character that is no hexadecimal digit"},
      {"a blank line after the end line", {data, end, ""}, ImageLinesCheck::NoEndLine, 2, "it is blank"},
      {"a line of 10,000 characters",
       {data, std::string(10'000, 'A'), end},
       ImageLinesCheck::BadRecord,
       1,
       "it does not begin with \":\""},
      {"a NUL byte", {data, data, nul, end}, ImageLinesCheck::BadRecord, 2, "no hexadecimal digit"},
      {"a blank line", {data, "", end}, ImageLinesCheck::BadRecord, 1, "it is blank"},
      {"lower-case digits", {lower, end}, ImageLinesCheck::BadRecord, 0, "lower case"},
      {"a wrong checksum", {data, badSum, end}, ImageLinesCheck::BadRecord, 1, "its checksum is wrong"},
      {"a line cut short",
       {data, data.substr(0, 100), end},
       ImageLinesCheck::BadRecord,
       1,
       "its length does not fit its byte count of 64"},
      {"extended address record", {":020000040800F2", data, end}, ImageLinesCheck::Ok, -1, ""},
      // Sound, but not a full line: its bytes are not written, which the
      // person sending the file must hear.
      {"a 16-byte record amid full lines", {data, short16, data, end}, ImageLinesCheck::Ok, -1, "", {1}},
      // Programming sends full 64-byte data records only: without one the
      // logger would be erased and left with nothing.
      {"only an extended address record", {":020000040800F2", end}, ImageLinesCheck::NoDataLines, -1, ""},
      {"only 16-byte records",
       {short16, ":10001000101112131415161718191A1B1C1D1E1F68", end},
       ImageLinesCheck::NoDataLines,
       -1,
       ""},
  };
  // The check runs with no state carried between cases, so each case stands alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto check = checkImageLines(c.lines);
    EXPECT_EQ(check.result, c.result);
    EXPECT_EQ(check.line, c.line);
    // Only a fragment is matched, so the wording around it may change without breaking the test.
    if (c.fault.empty()) {
      EXPECT_EQ(check.fault, "");
    } else {
      EXPECT_NE(check.fault.find(c.fault), std::string::npos) << check.fault;
    }
    // Compared in full: an Ok result must list exactly the indexes of the short records, here
    // index 1 in the "amid full lines" case.
    EXPECT_EQ(check.passedOver, c.passedOver);
  }
}

// Where a header cannot be read, and why, as a person must fix it in an editor.
TEST(HeaderFault, NamesTheLineAndWhatIsWrongWithIt) {
  // Eight key=value lines in the order the header check expects: bootloader, bootloader version,
  // class, versionH, versionL, platform, print, date.
  const std::string good =
      "bootloader=3\nbootloader version=0\nclass=26113\nversionH=6\nversionL=26\nplatform=24\nprint=53\ndate=x\n";
  const struct {
    const char* name;
    std::string text;
    // 1-based, with 0 meaning no fault. For example, a bad class line is the third line, so 3.
    int line;
    // The offending line as shown to the person, without its line ending. It is empty when the
    // line is blank or lies past the end of the text.
    std::string shown;
    std::string fault;
  } cases[] = {
      {"a sound header", good, 0, "", ""},
      {"a sound header with CR LF",
       "bootloader=3\r\nbootloader version=0\r\nclass=1\r\nversionH=6\r\nversionL=26\r\n"
       "platform=24\r\nprint=53\r\n",
       0, "", ""},
      {"a blank after a value", "bootloader=3\nbootloader version=0\nclass=26113 \n", 3, "class=26113 ",
       "its value \"26113 \" has a blank before or after it"},
      {"a blank before the equals sign", "bootloader=3\nbootloader version=0\nclass =26113\n", 3, "class =26113",
       "its key \"class \" has a blank before or after it"},
      {"a blank line between header lines", "bootloader=3\n\nbootloader version=0\n", 2, "",
       "it is blank: the eight header lines follow one another"},
      {"lines ending in CR alone", "bootloader=3\rbootloader version=0\rclass=26113\r", 1, "bootloader=3",
       "carriage return alone"},
      {"another key", "bootloader=3\nbootloader version=0\nkind=26113\n", 3, "kind=26113",
       "its key is \"kind\" where \"class\" belongs"},
      {"no equals sign", "bootloader=3\nbootloader version=0\nclass=1\nversionH 6\n", 4, "versionH 6", "no \"=\""},
      {"not a number", "bootloader=3\nbootloader version=0\nclass=1\nversionH=six\n", 4, "versionH=six",
       "its value \"six\" is not a whole number"},
      {"a header cut short", "bootloader=3\nbootloader version=0\n", 3, "", "the file ends here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HeaderFault fault = headerFault(c.text);
    EXPECT_EQ(fault.line, c.line);
    EXPECT_EQ(fault.text, c.shown);
    if (c.fault.empty()) {
      EXPECT_EQ(fault.fault, "");
    } else {
      EXPECT_NE(fault.fault.find(c.fault), std::string::npos) << fault.fault;
    }
    ImageHeader header;
    std::vector<std::string> lines;
    // headerFault and parseImageText must agree: loading reports BadHeader exactly when a fault
    // line is named.
    EXPECT_EQ(parseImageText(c.text, header, lines) == ImageLoadResult::BadHeader, c.line != 0)
        << "a fault is found exactly where loading fails";
  }
}

}  // namespace
}  // namespace zorvik::images
