// What a screen reader is told without asking: the events the updater raises
// for assistive technology (an alert appearing, a name changing, a live
// region speaking), heard from outside through a hook as a screen reader
// hears them.
#include <algorithm>
#include <deque>
#include <string_view>
#include <utility>

#include "tests/wine/pilot/pilot.h"

namespace zorvik::pilot {

namespace {

constexpr std::pair<DWORD, std::string_view> kKinds[] = {
    {EVENT_SYSTEM_ALERT, "alert"},
    {EVENT_OBJECT_NAMECHANGE, "name-change"},
    {EVENT_OBJECT_DESCRIPTIONCHANGE, "description-change"},
    {EVENT_OBJECT_LIVEREGIONCHANGED, "live-region"},
};

struct Heard {
  DWORD event;
  HWND window;
};

// The hook calls back without a context of its own; the pilot has one thread.
std::deque<Heard>& heard() {
  static std::deque<Heard> events;
  return events;
}

void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  if (object != OBJID_CLIENT || child != CHILDID_SELF) return;
  const bool wanted =
      std::any_of(std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return k.first == event; });
  if (wanted) heard().push_back({event, window});
}

DWORD eventOf(std::string_view kind) {
  for (const auto& [event, name] : kKinds) {
    if (name == kind) return event;
  }
  throw Failure("no such event: " + std::string(kind));
}

}  // namespace

void listenForEvents() {
  // Out of context: the calls come as messages to this thread, whatever process raises them.
  if (!SetWinEventHook(EVENT_MIN, EVENT_OBJECT_END, nullptr, onEvent, 0, 0, WINEVENT_OUTOFCONTEXT))
    throw Failure("no event hook");
}

void sayEvent(Pilot& pilot, std::string_view kind, std::chrono::milliseconds limit) {
  const DWORD event = eventOf(kind);
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    auto& events = heard();
    const auto found = std::find_if(events.begin(), events.end(), [&](const Heard& h) { return h.event == event; });
    if (found != events.end()) {
      const HWND window = found->window;
      events.erase(events.begin(), found + 1);
      say("event " + std::string(kind) + ": " + utf8(pilot.text(window)));
      return;
    }
    if (std::chrono::steady_clock::now() > until) {
      say("event " + std::string(kind) + ": none");
      return;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

}  // namespace zorvik::pilot
