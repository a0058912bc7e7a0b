// The line the confirmation shows for each port, for every answer the
// logger may give before the question.
#include <gtest/gtest.h>

#include <string>

#include "images/identity_tables.h"
#include "session/target_description.h"

namespace zorvik::testing {
namespace {

// Each identity is built once and shared by the cases. The expected texts show the version 0x0614
// as 6.20, its low byte read as a two-digit minor number.
TEST(TargetDescription, SaysWhatEachLoggerHasAndWouldGet) {
  engine::LoggerIdentity inApplication;
  inApplication.deviceClass = images::kClassZorvik;
  inApplication.version = 0x0614;
  inApplication.serialNumber = 410001;
  // A copy of the application identity with only the class changed, so that the class alone
  // decides that no image is offered.
  engine::LoggerIdentity otherClass = inApplication;
  otherClass.deviceClass = 0x6602;
  engine::LoggerIdentity inBootloader;
  inBootloader.deviceClass = images::kClassBootloader3;
  inBootloader.inBootloader = true;
  // Both failing identities carry an error and a failure kind; the line must come from the kind,
  // Silent or NotFound.
  engine::LoggerIdentity silent;
  silent.error = 30;
  silent.failure.kind = link::FailureKind::Silent;
  engine::LoggerIdentity gone;
  gone.error = 10;
  gone.failure.kind = link::FailureKind::NotFound;
  // The two parts of the explanation reappear in the expected line joined by ": ", in place of the
  // general hint about power and cable.
  const engine::Explanation holder{
      "another program has the port open too and takes the logger's answers: process 7 (cat)",
      "close that program and try again"};
  // Cases name only what differs: the port defaults to "/dev/ttyUSB0" and the explanation to an
  // empty one.
  const struct {
    const char* what;
    engine::LoggerIdentity id;
    std::string line;
    std::string port = "/dev/ttyUSB0";
    engine::Explanation why = {};
  } cases[] = {
      {"in its application", inApplication,
       "/dev/ttyUSB0: ZorvikB, serial number 410001, version 6.20 -> the newest image its hardware takes, at most 6.26"},
      {"a class with no image", otherClass, "(no image here is for its class)"},
      {"in its bootloader", inBootloader, "/dev/ttyUSB0: the logger is in its bootloader"},
      {"no answer", silent,
       "/dev/ttyUSB0: no answer from the logger (no answer at all: is the logger switched on and the cable in?)"},
      {"no answer, the cause found", silent,
       "/dev/ttyUSB0: no answer from the logger (another program has the port open too and takes the logger's "
       "answers: process 7 (cat): close that program and try again)",
       "/dev/ttyUSB0", holder},
      {"no port", gone,
       "/dev/ttyUSB0: the logger could not be asked who it is (Aborted because serial port \"/dev/ttyUSB0\" is not "
       "ready!)"},
      {"no port chosen", inApplication, "No port chosen: the logger could not be asked who it is", "  "},
  };
  // Each line is matched as a substring, so each case pins only the part that tells it apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The image source is default-constructed for every case.
    const std::string line = session::describeTarget(c.port, c.id, images::ImageSource(), c.why);
    EXPECT_NE(line.find(c.line), std::string::npos) << line;
    // Whatever the identity, the line must not contain the text "Fatal Exception".
    EXPECT_EQ(line.find("Fatal Exception"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace zorvik::testing

namespace zorvik::testing {
namespace {

// One port box text and whether it must count as no port at all.
struct BlankCase {
  const char* port;
  bool blank;
};

// The update, the asking and both windows' port checks decide alike what
// counts as no port at all.
TEST(TargetDescription, APortBoxOfWhiteSpaceOnlyIsLeftBlank) {
  // Blank means nothing but spaces, tabs or line ends, including the empty text. A name with
  // whitespace around it, or with a line end after it, is not blank.
  const BlankCase cases[] = {
      {"", true},         {"   ", true},        {"\t", true},      {" \r\n", true},
      {"ttyUSB0", false}, {" ttyUSB0 ", false}, {"COM5\n", false}, {"\t/dev/ttyUSB0", false},
  };
  for (const BlankCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.port + "\"");
    EXPECT_EQ(session::portLeftBlank(c.port), c.blank);
  }
}

}  // namespace
}  // namespace zorvik::testing
