// Several updates at once, one session per member, driven by one thread:
// the command line's ports and a station's units. The runs post into one
// sink, each event tagged with its member; the driving thread hands the
// events back (handleEvent), waits for the earliest pause to end
// (nextPauseEnd) and lets the pauses that are over end (endDuePauses). Each
// member keeps its own pause, so a pause on one port never holds up another.
//
// Thread safety: a group is used by one thread, like the sessions in it. Only
// the sink is called from the runs' threads.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "engine/events.h"
#include "session/update_session.h"

namespace zorvik::session {

// Where a group's runs post their events, tagged with their member. Called
// from the runs' threads: must not block on the driving thread, and must
// deliver the events of one member in posting order.
class GroupSink {
 public:
  virtual ~GroupSink() = default;
  virtual void post(int member, engine::RunEvent event) noexcept = 0;
};

class UpdateGroup {
 public:
  using Clock = std::chrono::steady_clock;

  explicit UpdateGroup(std::shared_ptr<GroupSink> sink, std::function<Clock::time_point()> now = Clock::now);
  // The sessions cancel their runs and wait for them as they go.
  ~UpdateGroup();
  UpdateGroup(const UpdateGroup&) = delete;
  UpdateGroup& operator=(const UpdateGroup&) = delete;

  // A session for `member`, drawn by `view` (which must outlive it; its
  // startPause is never called: the group keeps the pause). The session's
  // runs post through the group's sink; setup.sink is not used. A member
  // already there is replaced.
  UpdateSession& add(int member, SessionView& view, SessionSetup setup);
  // Ends the member's session (its run is cancelled and waited for).
  void remove(int member);
  UpdateSession* find(int member);
  const UpdateSession* find(int member) const;

  // One event a member's run posted; false, and dropped, when the member is
  // no longer in the group.
  bool handleEvent(int member, const engine::RunEvent& event);
  // When endDuePauses is due next; none while no member is pausing.
  std::optional<Clock::time_point> nextPauseEnd() const;
  // The members whose pause is over go on with their next run.
  void endDuePauses();
  // Ends the member's update for good: no repeat follows, a pause ends at once.
  void stop(int member);
  void stopAll();
  // Cancels every run and forgets the updates without waiting (for a front
  // end that goes away).
  void abandonAll();
  // Waits up to `limit` in all for the runs in progress to end and release
  // their ports, without handling their events; true when none is left.
  bool waitForRuns(std::chrono::milliseconds limit);
  // Any member's update under way (a pause counts).
  bool running() const;

 private:
  struct Member;
  std::shared_ptr<GroupSink> sink_;
  std::function<Clock::time_point()> now_;
  std::map<int, std::unique_ptr<Member>> members_;
};

}  // namespace zorvik::session
