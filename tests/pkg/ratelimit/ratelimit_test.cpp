#include "pkg/ratelimit/ratelimit.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/ratelimit/manual_ticks.h"
#include "pkg/ratelimit/ticker.h"
#include "support/refuse_threads.h"

namespace morvane::ratelimit {
namespace {

using namespace std::chrono_literals;
using testing::ManualTicks;

// A limiter whose ticks the test gives by hand.
struct Driven {
  explicit Driven(int64_t size) {
    auto owned = std::make_unique<ManualTicks>();
    ticks = owned.get();
    auto built = NewRateLimiter(1s, size, std::move(owned));
    EXPECT_TRUE(built.has_value());
    limiter = *std::move(built);
  }
  // How many Gets succeed before the first refusal.
  int64_t Drain() const {
    int64_t taken = 0;
    while (limiter->Get()) ++taken;
    return taken;
  }

  ManualTicks* ticks = nullptr;
  std::shared_ptr<RateLimiter> limiter;
};

TEST(RateLimiterTest, RefusesBadLimitsSizeFirst) {
  struct Case {
    text::Duration interval;
    int64_t size;
    std::string want;
  };
  const Case cases[] = {
      {1s, 0, "limit must be greater than zero"},
      {1s, -3, "limit must be greater than zero"},
      {0s, 100, "invalid limit"},
      {-1ns, 100, "invalid limit"},
      {0s, 0, "limit must be greater than zero"},
      {-1s, -1, "limit must be greater than zero"},
  };
  for (const Case& c : cases) {
    const auto built = NewRateLimiter(c.interval, c.size);
    ASSERT_FALSE(built.has_value()) << c.want;
    EXPECT_EQ(built.error().Text(), c.want);
    // The same checks guard a limiter with a timer of its own.
    const auto driven = NewRateLimiter(c.interval, c.size, std::make_unique<ManualTicks>());
    ASSERT_FALSE(driven.has_value());
    EXPECT_EQ(driven.error().Text(), c.want);
  }
}

// A refused refill thread is an error to report, not the end of the process.
TEST(RateLimiterTest, ReportsARefillThreadThatCannotStart) {
  const testing_support::RefuseThreads refused;
  const auto built = NewRateLimiter(1s, 5);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().Text(), "cannot start the refill: Resource temporarily unavailable");
}

TEST(RateLimiterTest, StartsFullAndRefusesOnceEmpty) {
  const auto built = NewRateLimiter(1h, 3);
  ASSERT_TRUE(built.has_value());
  const auto& limiter = *built;
  EXPECT_EQ(limiter->Size(), 3);
  EXPECT_EQ(limiter->Interval(), 1h);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter->Get().has_value()) << "token " << i;
  const auto refused = limiter->Get();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Text(), "rate limited");
  EXPECT_TRUE(refused.error().Is(kRateLimited));
  // A refusal takes nothing, so it stays refused.
  EXPECT_FALSE(limiter->Get().has_value());
}

TEST(RateLimiterTest, EachTickAddsOneToken) {
  Driven bucket(3);
  EXPECT_EQ(bucket.Drain(), 3);
  bucket.ticks->Tick();
  EXPECT_EQ(bucket.Drain(), 1);
  bucket.ticks->Tick();
  bucket.ticks->Tick();
  EXPECT_EQ(bucket.Drain(), 2);
}

TEST(RateLimiterTest, TicksOnAFullBucketAreDropped) {
  Driven bucket(3);
  for (int i = 0; i < 10; ++i) bucket.ticks->Tick();
  EXPECT_EQ(bucket.Drain(), 3);
  // Refilling an empty bucket also stops at the size.
  for (int i = 0; i < 5; ++i) bucket.ticks->Tick();
  EXPECT_EQ(bucket.Drain(), 3);
}

// Runs `threads` takers that call Get until told to stop, and returns how many tokens they took.
class Takers {
 public:
  Takers(RateLimiter& limiter, int threads) {
    for (int i = 0; i < threads; ++i) {
      workers_.emplace_back([this, &limiter] {
        int64_t taken = 0;
        while (!stop_.load(std::memory_order_relaxed)) {
          if (limiter.Get()) ++taken;
        }
        taken_.fetch_add(taken);
      });
    }
  }
  int64_t Join() {
    stop_.store(true);
    for (std::thread& t : workers_) t.join();
    return taken_.load();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> taken_{0};
  std::vector<std::thread> workers_;
};

TEST(RateLimiterTest, ConcurrentTakersNeverTakeMoreThanWasPut) {
  constexpr int64_t kSize = 50;
  constexpr int kTicks = 2000;
  Driven bucket(kSize);
  Takers takers(*bucket.limiter, 8);
  for (int i = 0; i < kTicks; ++i) bucket.ticks->Tick();
  const int64_t taken = takers.Join() + bucket.Drain();
  // Ticks that found the bucket full added nothing, so the count is a bound, except that the
  // initial tokens are all there to take.
  EXPECT_LE(taken, kSize + kTicks);
  EXPECT_GE(taken, kSize);
}

TEST(RateLimiterTest, ConcurrentTakersShareTheInitialTokensExactly) {
  constexpr int64_t kSize = 1000000;
  Driven bucket(kSize);
  std::latch start(8);
  std::atomic<int64_t> taken{0};
  std::vector<std::thread> workers;
  // With no tick, each taker stops at its first refusal: the bucket is then empty for good.
  for (int i = 0; i < 8; ++i) {
    workers.emplace_back([&] {
      start.arrive_and_wait();
      int64_t mine = 0;
      while (bucket.limiter->Get()) ++mine;
      taken.fetch_add(mine);
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(taken.load(), kSize);
}

TEST(TickerTest, NextTickSkipsTicksThatHavePassed) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start{100s};
  struct Case {
    Clock::time_point last;
    Clock::time_point now;
    text::Duration interval;
    Clock::time_point want;
  };
  const Case cases[] = {
      // The first tick comes one interval after the start.
      {start, start, 1s, start + 1s},
      {start, start + 300ms, 1s, start + 1s},
      // Woken a little late: the next tick keeps the original pace.
      {start + 1s, start + 1s + 20ms, 1s, start + 2s},
      // Busy for several intervals: the missed ticks are not made up.
      {start + 1s, start + 4s + 500ms, 1s, start + 5s},
      {start + 1s, start + 4s, 1s, start + 5s},
      // An interval beyond the clock's range never comes, rather than wrapping around.
      {start, start, text::Duration::max(), Clock::time_point::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextTick(c.last, c.now, c.interval), c.want)
        << "last " << c.last.time_since_epoch().count() << " now "
        << c.now.time_since_epoch().count();
  }
}

TEST(TickerTest, StopEndsAWaitAtOnce) {
  SteadyTicker ticker(1h);
  std::thread waiter([&ticker] { EXPECT_FALSE(ticker.Next()); });
  ticker.Stop();
  waiter.join();
  EXPECT_FALSE(ticker.Next());
}

}  // namespace
}  // namespace morvane::ratelimit
