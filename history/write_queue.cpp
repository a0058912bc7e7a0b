#include "history/write_queue.h"

#include <set>

namespace zorvik::history {

WriteQueue::WriteQueue(std::shared_ptr<UpdateHistory> store, std::chrono::milliseconds retryPause,
                       std::chrono::milliseconds exitLimit)
    : store_(std::move(store)), retryPause_(retryPause), exitLimit_(exitLimit), worker_([this] { work(); }) {}

WriteQueue::~WriteQueue() { close(exitLimit_); }

// Every attempt waits only briefly for another program's lock: a failed one
// is simply tried again after the pause, and a queue that is being closed
// never waits on an attempt longer than that.
std::optional<std::string> WriteQueue::attempt(const Write& write) {
  try {
    write(*store_, LockWait::Brief);
  } catch (const NoSuchRow&) {
    // Nothing to write into: dropped, as another attempt would fail alike.
  } catch (const RecordLost&) {
    // Dropped likewise; the recorder whose write it was says so.
  } catch (const HistoryError& e) {
    return e.what();
  }
  return std::nullopt;
}

// Tries `write` with the lock let go meanwhile; busy_ keeps everyone else
// off the store until it is done.
std::optional<std::string> WriteQueue::attemptUnlocked(std::unique_lock<std::mutex>& lock, const Write& write) {
  busy_ = true;
  lock.unlock();
  std::optional<std::string> failed = attempt(write);
  lock.lock();
  busy_ = false;
  return failed;
}

// The attempt here is made without the lock: it may wait briefly for a file
// another program holds, and meanwhile a window asking problem() must not
// wait with it. busy_ keeps the worker and other callers off the store
// until it is done.
void WriteQueue::add(Write write, std::uint64_t record) {
  std::unique_lock lock(mutex_);
  // Once closed every caller writes for itself, one at a time.
  if (closed_) changed_.wait(lock, [this] { return !busy_; });
  if (closed_ || (writes_.empty() && !busy_)) {
    problem_ = attemptUnlocked(lock, write);
    // A failed write goes ahead of those added while it was tried: it came first.
    if (problem_ && !closed_) writes_.push_front(Entry{std::move(write), record});
  } else {
    writes_.push_back(Entry{std::move(write), record});
  }
  lock.unlock();
  changed_.notify_all();
}

std::optional<std::string> WriteQueue::problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

bool WriteQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool WriteQueue::waitUntilWritten(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return writes_.empty() && !busy_; });
}

std::size_t WriteQueue::close(std::chrono::milliseconds limit) {
  waitUntilWritten(limit);
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return 0;
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
  std::unique_lock lock(mutex_);
  // A write that add() is trying still counts, should it fail.
  changed_.wait(lock, [this] { return !busy_; });
  closed_ = true;
  std::set<std::uint64_t> records;
  std::size_t unnamed = 0;
  for (const Entry& entry : writes_) {
    if (entry.record == 0) ++unnamed;
    else records.insert(entry.record);
  }
  writes_.clear();
  return records.size() + unnamed;
}

void WriteQueue::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || (!writes_.empty() && !busy_); });
    if (stopping_) return;
    const Write write = writes_.front().write;
    problem_ = attemptUnlocked(lock, write);
    if (!problem_) {
      writes_.pop_front();
      changed_.notify_all();
      continue;
    }
    // Kept at the head: what comes after it (the end after the start and
    // the serial number) must not overtake it.
    changed_.wait_for(lock, retryPause_, [this] { return stopping_; });
  }
}

}  // namespace zorvik::history
