/*
 * Console orders the two streams. Each report line on standard output first erases the progress
 * bars at the bottom of standard error, then is written, then the bars are redrawn, using
 * cursor-up and erase sequences and a count of the bar lines drawn. Each PortOutput turns one
 * port's session callbacks into either report lines, bar updates and final lines, or one JSON
 * record per call stamped with the schema version and UTC time. Each port keeps the last event
 * code, which decides whether a report line can be dropped as progress, its line progress, and the
 * final message and logger-left text that finished shows last.
 */
#include "apps/cli/console_output.h"

#include <ostream>

#include "engine/events.h"
#include "text/json_text.h"
#include "text/utc_time.h"
#include "engine/report_line.h"

namespace zorvik::cli {
namespace {

constexpr int kBarWidth = 30;

std::string timeStamp() {
  // reportLineNow gives "hh-nn-ss -> text"; the stamp is its first 8 characters.
  return engine::reportLineNow("").substr(0, 8);
}

const char* boolText(bool b) { return b ? "true" : "false"; }

// Progress comes once per percent, and the last lines of an image reach no
// percent of their own: once the vector table line (always sent last) goes,
// or the restarted logger answers, every line is through.
bool everyLineThrough(const engine::RunEvent& event) {
  return (event.code == engine::kEvVectorTable && event.value == 1) || event.code == engine::kEvClass;
}

}  // namespace

// ---- Console ----------------------------------------------------------------

void Console::line(const std::string& text) {
  // The bars are erased before the line is written, so the text does not land on top of them when
  // both streams share a terminal.
  eraseBars();
  out_ << text << std::endl;
  drawBars();
}

void Console::record(const std::string& fields) {
  // Example: fields "type":"answer","text":"x" become
  // {"type":"answer","text":"x","schema":N,"utc":"…"}.
  line("{" + fields + ",\"schema\":" + std::to_string(text::kJsonSchema) + ",\"utc\":\"" + text::utcNow() + "\"}");
}

void Console::finalLine(const std::string& text, bool success) {
  if (!colour_) {
    line(text);
    return;
  }
  // The ANSI codes are green (32) or red (31), with a reset afterwards. Only the final line is
  // ever coloured.
  line((success ? "\033[32m" : "\033[31m") + text + "\033[0m");
}

void Console::setBar(std::size_t port, std::string text) {
  // port must be below the port count given to the constructor.
  bars_[port] = std::move(text);
  eraseBars();
  drawBars();
}

void Console::setBars(std::vector<std::string> texts) {
  // The old bars are erased before they are replaced, since linesShown_ counts lines drawn from
  // the old list.
  eraseBars();
  bars_ = std::move(texts);
  drawBars();
}

void Console::clearBars() {
  eraseBars();
  // Emptied texts are skipped by drawBars, so nothing reappears until setBar or setBars gives new
  // text.
  for (auto& bar : bars_) bar.clear();
}

void Console::eraseBars() {
  if (linesShown_ == 0) return;
  // Back to the first bar line, then erase everything below it.
  err_ << "\r";
  if (linesShown_ > 1) err_ << "\033[" << linesShown_ - 1 << "A";
  err_ << "\033[J" << std::flush;
  linesShown_ = 0;
}

void Console::drawBars() {
  bool first = true;
  for (const auto& bar : bars_) {
    // Empty bars are skipped and newlines go only between bars, so the cursor ends on the last bar
    // and linesShown_ counts exactly the lines eraseBars must climb.
    if (bar.empty()) continue;
    if (!first) err_ << "\n";
    // ESC[K erases what a longer earlier text left on the rest of the line.
    err_ << bar << "\033[K";
    first = false;
    ++linesShown_;
  }
  if (linesShown_ > 0) err_ << std::flush;
}

// ---- PortOutput -------------------------------------------------------------

PortOutput::PortOutput(Console& console, std::size_t index, std::string port, bool severalPorts)
    : console_(console), index_(index), port_(std::move(port)), severalPorts_(severalPorts) {}

std::string PortOutput::portField() const {
  return severalPorts_ ? ",\"port\":\"" + text::jsonEscape(port_) + "\"" : std::string();
}

void PortOutput::attemptStarted(int attempt) {
  // The reset keeps the first report of a new attempt from being taken for a progress line.
  lastEvent_ = 0xFFFFFFFF;
  if (!console_.json()) return;  // the start line comes as a report line
  // Unlike portField, the start record always names its port.
  console_.record("\"type\":\"start\",\"time\":\"" + timeStamp() + "\",\"attempt\":" + std::to_string(attempt) +
                  ",\"port\":\"" + text::jsonEscape(port_) + "\",\"text\":\"" +
                  text::jsonEscape(engine::startText(port_)) + "\"");
}

void PortOutput::report(const std::string& text) {
  if (console_.json()) return;  // every event has its own JSON line
  // On a terminal the bar shows the progress; a line per percent would bury
  // everything else.
  if (lastEvent_ == engine::kEvProgress && console_.progressBars()) return;
  console_.line((severalPorts_ ? "[" + port_ + "] " : std::string()) + engine::reportLineNow(text));
}

void PortOutput::note(const std::string& text) {
  if (!console_.json()) {
    report(text);
    return;
  }
  console_.record("\"type\":\"note\",\"time\":\"" + timeStamp() + "\"" + portField() + ",\"text\":\"" +
                  text::jsonEscape(text) + "\"");
}

void PortOutput::loggerLeft(const std::string& text) {
  loggerLeft_ = text;
  // The terminal gets the text from finished, under the final message.
  if (console_.json()) note(text);
}

void PortOutput::eventArrived(const engine::RunEvent& event, const engine::EventPresentation& p) {
  lastEvent_ = event.code;
  if (console_.json()) {
    console_.record("\"type\":\"event\",\"time\":\"" + timeStamp() + "\"" + portField() +
                    ",\"code\":" + std::to_string(event.code) + ",\"value\":" + std::to_string(event.value) +
                    ",\"text\":\"" + text::jsonEscape(p.text) + "\",\"report\":" + boolText(p.report) +
                    ",\"status\":" + boolText(p.status) + ",\"message\":" + boolText(p.message) +
                    ",\"final\":" + boolText(engine::isFinalEvent(event.code)) + lineFields() +
                    (p.reason.empty() ? std::string()
                                      : ",\"reason\":\"" + text::jsonEscape(p.reason) + "\",\"fix\":\"" +
                                            text::jsonEscape(p.fix) + "\""));
    return;
  }
  if (event.code == engine::kEvProgress && console_.progressBars()) console_.setBar(index_, barText(event.value));
  // Example: the vector-table event with value 1 and 240 known lines sets done to 240 and the bar
  // to 100%.
  if (everyLineThrough(event) && lines_.total > 0 && console_.progressBars()) {
    lines_.done = lines_.total;  // the time left stays: the restart's pauses are still to come
    console_.setBar(index_, barText(100));
  }
}

std::string PortOutput::barText(int percent) const {
  // Example: 50% gives 15 '#' and 15 '.'; 100% fills all 30.
  const int filled = percent * kBarWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  std::string text =
      (severalPorts_ ? "[" + port_ + "] " : std::string()) + "[" + bar + "] " + std::to_string(percent) + "%";
  if (lines_.total > 0) text += "  lines " + std::to_string(lines_.done) + "/" + std::to_string(lines_.total);
  if (lines_.timeLeft) text += "  " + session::timeLeftText(*lines_.timeLeft);
  return text;
}

std::string PortOutput::lineFields() const {
  // Line counts are added only to a progress event's record, and only when a total is known.
  if (lastEvent_ != engine::kEvProgress || lines_.total == 0) return {};
  std::string fields =
      ",\"lines_done\":" + std::to_string(lines_.done) + ",\"lines_total\":" + std::to_string(lines_.total);
  if (lines_.timeLeft) fields += ",\"seconds_left\":" + std::to_string(lines_.timeLeft->count());
  return fields;
}

void PortOutput::answer(const std::string& text) {
  if (console_.json()) {
    console_.record("\"type\":\"answer\"" + portField() + ",\"text\":\"" + text::jsonEscape(text) + "\"");
    return;
  }
  // The bars are cleared first, so the answer is not followed by a stale bar.
  console_.clearBars();
  console_.line((severalPorts_ ? "[" + port_ + "] " : std::string()) + text);
}

void PortOutput::finished(int exitStatus) {
  if (console_.json()) {
    console_.record("\"type\":\"exit\"" + portField() + ",\"status\":" + std::to_string(exitStatus) +
                    ",\"message\":\"" + text::jsonEscape(finalMessage_) + "\"" +
                    (loggerLeft_.empty() ? std::string() : ",\"left_in_bootloader\":true"));
    return;
  }
  console_.clearBars();
  const std::string prefix = severalPorts_ ? "[" + port_ + "] " : std::string();
  // The final message turns green only for exit status 0. The logger-left text always follows it,
  // uncoloured.
  if (!finalMessage_.empty()) console_.finalLine(prefix + finalMessage_, exitStatus == 0);
  if (!loggerLeft_.empty()) console_.line(prefix + loggerLeft_);
}

}  // namespace zorvik::cli
