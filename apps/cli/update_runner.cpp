/*
 * Runs one update per port of a plan at once and reports each port's end. Each run posts its
 * events through PortQueue, which tags them with the port index; runUpdates takes them one at a
 * time on the calling thread and hands them to the UpdateGroup, which also ends the pauses between
 * repeats. Every port's session is added before any is started, and each port is reported once,
 * when its session has an outcome and no longer runs.
 */
#include "apps/cli/update_runner.h"

#include <optional>

#include "engine/event_queue.h"
#include "engine/event_texts.h"
#include "engine/update_error.h"
#include "session/update_group.h"

namespace zorvik::cli {
namespace {

struct TaggedEvent {
  int port;
  engine::RunEvent event;
};

// The runs' events, tagged with their port, on their way to the main thread.
class PortQueue final : public session::GroupSink, public engine::EventQueue<TaggedEvent> {
 public:
  void post(int port, engine::RunEvent event) noexcept override {
    try {
      push({port, std::move(event)});
    } catch (...) {
      // Out of memory for one event: nothing sensible is left to tell anyone.
    }
  }
};

std::vector<std::unique_ptr<PortOutput>> outputsFor(const UpdatePlan& plan, Console& console) {
  std::vector<std::unique_ptr<PortOutput>> outputs;
  for (std::size_t i = 0; i < plan.ports.size(); ++i) {
    outputs.push_back(std::make_unique<PortOutput>(console, i, plan.ports[i], plan.ports.size() > 1));
  }
  return outputs;
}

void startSessions(const UpdatePlan& plan, const std::vector<std::unique_ptr<PortOutput>>& outputs,
                   session::UpdateGroup& group) {
  for (std::size_t i = 0; i < plan.ports.size(); ++i) {
    session::SessionSetup setup;
    setup.repeatPause = plan.repeatPause;
    setup.workers = plan.workers;
    setup.explain = plan.explain;
    setup.clock = plan.clock;
    if (plan.recorders) setup.recorder = plan.recorders();
    setup.maxRepeats = plan.maxRepeats;
    // Nobody watches a script's repeats: a port that never answers ends it.
    setup.silentRuns = session::kSilentPortRuns;
    group.add(static_cast<int>(i), *outputs[i], std::move(setup));
  }
  for (std::size_t i = 0; i < plan.ports.size(); ++i) {
    engine::RunRequest request;
    request.port = plan.ports[i];
    request.options = plan.options;
    request.images = plan.images;
    // Each request gets its own child of the plan's token, so cancelling the plan cancels every
    // port's run.
    request.cancel = plan.cancel.child();
    request.sleeper = plan.sleeper;
    // traces may be shorter than ports; a port past its end runs without a trace.
    if (i < plan.traces.size()) request.trace = plan.traces[i];
    if (plan.warnBefore) {
      const auto warning = plan.warnBefore(plan.ports[i]);
      if (warning) outputs[i]->note(warning->reason + ": " + warning->fix);
    }
    group.find(static_cast<int>(i))->start(std::move(request));
  }
}

// What --read-info found, in one line; none for any other end.
std::optional<std::string> readInfoAnswer(std::int32_t outcome, const engine::RunSummary& found,
                                          const images::ImageSource& images) {
  // Only the InfoOnly outcome with an image index of 0 or more gives an answer: image 2 gives
  // "would get image 2: " followed by that image's class and version.
  if (outcome != engine::errorValue(engine::ErrorCode::InfoOnly) || found.image < 0) return std::nullopt;
  return "would get image " + std::to_string(found.image) + ": " + engine::classAndVersion(images.header(found.image));
}

}  // namespace

// A logger found already current passed: nothing failed.
int exitStatusFor(std::int32_t outcome) {
  if (engine::isPassingOutcome(outcome)) return 0;
  // A failing outcome that is a known error code becomes the exit status as it is; anything else
  // becomes 1.
  return engine::isErrorCode(outcome) ? outcome : 1;
}

std::vector<int> runUpdates(const UpdatePlan& plan, Console& console) {
  auto queue = std::make_shared<PortQueue>();
  const std::vector<std::unique_ptr<PortOutput>> outputs = outputsFor(plan, console);
  session::UpdateGroup group(queue);
  startSessions(plan, outputs, group);
  std::vector<bool> reported(outputs.size(), false);
  // Statuses start at 1, so a port that is never reported counts as failed.
  std::vector<int> statuses(outputs.size(), 1);
  for (;;) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const session::UpdateSession& s = *group.find(static_cast<int>(i));
      if (!reported[i] && s.outcome() && !s.running()) {
        statuses[i] = exitStatusFor(*s.outcome());
        if (const auto found = readInfoAnswer(*s.outcome(), s.summary(), plan.images)) outputs[i]->answer(*found);
        outputs[i]->finished(statuses[i]);
        reported[i] = true;
      }
    }
    // The reports above come before this test, so a session that ended with the last event is
    // still reported on the pass that leads to the break.
    if (!group.running()) break;
    // take waits at most until the next pause ends; when no event comes by then, endDuePauses
    // still runs so that a repeat starts on time.
    if (auto item = queue->take(group.nextPauseEnd())) group.handleEvent(item->port, item->event);
    group.endDuePauses();
  }
  return statuses;
}

}  // namespace zorvik::cli
