/*
 * Pins the exact text FormatFloat gives for chosen doubles, signed zero, infinities and NaN among
 * them, then sends random doubles through it and back through strtod to show that no bit is lost.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/text.h"

namespace text {
namespace {

TEST(FormatFloatTest, PlainBetweenExponentsMinusFourAndSixElseExponentForm) {
  struct Case {
    double value;
    const char* want;
  };
  // The form changes on both sides: 999999 stays plain and 1e6 turns into 1e+06, 0.0001 stays
  // plain and 1e-5 turns into 1e-05.
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-999999, "-999999"},
      {-1e6, "-1e+06"},
      {0.5, "0.5"},
      {-2, "-2"},
      {100, "100"},
      {12.5, "12.5"},
      {0.1, "0.1"},
      {123456.7, "123456.7"},
      {999999, "999999"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {1706611976, "1.706611976e+09"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {0.0001, "0.0001"},
      {0.000123, "0.000123"},
      {1e-5, "1e-05"},
      {-0.00001234, "-1.234e-05"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.value), c.want) << c.value;
}

// Any finite double must read back as the very same value.
TEST(FormatFloatTest, RandomBitPatternsRoundTrip) {
  // The fixed seed gives the same patterns on each run, so a failure can be repeated.
  std::mt19937_64 random(20240130);
  for (int i = 0; i < 100000; ++i) {
    const auto value = std::bit_cast<double>(random());
    // All-ones exponent bits mean infinity or NaN, about one pattern in 2048.
    if (!std::isfinite(value)) continue;
    const std::string text = FormatFloat(value);
    // Comparing bits rather than doubles also tells -0 from 0.
    EXPECT_EQ(std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)),
              std::bit_cast<uint64_t>(value))
        << text;
  }
}

}  // namespace
}  // namespace text
