// The queue of history writes as the threads around it use it: a write tried
// at once by the caller leaves the queue free for others meanwhile, and one
// that fails there still goes before those added while it was tried.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "history/sqlite_history.h"
#include "history/write_queue.h"
#include "tests/history/history_fixture.h"

namespace zorvik::history::testing {
namespace {

using namespace std::chrono_literals;

class WriteQueueTest : public TempFolder {
 protected:
  std::shared_ptr<UpdateHistory> store() { return std::make_shared<SqliteHistory>(file()); }

  // The writes in the order they went through.
  std::vector<std::string> done() {
    std::lock_guard lock(mutex_);
    return done_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    done_.clear();
  }
  void mark(const std::string& name) {
    std::lock_guard lock(mutex_);
    done_.push_back(name);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> done_;
};

// A write the caller tries at once may wait on a file another program holds;
// the window asking for the queue's problem meanwhile must not wait with it.
TEST_F(WriteQueueTest, AWriteTriedByTheCallerHoldsUpNoOneAskingTheQueue) {
  WriteQueue queue(store(), 1ms, 5s);
  // Kept out here: waiting for its end inside the write would never end if
  // the write held the lock.
  std::future<std::optional<std::string>> asked;
  bool answered = false;
  queue.add([&](UpdateHistory&, LockWait) {
    asked = std::async(std::launch::async, [&queue] { return queue.problem(); });
    // A bound against a deadlock, not a measure of speed.
    answered = asked.wait_for(10s) == std::future_status::ready;
    mark("first");
  });
  EXPECT_TRUE(answered) << "problem() waited for the write under way";
  ASSERT_TRUE(asked.valid());
  EXPECT_EQ(asked.get(), std::nullopt);
  EXPECT_EQ(done(), std::vector<std::string>{"first"});
}

struct OrderCase {
  const char* name;
  int firstFailures;  // attempts of the first write that fail before it goes through
};

// A write added while the one before it is tried by its caller waits its
// turn, whether or not that one fails and is kept for another attempt.
TEST_F(WriteQueueTest, WritesGoThroughInTheOrderTheyWereAdded) {
  const OrderCase cases[] = {{"the first goes through at once", 0}, {"the first fails twice", 2}};
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteQueue queue(store(), 1ms, 5s);
    std::promise<void> secondAdded;
    auto secondAddedFuture = secondAdded.get_future().share();
    int failures = 0;
    std::thread other;
    auto first = [&](UpdateHistory&, LockWait) {
      if (!other.joinable()) {
        other = std::thread([&] {
          queue.add([this](UpdateHistory&, LockWait) { mark("second"); });
          secondAdded.set_value();
        });
        // A bound against a deadlock, not a measure of speed.
        if (secondAddedFuture.wait_for(10s) != std::future_status::ready)
          ADD_FAILURE() << "add() waited for the write under way";
      }
      if (failures++ < c.firstFailures) throw HistoryError("held by another program");
      mark("first");
    };
    queue.add(first);
    ASSERT_TRUE(queue.waitUntilWritten(60s));
    other.join();
    EXPECT_EQ(done(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(queue.problem(), std::nullopt);
    clear();
  }
}

}  // namespace
}  // namespace zorvik::history::testing
