#include "platform/memory/idle_trim.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

TEST(IdleTrimmerTest, TrimsWhenTheLastOverlappingTaskEnds) {
  int trims = 0;
  memory::IdleTrimmer trimmer([&] { ++trims; });
  {
    const auto alone = trimmer.Begin();
    EXPECT_EQ(trims, 0);
  }
  EXPECT_EQ(trims, 1);

  std::optional<memory::IdleTrimmer::Task> first;
  std::optional<memory::IdleTrimmer::Task> second;
  first.emplace(trimmer);
  second.emplace(trimmer);
  first.reset();  // the second is still running: its memory is in use
  EXPECT_EQ(trims, 1);
  first.emplace(trimmer);
  second.reset();
  EXPECT_EQ(trims, 1);
  first.reset();
  EXPECT_EQ(trims, 2);
}

}  // namespace
