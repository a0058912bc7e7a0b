/*
 * Feeds a station on Linux from one thread that sleeps in poll() on four descriptors: the link
 * watcher's, the operator's interrupt, the loop's stop pipe and a private end pipe. A Watch lasts
 * only for one run(). Its constructor queues the links already there, or an empty list, before it
 * starts the thread, so that list is always the first thing on the queue. The thread then queues
 * each later batch of changes, or one Stop when the interrupt or stop() fires. Impl owns the stop
 * pipe and the queue, and sink() shares that queue with the runs, so stop() may be called before
 * run() or while it runs.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "station/loop_queue.h"
#include "station/station_loop.h"

namespace zorvik::station {
namespace {

using detail::LinksChanged;
using detail::LoopQueue;
using detail::Stop;

// Waits on the link directory, the interrupt and its own stop pipe, and
// tells the queue. It sleeps in poll() between changes.
class Watch {
 public:
  Watch(const std::filesystem::path& dir, int interruptFd, int stopFd, bool takeFirst, std::shared_ptr<LoopQueue> queue)
      : watcher_(dir), queue_(std::move(queue)) {
    // When no pipe can be made, both ends stay -1: poll() ignores a negative descriptor, and the
    // destructor then skips its write.
    if (::pipe(endPipe_) != 0) endPipe_[0] = endPipe_[1] = -1;
    auto first = watcher_.changes();  // the links there already
    if (!takeFirst) first.clear();
    queue_->push(LinksChanged{std::move(first)});
    thread_ = std::jthread([this, interruptFd, stopFd] { loop(interruptFd, stopFd); });
  }
  ~Watch() {
    if (endPipe_[1] >= 0) {
      const char byte = 1;
      [[maybe_unused]] const ssize_t n = ::write(endPipe_[1], &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (const int fd : endPipe_) {
      if (fd >= 0) ::close(fd);
    }
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  void loop(int interruptFd, int stopFd) {
    for (;;) {
      pollfd fds[] = {
          {watcher_.fd(), POLLIN, 0}, {interruptFd, POLLIN, 0}, {stopFd, POLLIN, 0}, {endPipe_[0], POLLIN, 0}};
      // A timeout of -1 waits without limit. A signal that interrupts the wait restarts it, and
      // any other poll() failure ends the thread without queuing anything.
      if (::poll(fds, 4, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The end pipe is looked at first, so a Watch being destroyed ends the thread without
      // queuing Stop, even when the interrupt fired in the same wake.
      if (fds[3].revents != 0) return;
      // Stop is queued once, and the thread ends with it, so link changes after that are no longer
      // reported.
      if (fds[1].revents != 0 || fds[2].revents != 0) {
        queue_->push(Stop{});
        return;
      }
      if (fds[0].revents != 0) {
        auto changes = watcher_.changes();
        // A wake whose changes() comes back empty queues nothing.
        if (!changes.empty()) queue_->push(LinksChanged{std::move(changes)});
      }
    }
  }

  ports::LinkWatcher watcher_;
  std::shared_ptr<LoopQueue> queue_;
  int endPipe_[2] = {-1, -1};
  std::jthread thread_;
};

}  // namespace

struct StationLoop::Impl {
  std::filesystem::path watchDir;
  int interruptFd = -1;
  bool takeFirst = true;
  int stopPipe[2] = {-1, -1};
  std::shared_ptr<LoopQueue> queue = std::make_shared<LoopQueue>();

  ~Impl() {
    for (const int fd : stopPipe) {
      if (fd >= 0) ::close(fd);
    }
  }
};

StationLoop::StationLoop(std::filesystem::path watchDir, int interruptFd, link::CancelToken /*interrupt*/,
                         PortsAtStart atStart)
    : impl_(std::make_shared<Impl>()) {
  impl_->watchDir = std::move(watchDir);
  impl_->interruptFd = interruptFd;
  impl_->takeFirst = atStart == PortsAtStart::Taken;
  // Without a stop pipe, stop() writes nothing, and only the interrupt descriptor can end the
  // station.
  if (::pipe(impl_->stopPipe) != 0) impl_->stopPipe[0] = impl_->stopPipe[1] = -1;
}

StationLoop::~StationLoop() = default;

std::shared_ptr<StationSink> StationLoop::sink() const { return impl_->queue; }

void StationLoop::stop() {
  if (impl_->stopPipe[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(impl_->stopPipe[1], &byte, 1);
}

// The Watch is destroyed only after feedStation() returns: its destructor writes to the end pipe
// and joins the thread, so nothing is queued after run() ends.
void StationLoop::run(Station& station) {
  // The first look at the folder before the station says it has begun: a
  // logger plugged in after that is not one found at the start.
  Watch watch(impl_->watchDir, impl_->interruptFd, impl_->stopPipe[0], impl_->takeFirst, impl_->queue);
  station.begin();
  detail::feedStation(station, *impl_->queue);
}

}  // namespace zorvik::station
