#include "apps/cli/station.h"

#include <chrono>
#include <cstdio>
#include <map>

#include "engine/event_texts.h"
#include "engine/report_line.h"
#include "engine/logger_state_texts.h"
#include "station/counters_line.h"
#include "station/station_loop.h"
#include "text/json_text.h"
#include "text/utc_time.h"
#include "text/utf8_path.h"

namespace zorvik::cli {
namespace {

// The local time of a result line, as the report's lines carry it.
std::string timeStamp() { return engine::reportLineNow("").substr(0, 8); }

// The station as the command line shows it: a line per unit started, one
// result line per unit with the counters after it, or the same as typed JSON
// lines; in JSON each unit's events come as they do for --port, tagged with
// the unit's port link.
class ConsoleStationView final : public station::StationView {
 public:
  ConsoleStationView(Console& console, bool progressLines, std::shared_ptr<station::ResultsCsv> results,
                     std::function<std::string()> centralStatus)
      : console_(console),
        progressLines_(progressLines),
        results_(std::move(results)),
        centralStatus_(std::move(centralStatus)) {}

  void stationStarted(const station::StationStart& start) override {
    if (console_.json()) {
      console_.record("\"type\":\"station\",\"watch\":\"" + text::jsonEscape(start.watchDir.string()) +
                      "\",\"links\":\"" + text::jsonEscape(start.links) + "\",\"images\":\"" +
                      text::jsonEscape(start.imagePolicy) +
                      "\",\"maxRepeats\":" + (start.maxRepeats < 0 ? "null" : std::to_string(start.maxRepeats)) +
                      ",\"keepCurrentAtStart\":" + (start.keepCurrentAtStart ? "true" : "false"));
      return;
    }
    console_.line("Station: every logger plugged in is updated; its measurements are erased.");
    // Without a folder of links (Windows) the ports are followed by name.
    const std::string watched = start.watchDir.empty() ? "the serial ports" : start.watchDir.string();
    console_.line("Watching " + watched + " (" + start.links + "). Images: " + start.imagePolicy + ".");
    if (start.keepCurrentAtStart) {
      console_.line(
          "Loggers plugged in before the start are left as they are when they already run the newest image "
          "for their class (PASS \"already current\").");
    }
    console_.line(start.maxRepeats < 0
                      ? std::string("A failed update is repeated until it succeeds or the logger is unplugged.")
                      : "A failed update is repeated at most " + std::to_string(start.maxRepeats) +
                            " times, then the logger is FAIL.");
    console_.line("A port is taken again after its logger was unplugged and the next one plugged in. Ctrl-C stops.");
  }

  void unitStarted(const station::UnitStart& unit) override {
    links_[unit.unit] = unit.link;
    if (console_.json()) {
      // The station keeps the pauses; a unit's output never schedules one.
      outputs_[unit.unit] = std::make_unique<PortOutput>(console_, 0, unit.link, true);
      console_.record("\"type\":\"unit\",\"port\":\"" + text::jsonEscape(unit.link) + "\",\"adapter\":\"" +
                      text::jsonEscape(unit.adapter) + "\"");
      return;
    }
    console_.line(
        timeStamp() + " START " + unit.link + (unit.adapter.empty() ? "" : " adapter " + unit.adapter) +
        (unit.pluggedAtStart && unit.skipCurrent ? " (plugged in before the start: left as it is if current)" : ""));
    UnitLine& line = lines_[unit.unit];
    line.maxRepeats = unit.maxRepeats;
    line.status = "plugged in";
    drawLine(unit.unit, true);
  }

  void unitStatus(int unit, const std::string& text) override {
    if (const auto found = lines_.find(unit); found != lines_.end()) {
      found->second.status = text;
      drawLine(unit, true);
    }
  }

  void unitLineProgress(int unit, const session::LineProgress& progress) override {
    if (const auto found = lines_.find(unit); found != lines_.end()) {
      found->second.progress = progress;
      drawLine(unit, false);
    }
  }

  // A repeat is said as it starts: on the unit's line where lines are
  // redrawn, else as a line of its own (a log file keeps it).
  void unitAttemptStarted(int unit, int attempt) override {
    if (PortOutput* json = output(unit)) {
      json->attemptStarted(attempt);
      return;
    }
    const auto found = lines_.find(unit);
    if (found == lines_.end()) return;
    found->second.attempt = attempt;
    found->second.progress = {};
    if (attempt > 1 && !progressLines_)
      console_.line(timeStamp() + " [" + links_[unit] + "] " + repeatText(found->second));
    drawLine(unit, true);
  }
  void unitEvent(int unit, const engine::RunEvent& event, const engine::EventPresentation& p) override {
    if (PortOutput* json = output(unit)) json->eventArrived(event, p);
  }
  void unitReport(int unit, const std::string& text) override {
    if (PortOutput* json = output(unit)) json->report(text);
  }
  void unitNote(int unit, const std::string& text) override {
    if (PortOutput* json = output(unit)) json->note(text);
    else console_.line(timeStamp() + " [" + links_[unit] + "] " + text);
  }
  // In JSON the final event's line carries it, as for --port.
  void unitExplain(int unit, const std::string& reason, const std::string& fix) override {
    if (PortOutput* json = output(unit)) json->explain(reason, fix);
    else console_.line(timeStamp() + " [" + links_[unit] + "] " + reason + ": " + fix);
  }

  void unitResult(const station::UnitResult& r) override {
    // The result line stays above the lines of the units still under way.
    lines_.erase(r.unit);
    redrawLines();
    printResult(r);
    if (results_ && !results_->append(r, std::chrono::system_clock::now()) && !resultsLost_) {
      resultsLost_ = true;
      console_.line("The results file " + text::utf8FromPath(results_->path()) +
                    " cannot be written: this and later results are only in the lines above and the update history.");
    }
  }

  void countersChanged(const station::Counters& counters) override { printCounters(counters, false); }
  void unitGone(int unit) override {
    if (lines_.erase(unit) != 0) redrawLines();
    outputs_.erase(unit);
    links_.erase(unit);
  }
  void stationStopped(const station::Counters& counters) override { printCounters(counters, true); }

 private:
  // What a unit under way shows on its line.
  struct UnitLine {
    std::string status;
    session::LineProgress progress;
    int attempt = 1;
    int maxRepeats = -1;
    std::string shown;  // the line as last drawn
    std::chrono::steady_clock::time_point drawn{};
  };

  static std::string repeatText(const UnitLine& line) {
    return "repeat " + std::to_string(line.attempt - 1) +
           (line.maxRepeats < 0 ? std::string() : " of " + std::to_string(line.maxRepeats));
  }

  std::string lineText(int unit, const UnitLine& line) {
    std::string text = "[" + links_[unit] + "] ";
    const session::LineProgress& p = line.progress;
    if (p.total != 0) {
      text += std::to_string(p.done * 100 / p.total) + "% (" + std::to_string(p.done) + "/" + std::to_string(p.total) +
              " lines";
      if (p.timeLeft) text += ", " + session::timeLeftText(*p.timeLeft);
      text += ")";
    } else {
      text += line.status;
    }
    if (line.attempt > 1) text += ", " + repeatText(line);
    return text;
  }

  // One line per unit under way at the bottom of the terminal, in the order
  // of the links' names, rewritten in place: the progress moves at most a
  // few times a second, a change of state at once.
  void drawLine(int unit, bool now) {
    if (!progressLines_) return;
    UnitLine& line = lines_.at(unit);
    const auto at = std::chrono::steady_clock::now();
    if (!now && at - line.drawn < kRedrawEvery) return;
    line.drawn = at;
    redrawLines();
  }

  void redrawLines() {
    if (!progressLines_) return;
    std::map<std::string, std::string> byLink;
    for (auto& [unit, line] : lines_) byLink[links_[unit]] = lineText(unit, line);
    std::vector<std::string> bars;
    for (auto& [link, text] : byLink) bars.push_back(std::move(text));
    if (bars == bars_) return;
    bars_ = bars;
    console_.setBars(std::move(bars));
  }

  PortOutput* output(int unit) {
    const auto found = outputs_.find(unit);
    return found == outputs_.end() ? nullptr : found->second.get();
  }

  void printResult(const station::UnitResult& r) {
    const std::string serial = r.serialNumber == 0 ? "?" : std::to_string(r.serialNumber);
    const std::string word = station::resultWord(r.kind);
    if (console_.json()) {
      console_.record(
          "\"type\":\"result\",\"time\":\"" + timeStamp() + "\",\"result\":\"" + word + "\",\"port\":\"" +
          text::jsonEscape(r.link) + "\",\"adapter\":\"" + text::jsonEscape(r.adapter) +
          "\",\"serial\":" + (r.serialNumber == 0 ? "null" : serial) + ",\"versionBefore\":\"" + r.versionBefore +
          "\",\"imageVersion\":\"" + r.imageVersion + "\",\"durationMs\":" + std::to_string(r.duration.count()) +
          ",\"repeats\":" + std::to_string(r.repeats) + ",\"code\":" + std::to_string(r.code) + ",\"text\":\"" +
          text::jsonEscape(r.text) + "\"" + ",\"leftInBootloader\":" + (r.leftInBootloader ? "true" : "false"));
      return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(r.duration.count()) / 1000.0);
    // Only a PASS that updated names the version written; any other result wrote none.
    std::string line = timeStamp() + " " + word + " " + r.link + " adapter " + (r.adapter.empty() ? "?" : r.adapter) +
                       " serial " + serial + " " + r.versionBefore + " -> " + r.imageVersion + " " + seconds +
                       " repeats " + std::to_string(r.repeats);
    if (!r.pass || r.alreadyCurrent) line += " \"" + r.text + "\"";
    if (r.leftInBootloader) line += std::string(" ") + engine::kLeftInBootloader;
    // Green for a PASS, red for a failure of the logger; the others are no verdict on it.
    const bool failed = r.kind == station::ResultKind::Fail;
    if (r.pass || failed) console_.finalLine(line, r.pass);
    else console_.line(line);
  }

  void printCounters(const station::Counters& c, bool final) {
    if (console_.json()) {
      console_.record("\"type\":\"counters\",\"passed\":" + std::to_string(c.passed) + ",\"alreadyCurrent\":" +
                      std::to_string(c.alreadyCurrent) + ",\"failed\":" + std::to_string(c.failed) +
                      ",\"unplugged\":" + std::to_string(c.unplugged) + ",\"stopped\":" + std::to_string(c.stopped) +
                      ",\"busyElsewhere\":" + std::to_string(c.busyElsewhere) +
                      ",\"leftInBootloader\":" + std::to_string(c.leftInBootloader) +
                      ",\"total\":" + std::to_string(c.total()) + ",\"final\":" + (final ? "true" : "false"));
      return;
    }
    std::string line = final ? station::stationStoppedLine(c) : station::countersLine(c);
    if (centralStatus_) {
      // The rows are safe in the local file; the operator learns only that
      // the site's server does not have them yet, and why.
      const std::string behind = centralStatus_();
      if (!behind.empty()) line += "; " + behind;
    }
    console_.line(line);
  }

  static constexpr std::chrono::milliseconds kRedrawEvery{250};

  Console& console_;
  bool progressLines_;
  std::shared_ptr<station::ResultsCsv> results_;
  std::function<std::string()> centralStatus_;
  bool resultsLost_ = false;
  std::map<int, UnitLine> lines_;  // the units under way, on a terminal
  std::vector<std::string> bars_;  // the lines drawn, in the order of the links
  std::map<int, std::string> links_;
  std::map<int, std::unique_ptr<PortOutput>> outputs_;
};

}  // namespace

int runStation(const StationPlan& plan, Console& console) {
  station::StationLoop loop(
      plan.watchDir, plan.interruptFd, plan.cancel,
      plan.takePortsAtStart ? station::StationLoop::PortsAtStart::Taken : station::StationLoop::PortsAtStart::Ignored);
  station::StationSetup setup = plan;
  setup.sink = loop.sink();
  ConsoleStationView view(console, plan.progressLines, plan.results, plan.centralStatus);
  station::Station station(std::move(setup), view);
  loop.run(station);
  return stationExitStatus(station.counters());
}

}  // namespace zorvik::cli
