#include "platform/http/fair_slots.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace httpd {
namespace {

// Waits until `slots` has `count` waiters, so that the next one queues behind them.
void WaitForWaiters(const FairSlots& slots, std::size_t count) {
  while (slots.Waiting() < count) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The order in which queued sources got the slot, once the slot held at the start is given back.
struct Case {
  std::string name;
  std::vector<std::string> queued;  // in the order they queue
  std::string want;                 // the order they got the slot
};

TEST(FairSlots, SourcesTakeTurnsSoOneCannotHoldBackAnother) {
  const Case cases[] = {
      // A newcomer goes right after the flood's next request, not after the whole flood.
      {"a flood then a newcomer", {"a", "a", "a", "a", "a", "b"}, "abaaaa"},
      {"two floods and a newcomer", {"a", "a", "a", "b", "b", "b", "c"}, "abcabab"},
      {"one source alone, first come first served", {"a", "a", "a"}, "aaa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FairSlots slots(1);
    std::mutex mutex;
    std::string order;
    std::vector<std::thread> waiters;
    {
      const FairSlots::Held first = slots.Acquire("holder");
      for (std::size_t i = 0; i < c.queued.size(); ++i) {
        waiters.emplace_back([&, source = c.queued[i]] {
          const FairSlots::Held slot = slots.Acquire(source);
          const std::lock_guard lock(mutex);
          order += source;
        });
        WaitForWaiters(slots, i + 1);
      }
    }
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(order, c.want);
    EXPECT_EQ(slots.Waiting(), 0U);
  }
}

}  // namespace
}  // namespace httpd
