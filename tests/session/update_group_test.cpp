// Several updates driven from one thread: each member's events reach its own
// session, each member keeps its own pause before a repeat, and a stop ends a
// pausing update at once. The pauses run on a clock the test moves; the
// runs are real, against simulated loggers on pseudo-terminals.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/event_queue.h"
#include "engine/update_error.h"
#include "session/update_group.h"
#include "sim/logger_for_image.h"
#include "tests/session/session_harness.h"
#include "tests/support/pty_check.h"

namespace zorvik::testing {
namespace {

using namespace std::chrono_literals;
using Clock = session::UpdateGroup::Clock;

struct TaggedEvent {
  int member;
  engine::RunEvent event;
};

class TaggedQueue final : public session::GroupSink, public engine::EventQueue<TaggedEvent> {
 public:
  void post(int member, engine::RunEvent event) noexcept override { push({member, std::move(event)}); }
};

enum class Logger { Answers, SilentFirstRun, NeverAnswers };

struct MemberCase {
  Logger logger;
  std::chrono::milliseconds pause;
  int maxRepeats = -1;
};

struct GroupCase {
  const char* name;
  std::vector<MemberCase> members;
  bool stopWhilePausing;
  // The members whose pauses ended, per move of the clock to the next pause end.
  std::vector<std::vector<int>> pauseEnds;
  std::vector<int> attempts;
  std::vector<session::Outcome> outcomes;
};

class UpdateGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string reason = ptyUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  }

  void build(const GroupCase& c) {
    queue = std::make_shared<TaggedQueue>();
    group = std::make_unique<session::UpdateGroup>(queue, [this] { return now; });
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      const MemberCase& m = c.members[i];
      loggers.push_back(std::make_unique<sim::SimulatedLogger>(sim::loggerFor(12)));
      ASSERT_TRUE(loggers.back()->start());
      if (m.logger == Logger::SilentFirstRun)
        loggers.back()->injectFault({sim::FaultKind::NoAnswer, sim::Request::IdentityQuery, 0, 5});
      if (m.logger == Logger::NeverAnswers)
        loggers.back()->injectFault({sim::FaultKind::NoAnswer, sim::Request::Any, 0, 1000000});
      views.push_back(std::make_unique<RecordingView>());
      session::SessionSetup setup;
      setup.repeatPause = m.pause;
      setup.maxRepeats = m.maxRepeats;
      session::UpdateSession& s = group->add(static_cast<int>(i), *views.back(), std::move(setup));
      engine::RunRequest request;
      request.port = loggers.back()->devicePath();
      request.sleeper = std::make_shared<link::NoPauses>();
      s.start(std::move(request));
    }
  }

  // True when no member's run is going: each update has ended or pauses.
  bool allWaiting(std::size_t members) const {
    for (std::size_t i = 0; i < members; ++i) {
      const session::UpdateSession& s = *group->find(static_cast<int>(i));
      if (s.running() && !s.pausing()) return false;
    }
    return true;
  }

  // Hands the runs' events back until every update has ended; the clock
  // moves only while every member that is still under way pauses.
  void drive(const GroupCase& c, std::vector<std::vector<int>>& pauseEnds) {
    const auto limit = std::chrono::steady_clock::now() + 120s;
    while (group->running()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the updates did not end";
      if (const auto item = queue->takeWithin(20ms)) {
        EXPECT_TRUE(group->handleEvent(item->member, item->event));
        continue;
      }
      if (!allWaiting(c.members.size())) continue;
      if (c.stopWhilePausing) {
        group->stopAll();
        EXPECT_FALSE(group->nextPauseEnd()) << "a stopped member keeps no pause";
        continue;
      }
      const auto due = group->nextPauseEnd();
      ASSERT_TRUE(due) << "every update waits, yet no pause is due";
      now = *due - 1ms;
      group->endDuePauses();
      ASSERT_TRUE(allWaiting(c.members.size())) << "a pause ended before its time";
      now = *due;
      std::vector<int> ended;
      for (std::size_t i = 0; i < c.members.size(); ++i) {
        if (group->find(static_cast<int>(i))->pausing()) ended.push_back(static_cast<int>(i));
      }
      group->endDuePauses();
      std::erase_if(ended, [this](int m) { return group->find(m)->pausing(); });
      pauseEnds.push_back(ended);
    }
  }

  Clock::time_point now{};  // the group's clock, moved by the test
  std::shared_ptr<TaggedQueue> queue;
  std::vector<std::unique_ptr<sim::SimulatedLogger>> loggers;
  std::vector<std::unique_ptr<RecordingView>> views;
  // Last, so that it goes first: its runs end before their loggers and views do.
  std::unique_ptr<session::UpdateGroup> group;
};

TEST_F(UpdateGroupTest, EachMemberKeepsItsOwnPauseOnTheGroupsClock) {
  const auto cancelled = engine::errorValue(engine::ErrorCode::Cancelled);
  const auto noAnswer = engine::errorValue(engine::ErrorCode::NoAnswer);
  // clang-format off
  const GroupCase cases[] = {
      {"a logger that answers makes no pause", {{Logger::Answers, 1500ms}}, false, {}, {1}, {0}},
      {"the shorter pause ends first, whoever began first",
       {{Logger::SilentFirstRun, 3000ms}, {Logger::SilentFirstRun, 1000ms}}, false, {{1}, {0}}, {2, 2}, {0, 0}},
      {"equal pauses end together", {{Logger::SilentFirstRun, 1500ms}, {Logger::SilentFirstRun, 1500ms}}, false,
       {{0, 1}}, {2, 2}, {0, 0}},
      {"a pause holds up no other member", {{Logger::SilentFirstRun, 1500ms}, {Logger::Answers, 1500ms}}, false,
       {{0}}, {2, 1}, {0, 0}},
      {"a stop during the pause ends the update without its repeat", {{Logger::SilentFirstRun, 1500ms}}, true, {},
       {1}, {cancelled}},
      {"the repeats run out after the pause", {{Logger::NeverAnswers, 1500ms, 1}}, false, {{0}}, {2}, {noAnswer}},
  };
  // clang-format on
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    now = Clock::time_point{};
    build(c);
    std::vector<std::vector<int>> pauseEnds;
    drive(c, pauseEnds);
    EXPECT_EQ(pauseEnds, c.pauseEnds);
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      const session::UpdateSession& s = *group->find(static_cast<int>(i));
      EXPECT_EQ(s.attempts(), c.attempts[i]) << "member " << i;
      EXPECT_EQ(s.outcome(), c.outcomes[i]) << "member " << i;
      EXPECT_EQ(views[i]->withPrefix("report: Start at serial port ").size(), static_cast<std::size_t>(c.attempts[i]))
          << "member " << i << ": its runs are drawn in its own view";
    }
    group.reset();
    views.clear();
    loggers.clear();
  }
}

// An event of a member gone from the group finds no session to draw into.
TEST_F(UpdateGroupTest, AnEventOfAMemberRemovedIsDropped) {
  build({"one", {{Logger::NeverAnswers, 1500ms}}, false, {}, {}, {}});
  group->remove(0);
  EXPECT_FALSE(group->running());
  EXPECT_FALSE(group->handleEvent(0, engine::RunEvent{engine::kEvProgress, 10}));
  EXPECT_FALSE(group->nextPauseEnd());
}

}  // namespace
}  // namespace zorvik::testing
