// Every text a run writes is found again as a template and its arguments,
// and the template with those arguments is the text byte for byte: a window
// that shows no other language shows exactly what the report, the history
// and the command line write.
#include "engine/message_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/event_texts.h"
#include "engine/events.h"
#include "engine/failure_explanation.h"
#include "engine/logger_state_texts.h"
#include "images/catalogue.h"

namespace zorvik::engine {
namespace {

// The text as the window would rebuild it from its template.
std::string rebuilt(const std::string& text) {
  const std::optional<MessageText> found = matchMessage(text, runTextIds());
  if (!found) return "<no template fits: " + text + ">";
  return formatMessage(found->id, found->args);
}

TEST(RunTextTemplates, EveryEventAndErrorTextIsItsEnglishAndRebuildsByteForByte) {
  const std::string port = "/dev/ttyUSB0";
  auto error = [](ErrorCode code) { return RunEvent{kEvError, errorValue(code)}; };
  const struct {
    RunEvent event;
    const char* english;
  } cases[] = {
      {{kEvSuccess, 0, images::builtInHeader(12)}, "Update ZorvikB V6.26 succesfully completed."},
      {{kEvProgress, 42}, "Progress 42%"},
      {{kEvEchoMismatch, 17}, "Aborted because programming error at line 17 !"},
      {{kEvBadLine, 3}, "Aborted because conversion error at line  3 !"},
      {{kEvNoAnswer, 1}, "Repeat update because communication error!"},
      {{kEvInfo, 7}, "Info 7"},
      {{kEvUpdateInfo, 0x1A2}, "Update Info 01A2"},
      {{kEvProgramming, 0, images::builtInHeader(8)}, "Update ZorvikB V5.136, A9d, BL3.0"},
      {{kEvCandidate, 1, images::builtInHeader(1)}, "Check ZorvikB V3.20, A0, BL2.0"},
      {{kEvVectorTable, 0}, "Vector table is saved."},
      {{kEvVectorTable, 1}, "Vector table is programmed."},
      {error(ErrorCode::Fatal), "Fatal Exception has occurred!"},
      {error(ErrorCode::PortNotReady), "Aborted because serial port \"/dev/ttyUSB0\" is not ready!"},
      {error(ErrorCode::PortIo), "Aborted because error when reading/writing to serial port!"},
      {error(ErrorCode::Cancelled), "Process cancelled!"},
      {error(ErrorCode::LoggerException), "Aborted because the logger is not ready!"},
      {error(ErrorCode::NoUpdate), "Aborted because no update is available for this logger!"},
      {error(ErrorCode::LastLine), "Aborted because last line is wrong !"},
      {error(ErrorCode::Conversion), "Aborted because conversion error!"},
      {error(ErrorCode::Programming), "Repeat because programming error!"},
      {error(ErrorCode::NotSuccessful), "Update was not successfull!"},
      {error(ErrorCode::InvalidAnswer), "Aborted because the logger transmitted an invalid answer!"},
      {error(ErrorCode::NoImage), "There is no update available or the logger has another update ID!"},
      {error(ErrorCode::OtherLogger), "Aborted because another logger answers on serial port \"/dev/ttyUSB0\"!"},
      {error(ErrorCode::InfoOnly), "Only read update info!"},
      {error(ErrorCode::AlreadyCurrent), "Not updated because the logger already runs the newest firmware!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    const std::string text = presentEvent(c.event, port).text;
    EXPECT_EQ(text, c.english);
    EXPECT_EQ(rebuilt(text), c.english);
  }
  // The class, version, platform and print events name what the tables hold; whatever
  // they name, the text comes back as it was.
  for (const std::uint32_t code : {kEvClass, kEvVersion, kEvPlatform, kEvPrint, kEvUpdateClass}) {
    const std::string text = presentEvent({code, 26113}, port).text;
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(rebuilt(text), text);
  }
  EXPECT_EQ(rebuilt(startText(port)), "Start at serial port \"/dev/ttyUSB0\"");
}

TEST(RunTextTemplates, EveryFailureExplanationAndLoggerStateRebuildsByteForByte) {
  std::vector<std::string> texts;
  for (int kind = 0; kind <= static_cast<int>(link::FailureKind::EchoDiffers); ++kind) {
    const Explanation e = failureExplanation({static_cast<link::FailureKind>(kind), 0, ""});
    if (e.empty()) continue;
    texts.insert(texts.end(), {e.reason, e.fix, inWindowWords(e.fix)});
    // The system's own words after a reason: among the ways it fits, the
    // reason whole and those words as an argument of their own (a reason
    // may hold parentheses of its own).
    const Explanation withOs = failureExplanation({static_cast<link::FailureKind>(kind), 16, "Device busy"});
    const std::vector<MessageText> ways = matchMessages(withOs.reason, runTextIds());
    const MessageText whole{"%1 (%2)", {e.reason, "Device busy"}};
    EXPECT_NE(std::find(ways.begin(), ways.end(), whole), ways.end()) << withOs.reason;
    for (const MessageText& way : ways) EXPECT_EQ(formatMessage(way.id, way.args), withOs.reason);
  }
  const Explanation silent = silentPortExplanation("/dev/ttyUSB3");
  texts.insert(texts.end(), {silent.reason, silent.fix});
  for (const LoggerState state : {LoggerState::InBootloader, LoggerState::Erased})
    texts.push_back(loggerStateText(state));
  ASSERT_GT(texts.size(), 30u);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::optional<MessageText> found = matchMessage(text, runTextIds());
    ASSERT_TRUE(found.has_value());
    // Its own template, which a catalog can translate, not only a way of
    // putting texts together.
    EXPECT_NE(found->id.substr(0, 2), "%1") << found->id;
    EXPECT_EQ(formatMessage(found->id, found->args), text);
  }
}

TEST(MessageTemplates, FormatAndMatchTakeArgumentsAsTheyAre) {
  // An argument holding a placeholder of its own is put in as it is, never
  // read again (a port may be named "%2").
  EXPECT_EQ(formatMessage("on %1 and %2", {"%2", "x"}), "on %2 and x");
  // A "%" without a digit, or with no argument for it, stays as written.
  EXPECT_EQ(formatMessage("Progress %1%", {"50"}), "Progress 50%");
  EXPECT_EQ(formatMessage("%1 and %3", {"a"}), "a and %3");

  const char* const ids[] = {"Update %1 succesfully completed.", "Update %1, %2, BL%3", "same %1 and %1", "fixed"};
  const struct {
    const char* text;
    std::optional<MessageText> expected;
  } cases[] = {
      {"Update A, B V1 succesfully completed.", MessageText{ids[0], {"A, B V1"}}},
      {"Update ZorvikB V5.136, A9d, BL3.0", MessageText{ids[1], {"ZorvikB V5.136", "A9d", "3.0"}}},
      {"same x and x", MessageText{ids[2], {"x"}}},
      {"same x and y", std::nullopt},
      {"fixed", MessageText{ids[3], {}}},
      {"fixed!", std::nullopt},
      {"Update", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(matchMessage(c.text, ids), c.expected);
  }
}

}  // namespace
}  // namespace zorvik::engine
