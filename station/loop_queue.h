// What the station loops of both platforms share: the one queue their
// watching thread and the units' runs post into, and the front end's side
// that takes each item in turn and hands it to the station.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/event_queue.h"
#include "ports/link_watcher.h"
#include "station/production_station.h"

namespace zorvik::station::detail {

// What wakes the loop: an event of a unit's run, the links that changed, or
// the operator stopping the station.
struct UnitEvent {
  int unit;
  engine::RunEvent event;
};
struct LinksChanged {
  std::vector<ports::LinkChange> changes;
};
struct Stop {};
using LoopItem = std::variant<UnitEvent, LinksChanged, Stop>;

// The runs post into it as the station's sink; the watching thread pushes
// the link changes and the stop.
class LoopQueue final : public StationSink, public engine::EventQueue<LoopItem> {
 public:
  void post(int unit, engine::RunEvent event) noexcept override {
    try {
      push(UnitEvent{unit, std::move(event)});
    } catch (...) {
      // Out of memory for one event: nothing sensible is left to tell anyone.
    }
  }
};

// Feeds the station until it has been stopped and every run has ended,
// keeping the pauses before repeats in between.
inline void feedStation(Station& station, LoopQueue& queue) {
  while (!station.finished()) {
    if (auto item = queue.take(station.nextDeadline())) {
      std::visit(
          [&station](auto& i) {
            using Item = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<Item, UnitEvent>) station.unitEvent(i.unit, i.event);
            else if constexpr (std::is_same_v<Item, LinksChanged>) station.linksChanged(i.changes);
            else station.stop();
          },
          *item);
    } else {
      station.timePassed();
    }
  }
}

}  // namespace zorvik::station::detail
