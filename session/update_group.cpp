/*
 * Runs several update sessions side by side from one thread, each member keyed by an int. A
 * member's runs post through a MemberSink, which tags each event with the member and passes it to
 * the shared GroupSink. Its session draws through a PauseKeepingView, which passes every call to
 * the member's view except startPause; that call becomes a pause end time kept on the member. The
 * driving thread hands events back with handleEvent, sleeps until nextPauseEnd and calls
 * endDuePauses. stop, stopAll and abandonAll clear a pending pause before telling the session.
 */
#include "session/update_group.h"

#include <algorithm>
#include <utility>

namespace zorvik::session {
namespace {

// One member's runs post into the group's sink, tagged with the member.
class MemberSink final : public engine::EventSink {
 public:
  MemberSink(std::shared_ptr<GroupSink> sink, int member) : sink_(std::move(sink)), member_(member) {}
  // The tag is fixed when the member is added, so a removed member's late events still carry its
  // number; handleEvent then drops them.
  void post(engine::RunEvent event) noexcept override { sink_->post(member_, std::move(event)); }

 private:
  std::shared_ptr<GroupSink> sink_;
  int member_;
};

// Passes the drawing on to the member's own view and keeps the pause.
class PauseKeepingView final : public SessionView {
 public:
  using SetPause = std::function<void(std::chrono::milliseconds)>;
  PauseKeepingView(SessionView& inner, SetPause setPause) : inner_(inner), setPause_(std::move(setPause)) {}

  void report(const std::string& text) override { inner_.report(text); }
  void note(const std::string& text) override { inner_.note(text); }
  void explain(const std::string& reason, const std::string& fix) override { inner_.explain(reason, fix); }
  void setStatus(const std::string& text) override { inner_.setStatus(text); }
  void setProgress(int percent) override { inner_.setProgress(percent); }
  void setLineProgress(const LineProgress& progress) override { inner_.setLineProgress(progress); }
  void setTaskbarTitle(const std::string& title) override { inner_.setTaskbarTitle(title); }
  void setCaption(const std::string& caption) override { inner_.setCaption(caption); }
  void loggerLeft(const std::string& text) override { inner_.loggerLeft(text); }
  void showMessage(const std::string& text) override { inner_.showMessage(text); }
  void beep() override { inner_.beep(); }
  void showControls(const Controls& controls) override { inner_.showControls(controls); }
  // The only call not passed on: the group times the pause, so the member's own view never sees
  // startPause.
  void startPause(std::chrono::milliseconds pause) override { setPause_(pause); }
  void portHint(const Explanation& hint) override { inner_.portHint(hint); }
  void attemptStarted(int attempt) override { inner_.attemptStarted(attempt); }
  void eventArrived(const engine::RunEvent& event, const engine::EventPresentation& p) override {
    inner_.eventArrived(event, p);
  }

 private:
  SessionView& inner_;
  SetPause setPause_;
};

}  // namespace

struct UpdateGroup::Member {
  std::optional<Clock::time_point> pauseEnds;
  PauseKeepingView view;
  // Last, so that it goes first: its run must not draw into a view that is gone.
  std::unique_ptr<UpdateSession> session;

  // The lambda keeps `this`. A Member lives behind a unique_ptr and is never moved, so the pointer
  // stays good as long as its view.
  Member(SessionView& inner, const std::function<Clock::time_point()>& now)
      : view(inner, [this, now](std::chrono::milliseconds pause) { pauseEnds = now() + pause; }) {}
};

UpdateGroup::UpdateGroup(std::shared_ptr<GroupSink> sink, std::function<Clock::time_point()> now)
    : sink_(std::move(sink)), now_(std::move(now)) {}

UpdateGroup::~UpdateGroup() = default;

UpdateSession& UpdateGroup::add(int member, SessionView& view, SessionSetup setup) {
  // The Member is built before its session because the session holds a reference to m->view.
  auto m = std::make_unique<Member>(view, now_);
  // Any sink in setup is replaced, so every run's events reach the group's sink with their tag.
  setup.sink = std::make_shared<MemberSink>(sink_, member);
  m->session = std::make_unique<UpdateSession>(m->view, std::move(setup));
  UpdateSession& session = *m->session;
  // Assigning over an existing member destroys the old Member and its session, which cancels that
  // session's run.
  members_[member] = std::move(m);
  return session;
}

void UpdateGroup::remove(int member) { members_.erase(member); }

UpdateSession* UpdateGroup::find(int member) {
  const auto found = members_.find(member);
  return found == members_.end() ? nullptr : found->second->session.get();
}

const UpdateSession* UpdateGroup::find(int member) const {
  const auto found = members_.find(member);
  return found == members_.end() ? nullptr : found->second->session.get();
}

bool UpdateGroup::handleEvent(int member, const engine::RunEvent& event) {
  UpdateSession* session = find(member);
  if (!session) return false;
  session->handleEvent(event);
  return true;
}

std::optional<UpdateGroup::Clock::time_point> UpdateGroup::nextPauseEnd() const {
  std::optional<Clock::time_point> next;
  for (const auto& [id, m] : members_) {
    // The earliest end over all pausing members; nullopt when none is pausing.
    if (m->pauseEnds && (!next || *m->pauseEnds < *next)) next = m->pauseEnds;
  }
  return next;
}

void UpdateGroup::endDuePauses() {
  const auto now = now_();
  for (auto& [id, m] : members_) {
    // An end equal to now counts as due. The end is reset before pauseOver so that a new pause set
    // during that call, through the view, is not wiped out.
    if (m->pauseEnds && *m->pauseEnds <= now) {
      m->pauseEnds.reset();
      m->session->pauseOver();
    }
  }
}

void UpdateGroup::stop(int member) {
  const auto found = members_.find(member);
  if (found == members_.end()) return;
  // Cleared so that endDuePauses never restarts a stopped member; the session's stop ends a
  // pausing update at once.
  found->second->pauseEnds.reset();
  found->second->session->stop();
}

void UpdateGroup::stopAll() {
  for (auto& [id, m] : members_) {
    m->pauseEnds.reset();
    m->session->stop();
  }
}

void UpdateGroup::abandonAll() {
  for (auto& [id, m] : members_) {
    m->pauseEnds.reset();
    m->session->abandon();
  }
}

bool UpdateGroup::waitForRuns(std::chrono::milliseconds limit) {
  // One deadline for all members, read from the steady clock rather than the group's now function.
  // Each wait gets only what the earlier ones left, clamped at zero, and the loop returns false at
  // the first run still going.
  const auto deadline = Clock::now() + limit;
  for (auto& [id, m] : members_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!m->session->waitForRun(std::max(left, std::chrono::milliseconds(0)))) return false;
  }
  return true;
}

bool UpdateGroup::running() const {
  // Asks each session in turn; per the header, a member that is pausing counts as running.
  return std::any_of(members_.begin(), members_.end(), [](const auto& m) { return m.second->session->running(); });
}

}  // namespace zorvik::session
