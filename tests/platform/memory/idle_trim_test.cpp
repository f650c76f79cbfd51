#include "platform/memory/idle_trim.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

TEST(IdleTrimmerTest, TrimsWhenTheLastOfOverlappingTasksEnds) {
  int trims = 0;
  memory::IdleTrimmer trimmer([&] { ++trims; });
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
}

}  // namespace
