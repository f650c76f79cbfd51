/*
 * Pins down ParseByteSize: which texts give a byte count, how exact that count is, and which
 * message a refused text gets. Both tests walk a table and check for success or failure before
 * reading the value or the error. The expected values reach the top of uint64_t, so they must not
 * pass through a signed or floating type.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/text/text.h"

namespace text {
namespace {

TEST(ParseByteSizeTest, NumberTimesUnit) {
  struct Case {
    const char* text;
    uint64_t want;
  };
  // Commas are dropped rather than read as decimal points, so "1,5" is 15. Units with an "i" are
  // powers of 1024, the others powers of 1000: 1.5KiB is 1536 and .5k is 500. 0.0009765625 is
  // exactly 1/1024, so that many KiB make 1 byte, and the slightly smaller number after it must
  // give 0.
  const Case cases[] = {
      {"0", 0},
      {"1", 1},
      {"1b", 1},
      {"10MB", 10000000},
      {"10 mb", 10000000},
      {"10\t kib \n", 10240},
      {"10\u00a0MB\u3000", 10000000},  // white space beyond ASCII around the unit
      {"1,000", 1000},
      {"1,5", 15},
      {"1.5KiB", 1536},
      {".5k", 500},
      {"5.", 5},
      {"10MiB", 10485760},
      {"1K", 1000},
      {"1ki", 1024},
      {"1G", 1000000000},
      {"1GiB", 1073741824},
      {"1tb", 1000000000000},
      {"1Ti", 1099511627776},
      {"1p", 1000000000000000},
      {"1pib", 1125899906842624},
      {"1EB", 1000000000000000000},
      {"1EiB", 1152921504606846976},
      {"15EiB", 17293822569102704640u},
      // The fraction of a byte is dropped, exactly.
      {"0.5", 0},
      {"1.9b", 1},
      {"0.0009765625KiB", 1},
      {"0.0009765624999999999999KiB", 0},
      {"1.0000000000000000000000001KiB", 1024},
      // Exact up to 2^64 - 1.
      {"18446744073709551615", 18446744073709551615u},
      {"18,446,744,073,709,551,615", 18446744073709551615u},
      {"18446744073709551615.999", 18446744073709551615u},
      {"18.446744073709551615EB", 18446744073709551615u},
      {"00000000000000000000000001", 1},
  };
  for (const Case& c : cases) {
    const auto got = ParseByteSize(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseByteSizeTest, Refuses) {
  struct Case {
    const char* text;
    const char* want;
  };
  // The order of checks shows where a text has two faults: "1.2.3xb" is blamed on its number, and
  // the oversized number with "xb" on its unit. An unknown unit is reported in lower case. 16EiB
  // is 2^64, one more than fits.
  const Case cases[] = {
      {"", R"(invalid number "" in size "")"},
      {"MB", R"(invalid number "" in size "MB")"},
      {"-1MB", R"(invalid number "" in size "-1MB")"},
      {" 1MB", R"(invalid number "" in size " 1MB")"},
      {".", R"(invalid number "." in size ".")"},
      {",", R"(invalid number "," in size ",")"},
      {"1.2.3", R"(invalid number "1.2.3" in size "1.2.3")"},
      {"1.2.3xb", R"(invalid number "1.2.3" in size "1.2.3xb")"},
      {"10XB", "unhandled size name: xb"},
      {"10 M B", "unhandled size name: m b"},
      {"10 bytes", "unhandled size name: bytes"},
      {"1e3", "unhandled size name: e3"},
      {"99999999999999999999999xb", "unhandled size name: xb"},
      {"16EiB", "too large: 16EiB"},
      {"18446744073709551616", "too large: 18446744073709551616"},
      {"18.446744073709551616EB", "too large: 18.446744073709551616EB"},
      {"99999999999999999999999 kb", "too large: 99999999999999999999999 kb"},
  };
  for (const Case& c : cases) {
    const auto got = ParseByteSize(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

}  // namespace
}  // namespace text
