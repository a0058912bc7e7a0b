// The one wording of every failure kind: the cause and the fix a person reads
// after a failed update and in the doctor's findings.
#include "engine/failure_explanation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zorvik::engine {
namespace {

// One row of the parameter table. The name becomes the test's suffix through PrintTo and the
// generator lambda below, so it must be unique within the suite and hold only letters, digits and
// underscores, as gtest requires.
struct WordsCase {
  const char* name;
  // Kind, system error number and system text. The cases show a non-empty text appended in
  // parentheses to the reason, an empty text leaving the reason bare, and kind None dropping the
  // text altogether.
  link::Failure failure;
  // Reason first, then fix. Kind None expects an empty Explanation, so a None failure must yield
  // no words at all, even when it carries an error number and text.
  Explanation expected;
};

// Test names show the case's name, not its bytes.
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

// The fixture holds no state: each test reads everything it needs from its WordsCase parameter.
class FailureExplanation : public ::testing::TestWithParam<WordsCase> {};

// Compares the whole Explanation at once, so a right reason with a wrong fix fails the case as
// surely as the reverse.
TEST_P(FailureExplanation, SaysReasonAndFix) { EXPECT_EQ(failureExplanation(GetParam().failure), GetParam().expected); }

// Each case runs as Kinds/FailureExplanation.SaysReasonAndFix/<name>, for example .../NotFound,
// because the lambda hands gtest the case's own name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureExplanation,
    ::testing::Values(
        WordsCase{"None", {}, {}},
        WordsCase{"NoneKeepsNoSystemText", {link::FailureKind::None, 5, "Input/output error"}, {}},
        WordsCase{"NotFound",
                  {link::FailureKind::NotFound, 2, "No such file or directory"},
                  {"no such port (No such file or directory)",
                   "is the adapter plugged in? see zorvik-updater-cli --list-ports"}},
        WordsCase{"NotFoundWithoutSystemText",
                  {link::FailureKind::NotFound, 0, ""},
                  {"no such port", "is the adapter plugged in? see zorvik-updater-cli --list-ports"}},
        WordsCase{"BusyWithoutAVisibleHolder",
                  {link::FailureKind::Busy, 16, "Device or resource busy"},
                  {"another program holds the port (Device or resource busy)",
                   "close the program that uses it (a terminal program, another updater) and try again"}},
        WordsCase{"NoPermission",
                  {link::FailureKind::NoPermission, 13, "Permission denied"},
                  {"no permission to open the port (Permission denied)",
                   "install the package's rule (sudo apt install ./zorvik-updater_*.deb) or add yourself to the "
                   "group that owns the port and log in again"}},
        WordsCase{"NotATerminal",
                  {link::FailureKind::NotATerminal, 25, "Inappropriate ioctl for device"},
                  {"this is no serial port (Inappropriate ioctl for device)",
                   "name the logger's port: see zorvik-updater-cli --list-ports"}},
        WordsCase{"SettingsRefused",
                  {link::FailureKind::SettingsRefused, 22, "Invalid argument"},
                  {"the port refused 9600 baud, 8 data bits, no parity (Invalid argument)",
                   "plug the adapter in again; if that does not help, its driver cannot do these settings: use the "
                   "logger's own USB cable"}},
        WordsCase{"PortIo",
                  {link::FailureKind::PortIo, 5, "Input/output error"},
                  {"the port stopped working (a hang-up, or the adapter was pulled out) (Input/output error)",
                   "check that the adapter is plugged in firmly, plug it in again and start once more"}},
        WordsCase{"Silent",
                  {link::FailureKind::Silent, 0, ""},
                  {"no answer at all", "is the logger switched on and the cable in?"}},
        WordsCase{"ShortAnswer",
                  {link::FailureKind::ShortAnswer, 0, ""},
                  {"the logger's answer broke off", "check the cable; close any other program that reads the port"}},
        WordsCase{"DamagedAnswer",
                  {link::FailureKind::DamagedAnswer, 0, ""},
                  {"the logger's answer arrived damaged",
                   "a noisy or long cable, a wrong baud rate or another program on the port: use the logger's own "
                   "cable and close other programs that use the port"}},
        WordsCase{"Refused",
                  {link::FailureKind::Refused, 0, ""},
                  {"the logger refused the command", "switch the logger off and on again, then start once more"}},
        WordsCase{"EchoDiffers",
                  {link::FailureKind::EchoDiffers, 0, ""},
                  {"a line came back changed from the logger",
                   "the cable disturbs the data: use the logger's own cable, keep it away from motors and power "
                   "lines, then start once more"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A window sends its user to its port list and "Check port", not to a
// command: every pointer to --list-ports in a text, and nothing else.
TEST(WindowWords, PointToTheWindowsOwnPortList) {
  // The words that take the place of every "see zorvik-updater-cli --list-ports".
  const std::string window = "choose the port from the list; Check port shows what is wrong";
  // The NotFound fix "is the adapter plugged in? see zorvik-updater-cli --list-ports" keeps its
  // question and loses only the pointer to the command.
  EXPECT_EQ(inWindowWords(failureExplanation({link::FailureKind::NotFound, 0, ""}).fix),
            "is the adapter plugged in? " + window);
  // Two pointers in one text, split by a newline, are both replaced, so the replacement is not
  // limited to the first occurrence.
  EXPECT_EQ(inWindowWords("fix: see zorvik-updater-cli --list-ports\nfix: see zorvik-updater-cli --list-ports"),
            "fix: " + window + "\nfix: " + window);
  // A text without the pointer comes back unchanged, even one worded like a fix.
  EXPECT_EQ(inWindowWords("close the program that uses it and try again"),
            "close the program that uses it and try again");
  // Empty input gives empty output rather than the window's words.
  EXPECT_EQ(inWindowWords(""), "");
}

}  // namespace
}  // namespace zorvik::engine
