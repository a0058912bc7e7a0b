#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "ports/port_lister.h"
#include "ports/port_list_changes.h"
#include "station/loop_queue.h"
#include "station/station_loop.h"

namespace zorvik::station {
namespace {

using detail::LinksChanged;
using detail::LoopQueue;
using detail::Stop;

// How often the interrupt is looked at, and every how many of those looks
// the port list is read again: a second is short next to plugging in a
// logger, and listing the ports costs a few registry reads.
constexpr std::chrono::milliseconds kTick{100};
constexpr int kTicksPerPortLook = 10;

// Lists the COM ports once a second and tells the queue what changed, and
// tells it once the operator's interrupt is cancelled. Windows announces
// new ports only to windows (WM_DEVICECHANGE), and Wine not even there for
// the ports its prefix links make, so a front end without a window polls.
class Poll {
 public:
  Poll(link::CancelToken interrupt, bool takeFirst, std::shared_ptr<LoopQueue> queue)
      : interrupt_(std::move(interrupt)), queue_(std::move(queue)) {
    auto first = changes_.next(ports::listSerialPorts());  // the ports there already
    if (!takeFirst) first.clear();
    queue_->push(LinksChanged{std::move(first)});
    thread_ = std::jthread([this](std::stop_token stop) { loop(stop); });
  }
  ~Poll() {
    thread_.request_stop();
    wake_.notify_all();
  }
  Poll(const Poll&) = delete;
  Poll& operator=(const Poll&) = delete;

 private:
  void loop(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    for (int tick = 1;; ++tick) {
      if (wake_.wait_for(lock, stop, kTick, [] { return false; }) || stop.stop_requested()) return;
      if (interrupt_.cancelled()) {
        queue_->push(Stop{});
        return;
      }
      if (tick % kTicksPerPortLook != 0) continue;
      auto changes = changes_.next(ports::listSerialPorts());
      if (!changes.empty()) queue_->push(LinksChanged{std::move(changes)});
    }
  }

  link::CancelToken interrupt_;
  std::shared_ptr<LoopQueue> queue_;
  ports::PortListChanges changes_;  // the polling thread's own after the first look
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace

struct StationLoop::Impl {
  link::CancelToken interrupt;
  bool takeFirst = true;
  std::shared_ptr<LoopQueue> queue = std::make_shared<LoopQueue>();
};

StationLoop::StationLoop(std::filesystem::path /*watchDir*/, int /*interruptFd*/, link::CancelToken interrupt,
                         PortsAtStart atStart)
    : impl_(std::make_shared<Impl>()) {
  impl_->interrupt = std::move(interrupt);
  impl_->takeFirst = atStart == PortsAtStart::Taken;
}

StationLoop::~StationLoop() = default;

std::shared_ptr<StationSink> StationLoop::sink() const { return impl_->queue; }

// Straight into the queue: the station stops when the front end's thread
// takes it, as it would the polling thread's.
void StationLoop::stop() { impl_->queue->push(Stop{}); }

void StationLoop::run(Station& station) {
  // The first look at the ports before the station says it has begun: a
  // logger plugged in after that is not one found at the start.
  Poll poll(impl_->interrupt, impl_->takeFirst, impl_->queue);
  station.begin();
  detail::feedStation(station, *impl_->queue);
}

}  // namespace zorvik::station
