/*
 * Tests ParseDuration and FormatDuration, first each against fixed tables and then together in a
 * round trip over pseudo-random values. Durations are compared through count(), a number of
 * nanoseconds in a signed 64-bit range. The tables lean on both ends of that range, where the
 * negative side reaches one nanosecond further than the positive.
 */
#include <chrono>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/text.h"

namespace text {
namespace {

using namespace std::chrono_literals;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(ParseDurationTest, Accepts) {
  struct Case {
    const char* text;
    Duration want;
  };
  // Units may come in any order, and a leading sign covers the whole text, so "-2m3.4s" is minus
  // 123.4 seconds. 9007199254740993 is 2^53 + 1, which a double cannot hold, so whole numbers need
  // integer arithmetic. The long fractions of an hour are delicate: 0.3333333333333333333h must
  // give a full 20 minutes, yet the other one works out at 372539827.7 ns past the second and must
  // give 827, so neither exact truncation nor rounding to nearest meets both.
  const Case cases[] = {
      {"0", 0ns},
      {"-0", 0ns},
      {"+0", 0ns},
      {"0s", 0ns},
      {"5s", 5s},
      {"+5s", 5s},
      {"-5s", -5s},
      {"1478s", 1478s},
      {"5.6s", 5600ms},
      {"5.s", 5s},
      {".5s", 500ms},
      {"1.004s", 1004ms},
      {"100.00100s", 100001ms},
      {"10ns", 10ns},
      {"11us", 11us},
      {"12\u00b5s", 12us},
      {"12\u03bcs", 12us},
      {"13ms", 13ms},
      {"15m", 15min},
      {"16h", 16h},
      {"1.5h", 90min},
      {"3h30m", 210min},
      {"10.5s4m", 4min + 10500ms},
      {"-2m3.4s", -(2min + 3400ms)},
      {"1h2m3s4ms5us6ns", 1h + 2min + 3s + 4ms + 5us + 6ns},
      {"39h9m14.425s", 39h + 9min + 14425ms},
      // A fraction of an hour is exact to the nanosecond, however many digits it has.
      {"0.3333333333333333333h", 20min},
      {"0.100000000000000000000h", 6min},
      {"0.830103483285477580700h", 49min + 48s + 372539827ns},
      {"9007199254740993ns", Duration(9007199254740993)},
      {"9223372036854775807ns", Duration(kMax)},
      {"9223372036854775.807us", Duration(kMax)},
      {"9223372036s854ms775us807ns", Duration(kMax)},
      {"-9223372036854775808ns", Duration(kMin)},
      {"-9223372036854775.808us", Duration(kMin)},
      {"-2562047h47m16.854775808s", Duration(kMin)},
  };
  for (const Case& c : cases) {
    const auto got = ParseDuration(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    EXPECT_EQ(got->count(), c.want.count()) << c.text;
  }
}

TEST(ParseDurationTest, RefusesWithTextNamingTheInput) {
  struct Case {
    const char* text;
    const char* want;
  };
  // A unit runs up to the next digit or dot, which is why "1h 2m" names the unit "h " with its
  // blank. Units are case-sensitive. The limit depends on the sign: 9223372036854775808ns is 2^63
  // and refused here, while the same number with a minus is accepted above.
  const Case cases[] = {
      {"", R"(time: invalid duration "")"},
      {"-", R"(time: invalid duration "-")"},
      {"abc", R"(time: invalid duration "abc")"},
      {".", R"(time: invalid duration ".")"},
      {".s", R"(time: invalid duration ".s")"},
      {"+.s", R"(time: invalid duration "+.s")"},
      {"s", R"(time: invalid duration "s")"},
      {" 1s", R"(time: invalid duration " 1s")"},
      {"--1s", R"(time: invalid duration "--1s")"},
      {"1", R"(time: missing unit in duration "1")"},
      {"-3", R"(time: missing unit in duration "-3")"},
      {"1s2", R"(time: missing unit in duration "1s2")"},
      {"1x", R"(time: unknown unit "x" in duration "1x")"},
      {"1d", R"(time: unknown unit "d" in duration "1d")"},
      {"1S", R"(time: unknown unit "S" in duration "1S")"},
      {"1s ", R"(time: unknown unit "s " in duration "1s ")"},
      {"1h 2m", R"(time: unknown unit "h " in duration "1h 2m")"},
      // Quotes, backslashes, control and non-ASCII bytes are escaped.
      {"1s\"", R"(time: unknown unit "s\"" in duration "1s\"")"},
      {"1\\", R"(time: unknown unit "\\" in duration "1\\")"},
      {"1s\n", R"(time: unknown unit "s\x0a" in duration "1s\x0a")"},
      {"1\u00b5x", R"(time: unknown unit "\xc2\xb5x" in duration "1\xc2\xb5x")"},
      {"\x85\x85", R"(time: invalid duration "\x85\x85")"},
      {"hello \xff\xff world", R"(time: invalid duration "hello \xff\xff world")"},
      // Overflow of signed 64-bit nanoseconds, in the number, the unit product or the sum.
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"-9223372036854775809ns", R"(time: invalid duration "-9223372036854775809ns")"},
      {"99999999999999999999s", R"(time: invalid duration "99999999999999999999s")"},
      {"9223372036854775.808us", R"(time: invalid duration "9223372036854775.808us")"},
      {"9223372036854ms775us808ns", R"(time: invalid duration "9223372036854ms775us808ns")"},
      {"3000000h", R"(time: invalid duration "3000000h")"},
      {"2562047h47m16.854775808s", R"(time: invalid duration "2562047h47m16.854775808s")"},
  };
  for (const Case& c : cases) {
    const auto got = ParseDuration(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

TEST(FormatDurationTest, LargestUnitsWithFractionOfTheSmallest) {
  struct Case {
    Duration d;
    const char* want;
  };
  // Below one second a single unit with a fraction is used; from one second on, hours, minutes and
  // seconds, where the smaller ones stay even at zero, as in "1h0m0s". Trailing zeros of a
  // fraction are dropped. The magnitude of kMin, 2^63, does not fit in int64_t, so negating it as
  // a signed value would overflow.
  const Case cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1100ns, "1.1\u00b5s"},
      {1500ns, "1.5\u00b5s"},
      {2200us, "2.2ms"},
      {300ms, "300ms"},
      {999999999ns, "999.999999ms"},
      {1s, "1s"},
      {1500ms, "1.5s"},
      {3300ms, "3.3s"},
      {90s, "1m30s"},
      {4min + 5s + 1ms, "4m5.001s"},
      {8min + 1ns, "8m0.000000001s"},
      {1h, "1h0m0s"},
      {2h, "2h0m0s"},
      {5h + 6min + 7001ms, "5h6m7.001s"},
      {-1ns, "-1ns"},
      {-1min, "-1m0s"},
      {-1500ms, "-1.5s"},
      {Duration(kMax), "2562047h47m16.854775807s"},
      {Duration(kMin), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want) << c.d.count();
}

TEST(FormatDurationTest, ReadsBackToTheSameDuration) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  // The shift is 0 to 63 bits and keeps the sign, so both signs occur; a shift of 63 leaves just 0
  // or -1.
  for (int i = 0; i < 20000; ++i) {
    // Spread over all magnitudes, not just the huge ones uniform bits would give.
    const auto d = Duration(static_cast<int64_t>(random()) >> (random() % 64));
    // This direction must lose nothing: the formatter has to write every nanosecond digit, and the
    // parser has to accept the micro sign it writes.
    const auto back = ParseDuration(FormatDuration(d));
    ASSERT_TRUE(back) << FormatDuration(d);
    EXPECT_EQ(back->count(), d.count()) << FormatDuration(d);
  }
}

}  // namespace
}  // namespace text
