// How the image events read: events 0, 26 and 27 are worded from the image
// they carry, never from an image looked up elsewhere, so two runs at once
// can never borrow each other's names.
#include "engine/event_texts.h"
#include "engine/image_row.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/events.h"
#include "images/catalogue.h"
#include "images/version_text.h"

namespace zorvik::engine {
namespace {

images::ImageHeader header(std::uint16_t deviceClass, std::uint16_t high, std::uint16_t low, std::uint16_t print,
                           std::uint16_t bootloader, std::uint16_t bootloaderVersion) {
  images::ImageHeader h;
  h.deviceClass = deviceClass;
  h.versionHigh = high;
  h.versionLow = low;
  h.platform = 24;
  h.print = print;
  h.bootloader = bootloader;
  h.bootloaderVersion = bootloaderVersion;
  return h;
}

TEST(ImageEventTexts, AreWordedFromTheImageTheEventCarries) {
  const struct {
    const char* name;
    RunEvent event;
    const char* text;
    bool status;
    bool message;
  } cases[] = {
      {"success, image 12",
       {kEvSuccess, 0, images::builtInHeader(12)},
       "Update ZorvikB V6.26 succesfully completed.",
       true,
       true},
      {"success, class named by print",
       {kEvSuccess, 0, header(26135, 7, 3, 39, 3, 0)},
       "Update ZorvikWD V7.03 succesfully completed.",
       true,
       true},
      {"success without an image", {kEvSuccess, 0, std::nullopt}, "Update ? V0.00 succesfully completed.", true, true},
      {"programming, image 8",
       {kEvProgramming, 0, images::builtInHeader(8)},
       "Update ZorvikB V5.136, A9d, BL3.0",
       true,
       false},
      {"programming, a file's own header",
       {kEvProgramming, 0, header(26135, 1, 2, 48, 2, 1)},
       "Update ZorvikWD V1.02, A10g BLE UART, BL2.1",
       true,
       false},
      {"candidate, image 1",
       {kEvCandidate, 1, images::builtInHeader(1)},
       "Check ZorvikB V3.20, A0, BL2.0",
       false,
       false},
      // The value is the candidate's index in its run's source; the text
      // follows the image carried, whatever built-in image has that index.
      {"candidate 12 carrying another header",
       {kEvCandidate, 12, images::builtInHeader(5)},
       "Check ZorvikB V5.42, A6/A7/A8, BL2.1",
       false,
       false},
      {"candidate 0 of a file",
       {kEvCandidate, 0, header(26113, 9, 99, 53, 3, 0)},
       "Check ZorvikB V9.99, A9g, BL3.0",
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EventPresentation p = presentEvent(c.event, "ttyUSB0");
    EXPECT_EQ(p.text, c.text);
    EXPECT_TRUE(p.report);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.message, c.message);
  }
}

TEST(ImageEventTexts, SuccessEndsTheRunAtAFullProgressBar) {
  const EventPresentation p = presentEvent({kEvSuccess, 0, images::builtInHeader(3)}, "ttyUSB0");
  EXPECT_TRUE(p.endRun);
  EXPECT_EQ(p.progress, 100);
  EXPECT_EQ(p.repeat, RepeatKind::None);
}

// A version word reads two ways. The report's "Version" line and every
// bootloader version write the minor as it is (6.5, BL3.0); a firmware
// version, the logger's application as the command line and the question name
// it and every image's, writes it with two digits at least (6.05), so that it
// reads as the image it is compared with.
TEST(VersionTexts, TheReportLineAndBootloadersUnpaddedFirmwareVersionsPadded) {
  const struct {
    std::int32_t value;    // event 21's value: the identity answer's word, perhaps with more bits above
    const char* report;    // the report line of event 21
    const char* plain;     // a bootloader's version
    const char* firmware;  // an application's version
  } cases[] = {
      {0x061A, "Version 6.26", "6.26", "6.26"},   {0x0605, "Version 6.5", "6.5", "6.05"},
      {0x0300, "Version 3.0", "3.0", "3.00"},     {0x05B4, "Version 5.180", "5.180", "5.180"},
      {0x7F010605, "Version 6.5", "6.5", "6.05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const auto word = static_cast<std::uint16_t>(c.value & 0xFFFF);
    EXPECT_EQ(presentEvent({kEvVersion, c.value, std::nullopt}, "ttyUSB0").text, c.report);
    EXPECT_EQ(images::plainVersionWordText(word), c.plain);
    EXPECT_EQ(images::versionWordText(word), c.firmware);
    // An image's bootloader, as the overview and the programming line give it.
    const images::ImageHeader h = header(26113, word >> 8, word & 0xFF, 53, word >> 8, word & 0xFF);
    EXPECT_EQ(imageRow(h).bootloader, c.plain);
    EXPECT_EQ(imageRow(h).version, c.firmware);
    EXPECT_EQ(presentEvent({kEvProgramming, 0, h}, "ttyUSB0").text,
              std::string("Update ZorvikB V") + c.firmware + ", A9g, BL" + c.plain);
  }
}

}  // namespace
}  // namespace zorvik::engine
