#include "station/production_station.h"

#include <algorithm>
#include <functional>
#include <system_error>
#include <utility>

#include "engine/logger_state_texts.h"
#include "images/version_text.h"
#include "session/session_view.h"
#include "session/update_session.h"

namespace zorvik::station {
namespace {

std::string imageVersionText(const images::ImageSource& images, int image) {
  if (image < 0) return "-";
  const images::ImageHeader h = images.header(image);
  return images::versionText(h.versionHigh, h.versionLow);
}

}  // namespace

// A unit's record of its update, as the history keeps it: where the station
// knows better than the final message why the update ended (the adapter was
// pulled out, the station stopped, the port was busy elsewhere), the result
// text says so; the code stays the run's. The end is written when the
// station has decided the unit's result, which may be a moment after the
// update ended (see Station::awaitLinks).
class Station::UnitRecorder final : public session::UpdateRecorder {
 public:
  // `stationText`: the station's own text of the unit's result, if any.
  UnitRecorder(std::shared_ptr<session::UpdateRecorder> inner, std::function<std::string()> stationText)
      : inner_(std::move(inner)), stationText_(std::move(stationText)) {}
  // Whatever ends a station, an update's end is not lost with it: written
  // with the text it had when the update ended (the unit may be gone).
  ~UnitRecorder() override {
    if (ended_) inner_->updateEnded(ended_->first, ended_->second);
  }
  UnitRecorder(const UnitRecorder&) = delete;
  UnitRecorder& operator=(const UnitRecorder&) = delete;

  std::optional<std::string> updateStarted(const engine::RunRequest& request) override {
    return noted(inner_->updateStarted(request));
  }
  std::optional<std::string> serialNumberRead(const engine::RunRequest& request, std::uint32_t serialNumber) override {
    return noted(inner_->serialNumberRead(request, serialNumber));
  }
  std::optional<std::string> updateEnded(const engine::RunRequest& request,
                                         const session::UpdateEnding& ending) override {
    ended_.emplace(request, told(ending));
    return std::nullopt;
  }
  // Writes the end held back, with the station's text as it stands now. A
  // problem comes back only if the update's session has not shown one yet.
  std::optional<std::string> release() {
    if (!ended_) return std::nullopt;
    auto [request, ending] = std::move(*ended_);
    ended_.reset();
    const std::optional<std::string> problem = inner_->updateEnded(request, told(ending));
    return problemShown_ ? std::nullopt : noted(problem);
  }

 private:
  std::optional<std::string> noted(std::optional<std::string> problem) {
    if (problem) problemShown_ = true;
    return problem;
  }

  session::UpdateEnding told(session::UpdateEnding ending) const {
    if (std::string text = stationText_(); !text.empty()) {
      ending.skipped = text == kBusyElsewhereText;
      ending.finalText = std::move(text);
    }
    return ending;
  }

  std::shared_ptr<session::UpdateRecorder> inner_;
  std::function<std::string()> stationText_;
  std::optional<std::pair<engine::RunRequest, session::UpdateEnding>> ended_;
  bool problemShown_ = false;  // the session shows one problem per update
};

namespace {

bool wasCurrent(std::optional<std::int32_t> outcome) {
  return outcome == engine::errorValue(engine::ErrorCode::AlreadyCurrent);
}

// The line itself went: the port failed, or was gone when a repeat opened it.
// Pulling an adapter out looks like this before its link vanishes.
bool lineLost(const engine::RunEvent& event) {
  if (event.code != engine::kEvError) return false;
  return event.value == engine::errorValue(engine::ErrorCode::PortIo) ||
         (event.value == engine::errorValue(engine::ErrorCode::PortNotReady) &&
          event.failure.kind == link::FailureKind::NotFound);
}

// Another program holds the port: the run could not even open it.
bool heldElsewhere(const engine::RunEvent& event) {
  return event.code == engine::kEvError && event.value == engine::errorValue(engine::ErrorCode::PortNotReady) &&
         event.failure.kind == link::FailureKind::Busy;
}

}  // namespace

std::string stationText(ResultKind kind) {
  switch (kind) {
    case ResultKind::Unplugged:
      return kUnpluggedText;
    case ResultKind::Stopped:
      return kStoppedText;
    case ResultKind::BusyElsewhere:
      return kBusyElsewhereText;
    case ResultKind::Pass:
    case ResultKind::Fail:
      break;
  }
  return {};
}

const char* resultWord(ResultKind kind) {
  switch (kind) {
    case ResultKind::Pass:
      return "PASS";
    case ResultKind::Fail:
      return "FAIL";
    case ResultKind::Unplugged:
      return "UNPLUGGED";
    case ResultKind::Stopped:
      return "STOPPED";
    case ResultKind::BusyElsewhere:
      return "SKIPPED";
  }
  return "FAIL";
}

int stationExitStatus(const Counters& counters) {
  if (counters.failed != 0) return 1;
  return counters.leftInBootloader != 0 ? 3 : 0;
}

// ---- One unit: a logger on one port link ------------------------------------
//
// The session's view for that unit: it passes the drawing on to the
// station's view with the unit's number. The station's update group keeps
// the unit's pause.

class Station::Unit final : public session::SessionView {
 public:
  enum class State {
    Running,       // its update is under way, or has ended and waits for its result
    AwaitingLink,  // its update lost the line: is the adapter being pulled out?
    Ended,         // its result is out; its link is still there
    Gone,          // its link vanished before its result: it ends as unplugged
  };

  Unit(StationView& view, UnitStart start) : view_(view), start_(std::move(start)) {}

  session::UpdateSession* session = nullptr;  // the group's, for as long as the unit is there
  std::shared_ptr<UnitRecorder> recorder;     // null: no history
  State state = State::Running;
  bool lineLost = false;           // the last run ended because the port failed or went
  Clock::time_point linkDeadline;  // AwaitingLink: until when its link may still vanish
  std::filesystem::path device;    // where its link leads; empty when it leads nowhere
  Clock::time_point started = Clock::now();
  engine::RunSummary identified;
  bool busyElsewhere = false;

  const UnitStart& start() const { return start_; }
  int id() const { return start_.unit; }

  void report(const std::string& text) override { view_.unitReport(id(), text); }
  void note(const std::string& text) override { view_.unitNote(id(), text); }
  void explain(const std::string& reason, const std::string& fix) override { view_.unitExplain(id(), reason, fix); }
  void setStatus(const std::string& text) override { view_.unitStatus(id(), text); }
  void setProgress(int percent) override { view_.unitProgress(id(), percent); }
  void setLineProgress(const session::LineProgress& p) override { view_.unitLineProgress(id(), p); }
  void setTaskbarTitle(const std::string&) override {}
  // The result stands for the final message, and the station beeps once per
  // result rather than where a single update would.
  void showMessage(const std::string&) override {}
  void beep() override {}
  void showControls(const session::Controls&) override {}
  void startPause(std::chrono::milliseconds) override {}
  void attemptStarted(int attempt) override { view_.unitAttemptStarted(id(), attempt); }
  void eventArrived(const engine::RunEvent& event, const engine::EventPresentation& p) override {
    view_.unitEvent(id(), event, p);
  }

 private:
  StationView& view_;
  UnitStart start_;
};

// ---- The station --------------------------------------------------------------

Station::Station(StationSetup setup, StationView& view) : setup_(std::move(setup)), view_(view), group_(setup_.sink) {}

// The units' sessions cancel their runs and wait for them as they go.
Station::~Station() = default;

void Station::begin() {
  StationStart start;
  start.watchDir = setup_.watchDir;
  start.links = setup_.links.words();
  start.imagePolicy = setup_.imagePolicy;
  start.maxRepeats = setup_.maxRepeats;
  start.keepCurrentAtStart = setup_.keepCurrentAtStart;
  view_.stationStarted(start);
}

void Station::linksChanged(const std::vector<ports::LinkChange>& changes) {
  const bool atStart = std::exchange(firstLook_, false);
  for (const auto& change : changes) {
    // udev makes a link under a hidden name and renames it into place: only
    // the link that stays is a logger plugged in.
    if (isTemporaryLinkName(change.name)) continue;
    // A link that vanished can no longer be asked what it led to; one the
    // station did not take is not among its units either.
    if (change.kind == ports::LinkChange::Kind::Vanished) unplugged(change.name);
    else if (setup_.links.takes(setup_.watchDir / change.name)) plugged(change.name, atStart);
  }
  settle();
}

void Station::unitEvent(int unit, const engine::RunEvent& event) {
  const auto found = units_.find(unit);
  if (found != units_.end()) {
    Unit& u = *found->second;
    if (heldElsewhere(event)) u.busyElsewhere = true;
    if (engine::isFinalEvent(event.code)) u.lineLost = lineLost(event);
    group_.handleEvent(unit, event);
    if (u.session->summary() != u.identified) {
      u.identified = u.session->summary();
      view_.unitIdentified(unit, u.identified);
    }
  }
  settle();
}

void Station::timePassed() { settle(); }

std::optional<Clock::time_point> Station::nextDeadline() const {
  std::optional<Clock::time_point> next = group_.nextPauseEnd();
  for (const auto& [id, unit] : units_) {
    if (unit->state != Unit::State::AwaitingLink) continue;
    if (!next || unit->linkDeadline < *next) next = unit->linkDeadline;
  }
  return next;
}

void Station::stop() {
  stopping_ = true;
  group_.stopAll();
  settle();
}

bool Station::waitForRuns(std::chrono::milliseconds limit) { return group_.waitForRuns(limit); }

void Station::abandon() {
  stopping_ = true;
  group_.abandonAll();
}

bool Station::running() const { return group_.running(); }

void Station::plugged(const std::string& link, bool atStart) {
  if (stopping_ || aliases_.contains(link)) return;
  if (const auto old = byLink_.find(link); old != byLink_.end()) {
    // Gone and back (or another logger on it) before the old unit ended.
    if (units_.at(old->second)->state == Unit::State::Gone) waitingLinks_.insert(link);
    return;
  }
  std::error_code ec;
  std::filesystem::path device = std::filesystem::canonical(setup_.watchDir / link, ec);
  if (ec) device.clear();
  if (aliasOfUnit(link, device)) return;
  UnitStart start;
  start.unit = nextId_++;
  start.link = link;
  start.port = (setup_.watchDir / link).string();
  start.adapter = ports::serialFromByIdName(link);
  start.maxRepeats = setup_.maxRepeats;
  start.pluggedAtStart = atStart;
  start.skipCurrent = setup_.options.skipCurrent || (atStart && setup_.keepCurrentAtStart);
  auto unit = std::make_unique<Unit>(view_, start);
  unit->device = std::move(device);
  session::SessionSetup setup;
  setup.workers = setup_.workers;
  setup.repeatPause = setup_.repeatPause;
  setup.maxRepeats = start.maxRepeats;
  // A unit whose port never answers must not hold its tile and port for good.
  setup.silentRuns = session::kSilentPortRuns;
  if (setup_.recorders) {
    const Unit* u = unit.get();
    // The session has its outcome by the time it tells the recorder.
    unit->recorder = std::make_shared<UnitRecorder>(setup_.recorders(), [this, u] { return ownText(*u); });
    setup.recorder = unit->recorder;
  }
  setup.explain = setup_.explain;
  unit->session = &group_.add(start.unit, *unit, std::move(setup));
  view_.unitStarted(start);
  engine::RunRequest request;
  request.port = start.port;
  request.adapterSerial = start.adapter;
  request.options = setup_.options;
  request.options.skipCurrent = start.skipCurrent;
  request.images = setup_.images;
  request.cancel = setup_.cancel.child();
  if (setup_.sleeper) request.sleeper = setup_.sleeper;
  Unit& started = *unit;
  byLink_[link] = start.unit;
  units_[start.unit] = std::move(unit);
  started.session->start(std::move(request));
}

// An adapter pulled out in the middle of its update: the run ends at its
// next exchange (on real hardware the port usually fails first), and the
// port makes no repeat. A link gone after its update frees the port.
void Station::unplugged(const std::string& link) {
  // A link that came back while its old unit was ending, gone again.
  waitingLinks_.erase(link);
  if (aliases_.erase(link) != 0) return;
  const auto found = byLink_.find(link);
  if (found == byLink_.end()) return;
  Unit& unit = *units_.at(found->second);
  if (unit.state != Unit::State::Ended) {
    unit.state = Unit::State::Gone;
    group_.stop(unit.id());
    return;
  }
  forgetUnit(found->second);
}

// Two links to one port (a folder that holds a port's by-id and by-path
// links, say) are one logger: the second link is noted on the unit the
// first one started, and starts nothing. Its own update would only find
// the port held by this very station.
bool Station::aliasOfUnit(const std::string& link, const std::filesystem::path& device) {
  if (device.empty()) return false;
  for (const auto& [id, unit] : units_) {
    if (unit->device != device || unit->state == Unit::State::Gone) continue;
    aliases_[link] = id;
    view_.unitNote(id, "The same port is linked as " + link + " too: this logger is updated once, here.");
    return true;
  }
  return false;
}

// The unit's link has gone after its update: its port is free for the next
// logger, which may already be waiting on that link.
void Station::forgetUnit(int id) {
  const std::string link = units_.at(id)->start().link;
  std::erase_if(aliases_, [id](const auto& alias) { return alias.second == id; });
  byLink_.erase(link);
  group_.remove(id);
  units_.erase(id);
  view_.unitGone(id);
  if (waitingLinks_.erase(link) != 0) plugged(link, false);
}

// After everything fed in: the pauses that are over, the units that have
// ended, and the end of a stopped station.
void Station::settle() {
  group_.endDuePauses();
  awaitLinks();
  reportEnded();
  if (finished() && !stoppedShown_) {
    stoppedShown_ = true;
    view_.stationStopped(counters_);
  }
}

// On real hardware a pulled adapter fails its port first; its link goes a
// moment later, when the system has noticed. Until then (or until the
// station stops) an update that lost its line waits for its result, so
// that it is counted as unplugged rather than as a failed logger.
void Station::awaitLinks() {
  if (stopping_) return;
  const auto now = Clock::now();
  for (auto& [id, unit] : units_) {
    if (unit->state != Unit::State::Running || unit->session->running() || !unit->lineLost) continue;
    unit->state = Unit::State::AwaitingLink;
    unit->linkDeadline = now + setup_.unplugGrace;
  }
}

// An update has ended and nothing more is awaited before its result.
bool Station::resultDue(const Unit& unit) const {
  if (unit.state == Unit::State::Ended || unit.session->running()) return false;
  if (unit.state == Unit::State::AwaitingLink) return stopping_ || Clock::now() >= unit.linkDeadline;
  return true;
}

void Station::reportEnded() {
  std::vector<int> gone;
  for (auto& [id, unit] : units_) {
    if (!resultDue(*unit)) continue;
    const bool unplugged = unit->state == Unit::State::Gone;
    if (unit->recorder) {
      if (const auto problem = unit->recorder->release()) view_.unitNote(id, *problem);
    }
    const UnitResult result = resultOf(*unit);
    unit->state = Unit::State::Ended;
    count(result.kind);
    if (result.alreadyCurrent) ++counters_.alreadyCurrent;
    if (result.leftInBootloader) ++counters_.leftInBootloader;
    view_.unitResult(result);
    view_.countersChanged(counters_);
    // A unit whose link is already gone frees its port at once; one that
    // found another logger on its link makes way for that logger's unit.
    if (unplugged) gone.push_back(id);
    else if (result.code == engine::errorValue(engine::ErrorCode::OtherLogger) && !stopping_) {
      waitingLinks_.insert(unit->start().link);
      gone.push_back(id);
    }
  }
  for (const int id : gone) forgetUnit(id);
}

void Station::count(ResultKind kind) {
  switch (kind) {
    case ResultKind::Pass:
      ++counters_.passed;
      break;
    case ResultKind::Fail:
      ++counters_.failed;
      break;
    case ResultKind::Unplugged:
      ++counters_.unplugged;
      break;
    case ResultKind::Stopped:
      ++counters_.stopped;
      break;
    case ResultKind::BusyElsewhere:
      ++counters_.busyElsewhere;
      break;
  }
}

// An update that ended by itself keeps its outcome; one the station ended
// (the link went, the operator stopped it) or that never got its port says
// why instead of failing the logger.
ResultKind Station::kindOf(const Unit& unit) const {
  if (unit.state == Unit::State::Gone) return ResultKind::Unplugged;
  const auto outcome = unit.session->outcome();
  if (outcome && engine::isPassingOutcome(*outcome)) return ResultKind::Pass;
  if (unit.busyElsewhere) return ResultKind::BusyElsewhere;
  // Only the station cancels its units' runs: by stop(), or through its
  // cancel token straight from a signal, which a run may notice before the
  // station's loop has called stop().
  if (outcome == engine::errorValue(engine::ErrorCode::Cancelled)) return ResultKind::Stopped;
  return ResultKind::Fail;
}

// What the station says of a unit's result in place of the final message;
// empty where the final message says it.
std::string Station::ownText(const Unit& unit) const {
  if (wasCurrent(unit.session->outcome())) return kAlreadyCurrentText;
  return stationText(kindOf(unit));
}

UnitResult Station::resultOf(const Unit& unit) const {
  const session::UpdateSession& s = *unit.session;
  const engine::RunSummary& summary = s.summary();
  UnitResult r;
  r.unit = unit.id();
  r.link = unit.start().link;
  r.adapter = unit.start().adapter;
  r.kind = kindOf(unit);
  r.unplugged = r.kind == ResultKind::Unplugged;
  r.pass = r.kind == ResultKind::Pass;
  r.alreadyCurrent = r.pass && wasCurrent(s.outcome());
  r.serialNumber = summary.serialNumber;
  // 0: the logger's version was never read.
  r.versionBefore = summary.applicationVersion == 0 ? "?" : images::versionWordText(summary.applicationVersion);
  r.imageVersion = r.pass && !r.alreadyCurrent ? imageVersionText(setup_.images, summary.image) : "-";
  r.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - unit.started);
  r.repeats = s.attempts() - 1;
  r.code = s.outcome().value_or(1);
  const std::string own = ownText(unit);
  r.text = own.empty() ? s.finalText() : own;
  r.leftInBootloader = !r.pass && engine::leftInBootloader(summary.loggerState);
  return r;
}

}  // namespace zorvik::station
