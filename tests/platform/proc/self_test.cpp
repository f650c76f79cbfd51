/*
 * Checks the parsers for the kernel's /proc texts on fixed strings, then the live reading of the
 * process that runs the tests. ParseStat, ParseBootTime and ParseMaxOpenFiles take the text
 * itself, so exact values and broken input can be tried without a matching process. ReadSelf
 * differs from run to run, so its fields are only held against bounds and against each other.
 */
#include "platform/proc/self.h"

#include <ctime>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A line of /proc/PID/stat with the fields the metrics read set to recognisable values.
std::string StatLine(const std::string& name) {
  // The name goes in as it is, blanks and parentheses included. Counted after the closing
  // parenthesis, with the state S as field 1, the user ticks are field 12, the system ticks 13,
  // the start 20, the virtual size 21 and the resident pages 22.
  return "4242 (" + name +
         ") S 1 4242 4242 0 -1 4194560 1000 0 0 0 "
         "250 150 0 0 20 0 3 0 987654 123456789 3000 18446744073709551615\n";
}

TEST(ProcSelf, StatFieldsAreCountedFromTheLastParenthesis) {
  // The second name puts ") S 9 (" inside the parentheses: a parser that stopped at the first
  // closing one would take that S for the state and count every later field from the wrong place.
  for (const std::string name : {"morvane_exporter", "a b) S 9 (c", ")"}) {
    const auto stat = proc::ParseStat(StatLine(name));
    ASSERT_TRUE(stat.has_value()) << name << ": " << stat.error().Text();
    EXPECT_EQ(stat->userTicks, 250u) << name;
    EXPECT_EQ(stat->systemTicks, 150u);
    EXPECT_EQ(stat->startTicks, 987654u);
    EXPECT_EQ(stat->virtualBytes, 123456789u);
    EXPECT_EQ(stat->residentPages, 3000u);
  }
}

TEST(ProcSelf, UnreadableTextsAreErrors) {
  EXPECT_FALSE(proc::ParseStat("4242 no name S 1 2 3").has_value());
  EXPECT_FALSE(proc::ParseStat("4242 (x) S 1 2 3").has_value());
  // Long enough, but the user ticks are "x", so a field that is not a number is an error and not a
  // 0.
  EXPECT_FALSE(proc::ParseStat("4242 (x) S 1 4242 4242 0 -1 4194560 1000 0 0 0 "
                               "x 150 0 0 20 0 3 0 987654 123456789 3000")
                   .has_value());
  EXPECT_FALSE(proc::ParseBootTime("cpu 1 2 3\nbtime\n").has_value());
  EXPECT_FALSE(proc::ParseMaxOpenFiles("Max processes 10 10 processes\n").has_value());
}

TEST(ProcSelf, BootTimeAndOpenFileLimit) {
  const auto boot = proc::ParseBootTime("cpu  1 2 3\nintr 5\nbtime 1765800000\nprocesses 9\n");
  ASSERT_TRUE(boot.has_value());
  EXPECT_EQ(*boot, 1765800000u);

  const std::string limits =
      "Limit                     Soft Limit           Hard Limit           Units     \n"
      "Max open files            1024                 524288               files     \n";
  const auto max = proc::ParseMaxOpenFiles(limits);
  ASSERT_TRUE(max.has_value());
  EXPECT_EQ(*max, 1024u);
  // Two levels: the outer result says that the line was understood, the inner optional is empty
  // because there is no limit to report.
  const auto unlimited =
      proc::ParseMaxOpenFiles("Max open files            unlimited            unlimited files\n");
  ASSERT_TRUE(unlimited.has_value());
  EXPECT_FALSE(unlimited->has_value());
}

// The live reading of this test process: every field present and plausible.
TEST(ProcSelf, ReadsTheRunningProcess) {
  const proc::Self self = proc::ReadSelf();
  ASSERT_TRUE(self.cpuSeconds && self.residentBytes && self.virtualBytes && self.startTimeSeconds &&
              self.openFds && self.maxFds);
  EXPECT_GE(*self.cpuSeconds, 0);
  EXPECT_GT(*self.residentBytes, 0);
  EXPECT_GE(*self.virtualBytes, *self.residentBytes);
  // Started within the last day, not in the future (the clock's resolution is a tick).
  const double now = static_cast<double>(std::time(nullptr));
  // std::time drops the fraction of a second, so a process started at 100.4 and checked at 100.9
  // sees now as 100; the added second allows for that.
  EXPECT_LE(*self.startTimeSeconds, now + 1);
  EXPECT_GT(*self.startTimeSeconds, now - 86400);
  EXPECT_GE(*self.openFds, 3);  // standard input, output and error at least
  EXPECT_GE(*self.maxFds, *self.openFds);
}

}  // namespace
