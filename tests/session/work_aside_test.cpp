// Work done aside and handed back: the result is delivered once, also when
// the owner goes and the work gives up, and never once the owner has
// detached, even when the work ends only afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "session/work_aside.h"

namespace zorvik::testing {
namespace {

using namespace std::chrono_literals;

enum class Owner { Waits, DetachesFirst, GoesFirst, DetachesAndGoes };

struct AsideCase {
  const char* name;
  Owner owner;
  bool delivered;
};

TEST(WorkAside, TheResultReachesOnlyAnOwnerStillListening) {
  const AsideCase cases[] = {
      {"the owner waits", Owner::Waits, true},
      {"the owner detaches before the work ends", Owner::DetachesFirst, false},
      {"the owner goes while the work waits for its cancel: what it gives up with comes", Owner::GoesFirst, true},
      {"the owner detaches and goes while the work waits for its cancel", Owner::DetachesAndGoes, false},
  };
  for (const AsideCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> deliveries{0};
    std::promise<int> result;
    auto aside = std::make_unique<session::WorkAside<int>>(
        [released,
         goes = c.owner == Owner::GoesFirst || c.owner == Owner::DetachesAndGoes](const link::CancelToken& cancel) {
          if (goes) {
            while (!cancel.cancelled()) std::this_thread::sleep_for(1ms);
          } else {
            released.wait();
          }
          return 42;
        },
        [&](int value) {
          ++deliveries;
          result.set_value(value);
        });
    switch (c.owner) {
      case Owner::Waits:
        release.set_value();
        EXPECT_EQ(result.get_future().get(), 42);
        aside.reset();
        break;
      case Owner::DetachesFirst: {
        aside->detach();
        release.set_value();
        // Synchronised on the thread's end, not on time.
        while (!aside->finished()) std::this_thread::yield();
        EXPECT_TRUE(aside->finished());
        aside.reset();
        break;
      }
      case Owner::GoesFirst:
        aside.reset();  // cancels, and waits for the work to give up
        break;
      case Owner::DetachesAndGoes:
        aside->detach();
        aside.reset();
        break;
    }
    EXPECT_EQ(deliveries.load(), c.delivered ? 1 : 0);
  }
}

// A work that throws ends its thread quietly, delivering nothing.
TEST(WorkAside, AWorkThatThrowsDeliversNothingAndEnds) {
  std::atomic<int> deliveries{0};
  session::WorkAside<int> aside([](const link::CancelToken&) -> int { throw std::bad_alloc(); },
                                [&](int) { ++deliveries; });
  while (!aside.finished()) std::this_thread::yield();
  EXPECT_EQ(deliveries.load(), 0);
}

}  // namespace
}  // namespace zorvik::testing
