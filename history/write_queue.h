// Writes into the history that must not hold up an update: the start of an
// update, its logger's serial number as it is read and its end. They are
// done in order on a thread of their own, and one that fails (another
// program holds the file longer than the store waits, the disk is full)
// stays in memory and is tried again until it succeeds, so that an update
// starts and a success is reported at once, and its row still ends
// "finished", not "interrupted".
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "history/update_history.h"

namespace zorvik::history {

class WriteQueue {
 public:
  // Throws HistoryError when it could not be done; NoSuchRow and RecordLost
  // when it never can be (it is dropped then, and not tried again).
  using Write = std::function<void(UpdateHistory&, LockWait)>;

  // `retryPause`: the wait between attempts of a failed write. `exitLimit`:
  // how long the destructor keeps trying what is still unwritten (see close).
  WriteQueue(std::shared_ptr<UpdateHistory> store, std::chrono::milliseconds retryPause,
             std::chrono::milliseconds exitLimit);
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // Returns at once. With nothing waiting before it, the write is tried here
  // and now, waiting only briefly for a file another program holds; otherwise,
  // or when that fails, it waits its turn on the queue's thread. `record`
  // names the update the write belongs to (0: none), for close() to count.
  // Once closed, a write is tried here once and is lost when that fails.
  void add(Write write, std::uint64_t record = 0);
  // Why the write at the head failed last, while it is still waiting for
  // another attempt; none when every write so far went through.
  std::optional<std::string> problem() const;
  // Waits up to `limit` until every write added is done; true when they are.
  bool waitUntilWritten(std::chrono::milliseconds limit);
  // Waits up to `limit` for what is still unwritten, then stops trying: an
  // attempt under way is finished (it waits only briefly), and nothing is
  // tried after this returns. How many updates (counted by `record`) still
  // had a write left: their records are lost, and only now is that certain.
  std::size_t close(std::chrono::milliseconds limit);
  bool closed() const;

 private:
  struct Entry {
    Write write;
    std::uint64_t record = 0;
  };

  // None when the write is done with: written, or dropped as one that never
  // can be; otherwise why it failed.
  std::optional<std::string> attempt(const Write& write);
  std::optional<std::string> attemptUnlocked(std::unique_lock<std::mutex>& lock, const Write& write);
  void work();

  std::shared_ptr<UpdateHistory> store_;
  std::chrono::milliseconds retryPause_;
  std::chrono::milliseconds exitLimit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> writes_;
  std::optional<std::string> problem_;
  bool busy_ = false;  // a write is being tried, by the worker or by add()
  bool stopping_ = false;
  bool closed_ = false;
  std::thread worker_;  // last: starts once everything it uses is built
};

}  // namespace zorvik::history
