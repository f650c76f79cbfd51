#include "platform/memory/idle_trim.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// Polls until `trims` reaches `count`, for up to ten seconds.
bool EventuallyTrimmed(const std::atomic<int>& trims, int count) {
  for (int i = 0; i < 1000 && trims < count; ++i) std::this_thread::sleep_for(milliseconds(10));
  return trims == count;
}

TEST(IdleTrimmerTest, TrimsWhenTheLastOfOverlappingTasksEnds) {
  std::atomic<int> trims = 0;
  // A quiet period longer than the test: only the bursts trim.
  memory::IdleTrimmer trimmer([&] { ++trims; }, std::chrono::hours(1));
  // Tasks one after the other never overlap: nothing to trim.
  for (int i = 0; i < 3; ++i) {
    const auto alone = trimmer.Begin();
  }
  EXPECT_EQ(trims, 0);

  auto first = std::make_unique<memory::IdleTrimmer::Task>(trimmer);
  auto second = std::make_unique<memory::IdleTrimmer::Task>(trimmer);
  first.reset();  // the second is still running: its memory is in use
  EXPECT_EQ(trims, 0);
  first = std::make_unique<memory::IdleTrimmer::Task>(trimmer);  // joins the burst before it ends
  second.reset();
  EXPECT_EQ(trims, 0);
  first.reset();
  EXPECT_EQ(trims, 1);

  // The burst is over: a task alone afterwards trims nothing again.
  { const auto alone = trimmer.Begin(); }
  EXPECT_EQ(trims, 1);
  // Going away with a quiet trim still pending does not wait for it.
}

// A task alone keeps its memory for the next one only while tasks follow closely: after the
// quiet period with none in flight, it goes back; never while a task runs.
TEST(IdleTrimmerTest, TrimsOnceNoTaskHasRunForTheQuietPeriod) {
  std::atomic<int> trims = 0;
  std::atomic<bool> working = false;
  std::atomic<bool> trimmedWhileWorking = false;
  memory::IdleTrimmer trimmer(
      [&] {
        if (working) trimmedWhileWorking = true;
        ++trims;
      },
      milliseconds(10));

  { const auto alone = trimmer.Begin(); }
  EXPECT_TRUE(EventuallyTrimmed(trims, 1));

  {
    const auto running = trimmer.Begin();
    working = true;
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(trims, 1);
    working = false;
  }
  EXPECT_TRUE(EventuallyTrimmed(trims, 2));
  EXPECT_FALSE(trimmedWhileWorking);
}

}  // namespace
