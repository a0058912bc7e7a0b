// The simulated logger's protocol, byte for byte, checked against the
// documented frames and records and against independent CRC and HEX code.
#include <gtest/gtest.h>

#include "images/catalogue.h"
#include "tests/sim/sim_test_helpers.h"

namespace zorvik::sim::testing {
namespace {

using namespace std::chrono_literals;

// Builds a config that boots straight into the bootloader; the defaults (id 0xC802, platform 24)
// are the ones most record tests expect, and callers override id or platform to reach the other
// address and generation rules.
LoggerConfig bootloaderConfig(std::uint16_t id = 0xC802, std::uint16_t platform = 24) {
  LoggerConfig config;
  config.startInBootloader = true;
  config.bootloaderId = id;
  config.platform = platform;
  return config;
}

// Pins both reference implementations to fixed check values over the digits 1 to 9, so the later
// tests that judge the model's CRCs rest on code checked here rather than on the model itself.
TEST(ReferenceChecks, PublishedCheckValues) {
  EXPECT_EQ(referenceCrc8("123456789", 9), 0xA1);
  const std::string digits = "123456789";
  EXPECT_EQ(referenceCrc16(std::vector<std::uint8_t>(digits.begin(), digits.end()), 9), 0x4B37);
}

// An identity answer is eight bytes: bit 0x20 of the first byte stays clear for a normal answer,
// bytes 2 to 5 carry class then version high byte first, and byte 7 is the CRC8 over bytes 0 to 6.
TEST(ApplicationFrames, IdentityAnswerCarriesClassAndVersionWithCrc8) {
  LoggerConfig config;
  config.appClass = 0x6601;
  config.appVersion = 0x061A;
  ModelDriver sim(config);
  const std::string answer = sim.ask(kIdentityQuery);
  ASSERT_EQ(answer.size(), 8u);
  EXPECT_EQ(static_cast<std::uint8_t>(answer[0]) & 0x20, 0);
  EXPECT_EQ(answer.substr(2, 4), bytes({0x66, 0x01, 0x06, 0x1A}));
  EXPECT_EQ(static_cast<std::uint8_t>(answer[7]), referenceCrc8(answer, 7));
}

// With serial 0x12345678 the answer's bytes 1 to 4 read 78 56 34 12, so the lowest byte travels
// first, unlike class and version in the identity answer.
TEST(ApplicationFrames, SerialNumberLeastSignificantByteFirst) {
  LoggerConfig config;
  config.serialNumber = 0x12345678;
  ModelDriver sim(config);
  const std::string answer = sim.ask(kSerialQuery);
  ASSERT_EQ(answer.size(), 8u);
  EXPECT_EQ(answer.substr(1, 4), bytes({0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(static_cast<std::uint8_t>(answer[7]), referenceCrc8(answer, 7));
}

// Each case differs in whether the model logs the frame: the null frame is understood and logged
// but never answered, while a bad CRC or a short frame is not logged at all.
TEST(ApplicationFrames, SilentFramesAndRefusals) {
  struct Case {
    const char* name;
    std::string frame;
    Request logged;  // Request::Any: not logged at all
  };
  // The wrong-CRC case keeps a plausible command byte, so only its checksum can be why it goes
  // unlogged.
  const Case cases[] = {
      {"null frame", kNullFrame, Request::NullFrame},
      {"identity query with a wrong CRC", bytes({0x81, 0, 0, 0, 0, 0, 0, 0xAB}), Request::Any},
      {"seven bytes only", kIdentityQuery.substr(0, 7), Request::Any},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDriver sim(LoggerConfig{});
    EXPECT_EQ(sim.ask(c.frame), "");
    if (c.logged == Request::Any) {
      EXPECT_TRUE(sim.model.requests().empty());
    } else {
      // Exactly one logged request is expected, so a frame logged twice or logged alongside a
      // second request also fails.
      EXPECT_EQ(sim.model.requests(), std::vector<Request>{c.logged});
    }
    // Whatever came before, the next identity query after a pause is answered.
    EXPECT_EQ(sim.ask(kIdentityQuery).size(), 8u);
  }
}

// The CRC8 is computed into byte 7 before sending, so the frame is valid in every way except its
// command.
TEST(ApplicationFrames, UnknownCommandIsAnsweredAsAnException) {
  ModelDriver sim(LoggerConfig{});
  std::string frame = bytes({0x87, 0x01, 0, 0, 0, 0, 0, 0});
  frame[7] = static_cast<char>(referenceCrc8(frame, 7));
  const std::string answer = sim.ask(frame);
  ASSERT_EQ(answer.size(), 8u);
  // Bit 0x20 of the first byte marks the exception answer, the reverse of the check in the
  // identity test, and the answer still carries a correct CRC8.
  EXPECT_NE(static_cast<std::uint8_t>(answer[0]) & 0x20, 0);
  EXPECT_EQ(static_cast<std::uint8_t>(answer[7]), referenceCrc8(answer, 7));
  EXPECT_EQ(sim.model.requests(), std::vector<Request>{Request::OtherFrame});
}

// An application takes the entry frame of its version only: the old frame
// (command 5) below 6.0, the new one (command 2) from 6.0 on. The frame it
// takes switches it silently after the reboot time; the other one it does
// not know, so it neither answers nor moves.
TEST(BootloaderEntry, OnlyTheFrameOfTheApplicationsVersionSwitches) {
  // The frame is held by reference to one of the two named constants, so each case points at them
  // rather than copying.
  struct Case {
    const char* name;
    std::uint16_t appVersion;
    const std::string& frame;
    bool swapped;  // LoggerConfig::entryFramesSwapped
    bool switches;
  };
  // The versions sit on both sides of the 6.0 boundary: 0x05FF (5.255) is the last old-frame
  // version and 0x0600 the first new-frame one, with 1.0 and 0xFFFF as the outer ends; the swapped
  // cases invert which frame each side takes.
  const Case cases[] = {
      {"1.0, old frame", 0x0100, kEntryFrameOld, false, true},
      {"1.0, new frame", 0x0100, kEntryFrameNew, false, false},
      {"5.255, old frame", 0x05FF, kEntryFrameOld, false, true},
      {"5.255, new frame", 0x05FF, kEntryFrameNew, false, false},
      {"6.0, new frame", 0x0600, kEntryFrameNew, false, true},
      {"6.0, old frame", 0x0600, kEntryFrameOld, false, false},
      {"6.26, new frame", 0x061A, kEntryFrameNew, false, true},
      {"6.26, old frame", 0x061A, kEntryFrameOld, false, false},
      {"255.255, new frame", 0xFFFF, kEntryFrameNew, false, true},
      {"swapped 5.255, new frame", 0x05FF, kEntryFrameNew, true, true},
      {"swapped 5.255, old frame", 0x05FF, kEntryFrameOld, true, false},
      {"swapped 6.0, old frame", 0x0600, kEntryFrameOld, true, true},
      {"swapped 6.0, new frame", 0x0600, kEntryFrameNew, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoggerConfig config;
    config.appVersion = c.appVersion;
    config.entryFramesSwapped = c.swapped;
    config.rebootTime = 300ms;
    ModelDriver sim(config);
    // Neither a frame that switches nor one that is refused gets an answer, so only the logged
    // request and the mode tell the two outcomes apart.
    EXPECT_EQ(sim.ask(c.frame), "");
    EXPECT_EQ(sim.model.requests(),
              std::vector<Request>{c.switches ? Request::BootloaderEntry : Request::WrongEntryFrame});
    if (c.switches) {
      EXPECT_EQ(sim.mode(), Mode::Rebooting);
      EXPECT_EQ(sim.ask(kIdentityQuery), "") << "silent while rebooting";
      // Waiting here ends the reboot, after which the bootloader identity (0xC802, version 0)
      // replaces the application's.
      sim.wait(200ms);
      EXPECT_EQ(sim.mode(), Mode::Bootloader);
      const std::string answer = sim.ask(kIdentityQuery);
      ASSERT_EQ(answer.size(), 8u);
      EXPECT_EQ(answer.substr(2, 4), bytes({0xC8, 0x02, 0x00, 0x00}));
    } else {
      EXPECT_EQ(sim.mode(), Mode::Application);
      // A full reboot time passes, so a delayed switch would show up here, and the logger must
      // still be in application mode.
      sim.wait(300ms);
      EXPECT_EQ(sim.mode(), Mode::Application);
      const std::string answer = sim.ask(kIdentityQuery);
      ASSERT_EQ(answer.size(), 8u);
      // The expected version is rebuilt high byte first from the case's appVersion, e.g. 0x05FF
      // gives 05 FF.
      EXPECT_EQ(answer.substr(2, 4), bytes({0x66, 0x01, c.appVersion >> 8, c.appVersion & 0xFF}))
          << "still the application";
    }
    EXPECT_EQ(sim.model.restarts(), 0) << "only end records count as restarts";
  }
}

// With honourBootloaderEntry off even the new frame on a default logger changes nothing, and the
// identity still shows the application class 0x6601.
TEST(BootloaderEntry, IgnoredWhenTheLoggerDoesNotHonourIt) {
  LoggerConfig config;
  config.honourBootloaderEntry = false;
  ModelDriver sim(config);
  EXPECT_EQ(sim.ask(kEntryFrameNew), "");
  EXPECT_EQ(sim.mode(), Mode::Application);
  EXPECT_EQ(sim.ask(kIdentityQuery).substr(2, 2), bytes({0x66, 0x01}));
}

// In the bootloader the identity frame carries the bootloader id and version, here C8 01 then 01
// 03, and the null frame stays silent as in the application.
TEST(BootloaderFrames, IdentityReportsBootloaderIdAndVersion) {
  LoggerConfig config = bootloaderConfig(0xC801);
  config.bootloaderVersion = 0x0103;
  ModelDriver sim(config);
  const std::string answer = sim.ask(kIdentityQuery);
  ASSERT_EQ(answer.size(), 8u);
  EXPECT_EQ(answer.substr(2, 4), bytes({0xC8, 0x01, 0x01, 0x03}));
  EXPECT_EQ(static_cast<std::uint8_t>(answer[7]), referenceCrc8(answer, 7));
  EXPECT_EQ(sim.ask(kNullFrame), "");
}

// The reply is a text record of 23 characters: one colon plus 11 bytes as two hex digits each,
// that is count, two address bytes, type, six data bytes and checksum.
TEST(BootloaderRecords, InfoAnswerIsSixBytesHighByteFirst) {
  LoggerConfig config = bootloaderConfig();
  config.platform = 24;
  config.print = 53;
  config.info = 0x0102;
  ModelDriver sim(config);
  // 06 0000 00 0018 0035 0102: byte sum 0x56, checksum 0xAA.
  EXPECT_EQ(sim.ask(kInfoRequest), ":06000000001800350102AA");
  EXPECT_EQ(sim.model.requests(), std::vector<Request>{Request::InfoRequest});
}

// The reply is 139 characters, one colon plus 69 bytes: count 0x40, two address bytes, type, 64
// data bytes and the checksum, so data runs from rec[4] to one before the end.
TEST(BootloaderRecords, UpdateIdBlockWordsLowByteFirstWithModbusCrc) {
  LoggerConfig config = bootloaderConfig(0xC802, 23);
  config.upidClass = 0x6601;
  config.upidInfo = 0x00AB;
  config.upidPlatform = 23;
  config.upidPrint = 49;
  config.upidReserve = 0x1234;
  ModelDriver sim(config);
  const std::string answer = sim.ask(":01006005306A");
  ASSERT_EQ(answer.size(), 139u);
  const auto rec = recordBytes(answer);
  ASSERT_EQ(rec.size(), 69u);
  EXPECT_EQ(byteSum(rec), 0) << "record checksum";
  EXPECT_EQ(rec[0], 0x40);
  const std::vector<std::uint8_t> data(rec.begin() + 4, rec.end() - 1);
  // Each 16-bit field goes low byte first, so class 0x6601 becomes 01 66 and reserve 0x1234
  // becomes 34 12.
  const std::vector<std::uint8_t> words{0x01, 0x66, 0xAB, 0x00, 23, 0, 49, 0, 0x34, 0x12};
  EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 10), words);
  // The Modbus CRC covers only the ten word bytes and is stored low byte then high at data[10] and
  // data[11].
  const std::uint16_t crc = referenceCrc16(data, 10);
  EXPECT_EQ(data[10], crc & 0xFF);
  EXPECT_EQ(data[11], crc >> 8);
  // The 52 bytes after the CRC (64 minus 12) must all be 0xFF.
  for (std::size_t i = 12; i < data.size(); ++i) EXPECT_EQ(data[i], 0xFF) << i;
}

TEST(BootloaderRecords, UpdateIdBlockWithDeliberatelyWrongCrc) {
  LoggerConfig config = bootloaderConfig();
  config.upidCrcValid = false;
  ModelDriver sim(config);
  const auto rec = recordBytes(sim.ask(":01006005306A"));
  ASSERT_EQ(rec.size(), 69u);
  EXPECT_EQ(byteSum(rec), 0) << "the record itself stays intact";
  const std::vector<std::uint8_t> data(rec.begin() + 4, rec.end() - 1);
  // The two CRC bytes are reassembled low byte first and must differ from the correct value, while
  // the record checksum above still holds.
  EXPECT_NE(data[10] | data[11] << 8, referenceCrc16(data, 10));
}

// The update-ID request is answered only at the start of the platform's first
// memory segment, in blocks of 64 bytes for the third bootloader generation.
TEST(BootloaderRecords, UpdateIdAnsweredOnlyAtTheHostsAddress) {
  struct Case {
    std::uint16_t id;
    std::uint16_t platform;
    std::string request;
    bool answered;
  };
  // Every case, answered or not, is logged as an update-ID request, so a refusal here comes from
  // the address and not from parsing; the id picks whether the address counts bytes or 64-byte
  // blocks.
  const Case cases[] = {
      {0xC802, 23, ":01006005306A", true},                                       // 0x1800 / 64
      {0xC802, 24, ":01006005306A", true},                                       // 0x1800 / 64
      {0xC801, 9, ":0110000530BA", true},                                        // 0x1000 in bytes
      {0xC802, 9, ":01004005308A", true},                                        // 0x1000 / 64 = 0x40
      {0xC802, 23, ":0118000530B2", false},                                      // bytes where blocks are due
      {0xC801, 9, ":01004005308A", false},                                       // blocks where bytes are due
      {0xC801, 23, ":01006005306A", false}, {0xC802, 0, ":0100000530CA", true},  // no segment 0: address 0
  };
  // The trace names request and platform because several cases share one of the two.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request + " platform " + std::to_string(c.platform));
    ModelDriver sim(bootloaderConfig(c.id, c.platform));
    const std::string answer = sim.ask(c.request);
    EXPECT_EQ(answer.size(), c.answered ? 139u : 0u);
    EXPECT_EQ(sim.model.requests(), std::vector<Request>{Request::UpdateIdRequest});
  }
}

TEST(BootloaderRecords, RefusesWhatItCannotTake) {
  struct Case {
    const char* name;
    std::string request;
    Request logged;  // Request::Any: not understood, not logged
  };
  // The cases run from records the model cannot read at all (not logged) to ones it reads but
  // refuses in the current state (logged under their own kind).
  const Case cases[] = {
      {"wrong checksum", ":0100000520DB", Request::Any},
      {"lower-case digits", ":0100000520da", Request::Any},
      {"unknown command", ":0100000540BA", Request::OtherRecord},
      {"end-of-file record", ":00000001FF", Request::OtherRecord},
      {"info request at address 1", ":0100010520D9", Request::InfoRequest},
      {"first-generation start on a third-generation bootloader", ":0100000511E9", Request::StartRecord},
      {"data line before the start record", dataLine(0x0128, 0), Request::DataLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDriver sim(bootloaderConfig());
    EXPECT_EQ(sim.ask(c.request), "");
    if (c.logged == Request::Any) {
      EXPECT_TRUE(sim.model.requests().empty());
    } else {
      EXPECT_EQ(sim.model.requests(), std::vector<Request>{c.logged});
    }
    // No refused record may open programming or write flash, and a following info request must
    // still get its full 23-character answer.
    EXPECT_FALSE(sim.model.programmingOpen());
    EXPECT_TRUE(sim.model.flash().empty());
    EXPECT_EQ(sim.ask(kInfoRequest).size(), 23u) << "still listening";
  }
}

// The start reply is 13 characters, one colon plus six bytes, whose count byte is 1 and whose byte
// sum is 0.
TEST(Programming, StartEchoEndAndRestart) {
  LoggerConfig config = bootloaderConfig();
  config.rebootTime = 500ms;
  ModelDriver sim(config);
  const std::string reply = sim.ask(kStartRecord);
  ASSERT_EQ(reply.size(), 13u);
  const auto rec = recordBytes(reply);
  ASSERT_EQ(rec.size(), 6u);
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(byteSum(rec), 0);
  EXPECT_TRUE(sim.model.programmingOpen());

  const std::string a = dataLine(0x0128, 0x10);
  const std::string b = dataLine(0x03DF, 0x80);
  // Each accepted data line is echoed unchanged and stored in flash under its address, and every
  // write is also logged in order.
  EXPECT_EQ(sim.ask(a), a);
  EXPECT_EQ(sim.ask(b), b);
  EXPECT_EQ(sim.model.flash().size(), 2u);
  EXPECT_EQ(sim.model.flash().at(0x0128), a);
  ASSERT_EQ(sim.model.flashWrites().size(), 2u);
  EXPECT_EQ(sim.model.flashWrites()[1].address, 0x03DF);

  // The end record gets no reply, closes programming, counts one restart and makes the logger
  // silent until the reboot time has passed.
  EXPECT_EQ(sim.ask(kEndRecord), "");
  EXPECT_FALSE(sim.model.programmingOpen());
  EXPECT_EQ(sim.model.restarts(), 1);
  EXPECT_EQ(sim.mode(), Mode::Rebooting);
  EXPECT_EQ(sim.ask(kIdentityQuery), "");
  sim.wait(400ms);
  EXPECT_EQ(sim.mode(), Mode::Application);
  EXPECT_EQ(sim.ask(kIdentityQuery).substr(2, 2), bytes({0x66, 0x01}));
}

// A second start record throws away both the flash contents and the write log of the earlier
// attempt, so only the line written after it remains.
TEST(Programming, StartRecordErasesEarlierAttempt) {
  ModelDriver sim(bootloaderConfig());
  sim.ask(kStartRecord);
  sim.ask(dataLine(0x0128, 1));
  sim.ask(dataLine(0x0129, 2));
  sim.ask(kStartRecord);
  const std::string again = dataLine(0x0128, 3);
  sim.ask(again);
  EXPECT_EQ(sim.model.flash(), (std::map<std::uint16_t, std::string>{{0x0128, again}}));
  ASSERT_EQ(sim.model.flashWrites().size(), 1u);
  EXPECT_EQ(sim.model.flashWrites()[0].line, again);
}

// With bootloader id 0xC800 only the other start record opens programming, and the default end
// record is not taken as an end: the restart count rises only with the record after it.
TEST(Programming, FirstGenerationUsesItsOwnCommandBytes) {
  ModelDriver sim(bootloaderConfig(0xC800));
  EXPECT_EQ(sim.ask(kStartRecord), "") << "0x31 is not for 0xC800";
  EXPECT_EQ(sim.ask(":0100000511E9").size(), 13u);
  EXPECT_EQ(sim.ask(kEndRecord), "");
  EXPECT_EQ(sim.model.restarts(), 0);
  EXPECT_EQ(sim.ask(":0100000513E7"), "");
  EXPECT_EQ(sim.model.restarts(), 1);
}

// The restarted application reports what the flash now holds.
class RestartClass : public ::testing::Test {
 protected:
  static std::vector<std::string> imageDataLines(int image) {
    const images::ImageSource builtIn;
    std::vector<std::string> lines;
    for (int i = 0; i < builtIn.lastLine(image); ++i) lines.emplace_back(builtIn.line(image, i));
    return lines;
  }

  // Every line must be echoed, and the one-second wait lets the reboot after the end record finish
  // before the caller asks again.
  static void program(ModelDriver& sim, const std::vector<std::string>& lines) {
    sim.ask(kStartRecord);
    for (const auto& line : lines) EXPECT_EQ(sim.ask(line), line);
    sim.ask(kEndRecord);
    sim.wait(1s);
  }

  // Forces a bootloader start whatever the config says and returns the four class and version
  // bytes of the identity answer after reboot.
  std::string classAfterProgramming(LoggerConfig config, const std::vector<std::string>& lines) {
    config.startInBootloader = true;
    ModelDriver sim(config);
    program(sim, lines);
    return sim.ask(kIdentityQuery).substr(2, 4);
  }

  // Class 0x1234 and version 1.0 differ from image 12, so an answer showing them means the flash
  // was not recognised.
  LoggerConfig otherApplication() {
    LoggerConfig config;
    config.appClass = 0x1234;
    config.appVersion = 0x0100;
    return config;
  }
};

TEST_F(RestartClass, BuiltInImageGivesItsClassAndVersion) {
  const auto lines = imageDataLines(12);
  // The line count is fixed so that a change in the built-in image shows up here first.
  ASSERT_EQ(lines.size(), 827u);
  // Image 12: class 26113 (0x6601), version 6.26.
  EXPECT_EQ(classAfterProgramming(otherApplication(), lines), bytes({0x66, 0x01, 0x06, 0x1A}));
}

// The version the application has now decides its entry frame, not the one
// it was configured with: after image 12 (6.26) a 1.0 logger takes only the
// new frame.
TEST_F(RestartClass, TheProgrammedVersionChoosesTheEntryFrame) {
  // The logger is configured as 1.0 but leaves the bootloader running image 12, so the old frame
  // is refused and only the new one enters the bootloader.
  LoggerConfig config = otherApplication();
  config.startInBootloader = true;
  ModelDriver sim(config);
  program(sim, imageDataLines(12));
  ASSERT_EQ(sim.mode(), Mode::Application);
  EXPECT_EQ(sim.ask(kEntryFrameOld), "");
  EXPECT_EQ(sim.mode(), Mode::Application);
  EXPECT_EQ(sim.ask(kEntryFrameNew), "");
  EXPECT_EQ(sim.mode(), Mode::Bootloader);
  const auto requests = sim.model.requests();
  // The last two logged requests must be the refused old frame and then the accepted new one, in
  // that order.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[requests.size() - 2], Request::WrongEntryFrame);
  EXPECT_EQ(requests.back(), Request::BootloaderEntry);
}

TEST_F(RestartClass, IncompleteOrAlteredImageGivesTheConfiguredClass) {
  auto lines = imageDataLines(12);
  auto missing = lines;
  missing.erase(missing.begin() + 100);
  auto extra = lines;
  extra.push_back(dataLine(0x7000, 0));
  auto altered = lines;
  // The address is read from characters 3 to 6 of the record text, the four hex digits after the
  // colon and the count.
  altered[3] = dataLine(static_cast<std::uint16_t>(std::stoi(altered[3].substr(3, 4), nullptr, 16)), 7);
  for (const auto* variant : {&missing, &extra, &altered}) {
    EXPECT_EQ(classAfterProgramming(otherApplication(), *variant), bytes({0x12, 0x34, 0x01, 0x00}));
  }
}

// A configured class after restart overrides what the image holds, and staying in the bootloader
// makes the identity report the bootloader instead.
TEST_F(RestartClass, ConfiguredClassOrStayingInTheBootloaderWins) {
  const auto lines = imageDataLines(11);
  LoggerConfig forced = otherApplication();
  forced.classAfterRestart = 0x4321;
  EXPECT_EQ(classAfterProgramming(forced, lines).substr(0, 2), bytes({0x43, 0x21}));
  LoggerConfig stays = otherApplication();
  stays.stayInBootloaderAfterRestart = true;
  EXPECT_EQ(classAfterProgramming(stays, lines), bytes({0xC8, 0x02, 0x00, 0x00}));
}

// The 60 ms pause before the query lets the second batch of garbage be dropped, while 10 ms in the
// first half is too short and the bytes merge.
TEST(Framing, PartialRequestIsDroppedAfterSilence) {
  ModelDriver sim(LoggerConfig{});
  sim.model.receive(bytes({0x12, 0x34, 0x56}), sim.now);
  // Without a pause the garbage and the query run together: nothing fits.
  EXPECT_TRUE(sim.model.receive(kIdentityQuery, sim.now + 10ms).replies.empty());
  // After a silence the logger starts afresh.
  sim.model.receive(bytes({0x12, 0x34, 0x56}), sim.now + 20ms);
  const auto out = sim.model.receive(kIdentityQuery, sim.now + 80ms);
  ASSERT_EQ(out.replies.size(), 1u);
  EXPECT_EQ(out.replies[0].bytes.size(), 8u);
}

// Five characters first and the rest 20 ms later still form one info request, answered once with
// 23 characters.
TEST(Framing, RequestSplitAcrossReadsIsJoined) {
  ModelDriver sim(bootloaderConfig());
  EXPECT_TRUE(sim.model.receive(kInfoRequest.substr(0, 5), sim.now).replies.empty());
  const auto out = sim.model.receive(kInfoRequest.substr(5), sim.now + 20ms);
  ASSERT_EQ(out.replies.size(), 1u);
  EXPECT_EQ(out.replies[0].bytes.size(), 23u);
}

// One read holding a null frame, an identity query and an info request gives two replies in that
// order, as the null frame is never answered.
TEST(Framing, BootloaderTakesFramesAndRecordsBackToBack) {
  ModelDriver sim(bootloaderConfig());
  const auto out = sim.model.receive(kNullFrame + kIdentityQuery + kInfoRequest, sim.now);
  ASSERT_EQ(out.replies.size(), 2u);
  EXPECT_EQ(out.replies[0].bytes.size(), 8u);
  EXPECT_EQ(out.replies[1].bytes.size(), 23u);
}

// The unreadable count makes the model skip even the valid request that follows in the same read;
// only a request after a 60 ms pause is answered.
TEST(Framing, RecordWithUnreadableCountIsSkippedUntilSilence) {
  ModelDriver sim(bootloaderConfig());
  EXPECT_TRUE(sim.model.receive(":ZZ00000520DA" + kInfoRequest, sim.now).replies.empty());
  const auto out = sim.model.receive(kInfoRequest, sim.now + 60ms);
  EXPECT_EQ(out.replies.size(), 1u);
}

TEST(WireTiming, RequestAndAnswerTakeTheirCharacterTimes) {
  LoggerConfig config = bootloaderConfig();
  config.wireTiming = true;
  for (const double scale : {1.0, 10.0}) {
    SCOPED_TRACE(scale);
    config.clockScale = scale;
    ModelDriver sim(config);
    // A character takes ten bit times at 9600 baud, divided by the clock scale: about 1.042 ms at
    // scale 1 and 0.104 ms at scale 10.
    const auto charTime = std::chrono::duration<double>(10.0 / 9600.0 / scale);
    EXPECT_NEAR(std::chrono::duration<double>(sim.model.charTime()).count(), charTime.count(), 1e-9);
    const auto out = sim.model.receive(":01006005306A", sim.now);
    ASSERT_EQ(out.replies.size(), 1u);
    // The answer starts when the 13th character of the request is through.
    EXPECT_NEAR(std::chrono::duration<double>(out.replies[0].start - sim.now).count(), 13 * charTime.count(), 1e-6);
    // A second request arriving at once queues behind the first answer.
    const auto next = sim.model.receive(kInfoRequest, sim.now);
    ASSERT_EQ(next.replies.size(), 1u);
    // The second answer waits for the 13-character request and the 139-character first answer, 152
    // character times, about 158.3 ms at scale 1.
    EXPECT_NEAR(std::chrono::duration<double>(next.replies[0].start - sim.now).count(), (13 + 139) * charTime.count(),
                1e-6);
  }
}

}  // namespace
}  // namespace zorvik::sim::testing
