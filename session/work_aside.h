// Work done aside: one piece of work on a thread of its own, its result
// handed to a delivery the owner gave (most often a post to the owner's own
// thread: a queued call, a window message, a queue). The owner may detach
// the delivery at any time: from then on no delivery is under way or will
// begin, so a delivery that refers to the owner must be detached before the
// owner goes. Going away cancels the work's token and waits for the thread;
// a work that gives up still delivers what it returns, unless detached.
//
// Thread safety: made, detached and destroyed on the owner's thread; `work`
// and `deliver` run on the aside thread, `deliver` at most once.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "link/cancel_token.h"

namespace zorvik::session {

template <class Result>
class WorkAside {
 public:
  using Work = std::function<Result(const link::CancelToken&)>;
  using Deliver = std::function<void(Result)>;

  WorkAside(Work work, Deliver deliver) : target_(std::make_shared<Target>(std::move(deliver))) {
    thread_ = std::thread([target = target_, cancel = cancel_, work = std::move(work)] {
      try {
        target->deliver(work(cancel));
      } catch (...) {
        // Out of memory or the like: an exception must not end the program
        // from this thread. A work whose owner waits for an answer whatever
        // happens catches for itself and answers.
      }
      target->finished = true;
    });
  }
  ~WorkAside() {
    cancel_.cancel();
    if (thread_.joinable()) thread_.join();
  }
  WorkAside(const WorkAside&) = delete;
  WorkAside& operator=(const WorkAside&) = delete;

  // No delivery from now on; one under way has ended when this returns.
  void detach() { target_->detach(); }
  // Asks the work to give up at its next chance (it decides what it returns).
  void cancel() { cancel_.cancel(); }
  // The result has been delivered (or dropped), and the thread is ending.
  bool finished() const { return target_->finished.load(); }

 private:
  class Target {
   public:
    explicit Target(Deliver deliver) : deliver_(std::move(deliver)) {}
    void deliver(Result result) {
      std::lock_guard lock(mutex_);
      if (deliver_) deliver_(std::move(result));
    }
    void detach() {
      std::lock_guard lock(mutex_);
      deliver_ = nullptr;
    }
    std::atomic<bool> finished{false};

   private:
    std::mutex mutex_;
    Deliver deliver_;
  };

  // Shared with the thread, which still marks it finished after its delivery.
  std::shared_ptr<Target> target_;
  link::CancelToken cancel_;
  std::thread thread_;  // last: it starts once everything it reads is set
};

}  // namespace zorvik::session
