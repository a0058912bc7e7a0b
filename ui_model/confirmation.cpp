/*
 * Turns a session question into a confirmation box and the box into text; both windows build
 * through one helper that differs only in Return's answer, and boxText adds the detail to
 * questionLines.
 */
#include "ui_model/confirmation.h"

namespace zorvik::ui_model {

namespace {
ConfirmationBox boxFor(const session::Question& question, Answer defaultAnswer) {
  ConfirmationBox box{{question.line1}, question.detail, defaultAnswer};
  if (!question.line2.empty()) box.lines.push_back(question.line2);
  return box;
}
}  // namespace

ConfirmationBox mainWindowConfirmation(const session::Question& question) { return boxFor(question, Answer::Yes); }

ConfirmationBox stationConfirmation(const session::Question& question) { return boxFor(question, Answer::No); }

std::string questionLines(const ConfirmationBox& box, const std::string& lineBreak) {
  std::string text;
  // The break goes only between lines: "A" and "B" with "\n" give "A\nB", with no leading break.
  for (const std::string& line : box.lines) text += (text.empty() ? "" : lineBreak) + line;
  return text;
}

std::string boxText(const ConfirmationBox& box, const std::string& lineBreak) {
  std::string text = questionLines(box, lineBreak);
  if (!box.detail.empty()) text += lineBreak + lineBreak + box.detail;
  return text;
}

}  // namespace zorvik::ui_model
