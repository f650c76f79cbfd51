/*
 * Checks ParseUtcTime both ways: accepted texts give seconds since 1970 as a double, and refused
 * ones give an error that quotes the input, names the expected layout and ends with the reason.
 */
#include <gtest/gtest.h>

#include "platform/text/text.h"

namespace text {
namespace {

TEST(ParseUtcTimeTest, ReadsBothFormsToTheMicrosecond) {
  struct Case {
    const char* text;
    double want;
  };
  // The fraction is cut, not rounded: .1234567891234 gives .123456, where rounding would give
  // .123457.
  const Case cases[] = {
      // Pacemaker 2.1 writes whole seconds, 3.0 microseconds.
      {"2026-12-15 20:18:34Z", 1797365914},
      {"2026-12-15 20:21:24.813051Z", 1797366084.813051},
      {"2026-12-15 20:21:24.5Z", 1797366084.5},
      {"2026-12-15 20:21:24.000001Z", 1797366084.000001},
      // Digits below the microsecond are dropped.
      {"2026-12-15 20:21:24.1234567891234Z", 1797366084.123456},
      {"2024-02-29 00:00:00Z", 1709164800},
      {"1970-01-01 00:00:00Z", 0},
      {"1969-12-31 23:59:59Z", -1},
  };
  for (const Case& c : cases) {
    const auto got = ParseUtcTime(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    // Exact comparison works because doubles near 1.8e9 lie about 0.24 microseconds apart, so a
    // single microsecond still shows.
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseUtcTimeTest, RefusesOtherShapesAndImpossibleDates) {
  struct Case {
    const char* text;
    const char* why;
  };
  // Shape and range are told apart: 2025-02-29 has the right shape and fails because 2025 is no
  // leap year, while 2024-02-29 is read in the test above.
  const Case cases[] = {
      {"", "not in this form"},
      {"2026-12-15", "not in this form"},
      {"2026-12-15T20:18:34Z", "not in this form"},
      {"2026/12/15 20:18:34Z", "not in this form"},
      {"Tue Dec 15 20:18:34 2026", "not in this form"},
      {"2026-12-15 20:18:34", "want Z at the end"},
      {"2026-12-15 20:18:34+01:00", "want Z at the end"},
      {"2026-12-15 20:18:34.Z", "a point without digits"},
      {"2026-12-15 20:18:34.5Zx", "want Z at the end"},
      {"2026-13-15 20:18:34Z", "month out of range"},
      {"2025-02-29 20:18:34Z", "day out of range"},
      {"2026-12-00 20:18:34Z", "day out of range"},
      {"2026-12-15 24:00:00Z", "time of day out of range"},
      {"2026-12-15 20:60:00Z", "time of day out of range"},
  };
  for (const Case& c : cases) {
    const auto got = ParseUtcTime(c.text);
    // The error read below needs a refusal, so an accepted text must end the test here.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Text(), std::string("parsing time \"") + c.text +
                                      "\" as \"2006-01-02 15:04:05.999999Z\": " + c.why);
  }
}

}  // namespace
}  // namespace text
