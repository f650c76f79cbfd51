#include "internal/metrics/shared_run.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace morvane::metrics {
namespace {

// A component run that waits until the test lets it end, and counts its runs.
class HeldRun {
 public:
  ComponentRun operator()() {
    const int run = ++runs;
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return release_ >= run; });
    return {.samples = {}, .result = errors::Error("run " + std::to_string(run)), .duration = {}};
  }
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      ++release_;
    }
    released_.notify_all();
  }
  std::atomic<int> runs = 0;

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  int release_ = 0;
};

TEST(SharedRunsTest, ScrapesDuringARunShareItAndTheNextScrapeStartsAnother) {
  HeldRun held;
  SharedRuns shared([&held] { return held(); });
  const auto first = shared.Join();
  const auto second = shared.Join();
  EXPECT_EQ(first, second);
  // Past its deadline a scrape gets nothing, and the run goes on.
  EXPECT_EQ(first->WaitUntil(std::chrono::steady_clock::now()), nullptr);

  held.Release();
  const ComponentRun* run = second->WaitUntil(std::nullopt);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->result.error().Text(), "run 1");
  EXPECT_EQ(first->WaitUntil(std::nullopt), run);

  const auto third = shared.Join();
  EXPECT_NE(third, first);
  held.Release();
  ASSERT_NE(third->WaitUntil(std::nullopt), nullptr);
  EXPECT_EQ(third->WaitUntil(std::nullopt)->result.error().Text(), "run 2");
  EXPECT_EQ(held.runs, 2);
}

}  // namespace
}  // namespace morvane::metrics
