/*
 * Pins what the number parsers accept, what value they return and how they refuse, and how Quote
 * spells awkward bytes. ParseFlagInteger takes decimal and exponent notation and yields a 64-bit
 * integer or an error text, ParseInteger reports a status beside a value, and ParseUnsigned yields
 * an optional. The refusal texts show the input in quotes, with a newline in it written as \x0a.
 */
#include "platform/text/number.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "platform/text/quote.h"
#include "platform/text/text.h"

namespace text {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The fraction is cut only after the exponent is applied: 1.5e1 gives 15, where cutting first
// would give 10, and 123456789012345678e-17 is 1.23 and some more, so 1.
TEST(ParseFlagIntegerTest, CutsTheFractionTowardZero) {
  struct Case {
    const char* text;
    int64_t want;
  };
  // 9007199254740993 is 2^53 + 1, which no double holds, so a parser that went through double
  // would return a neighbour. The range applies after the cut, so 9223372036854775807.9 still
  // fits.
  const Case cases[] = {
      {"100", 100},
      {"+5", 5},
      {"0", 0},
      {"-0", 0},
      {"00012", 12},
      {"2.9", 2},
      {"-2.9", -2},
      {"0.5", 0},
      {"-0.5", 0},
      {".9", 0},
      {"5.", 5},
      {"1e2", 100},
      {"1E2", 100},
      {"1e+2", 100},
      {"1.5e1", 15},
      {"150e-1", 15},
      {"0.00123e5", 123},
      {"123456789012345678e-17", 1},
      {"1e-400", 0},
      {"0e999999999999", 0},
      // Exact beyond 2^53, up to both ends of the range.
      {"9007199254740993", 9007199254740993},
      {"9223372036854775807", kMax},
      {"9223372036854775807.9", kMax},
      {"9.223372036854775807e18", kMax},
      {"-9223372036854775808", kMin},
      {"-9223372036854775808.9", kMin},
  };
  for (const Case& c : cases) {
    const auto got = ParseFlagInteger(c.text);
    // The error is read only when the assertion fails, the one case where got holds no value.
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// Three kinds of refusal have their own wording: bad syntax, a word for something not finite, and
// a number outside int64_t. +nan is bad syntax while +infinity is merely not finite, so NaN takes
// no sign here.
TEST(ParseFlagIntegerTest, RefusesWithTextNamingTheInput) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Huge exponents are judged by size: 1e400 is out of range here, while 1e-400 in the table above
  // is 0.
  const Case cases[] = {
      {"abc", R"(strconv.ParseFloat: parsing "abc": invalid syntax)"},
      {"", R"(strconv.ParseFloat: parsing "": invalid syntax)"},
      {"-", R"(strconv.ParseFloat: parsing "-": invalid syntax)"},
      {".", R"(strconv.ParseFloat: parsing ".": invalid syntax)"},
      {"1.2.3", R"(strconv.ParseFloat: parsing "1.2.3": invalid syntax)"},
      {"1e", R"(strconv.ParseFloat: parsing "1e": invalid syntax)"},
      {"1e+", R"(strconv.ParseFloat: parsing "1e+": invalid syntax)"},
      {" 1", R"(strconv.ParseFloat: parsing " 1": invalid syntax)"},
      {"1 ", R"(strconv.ParseFloat: parsing "1 ": invalid syntax)"},
      {"1,000", R"(strconv.ParseFloat: parsing "1,000": invalid syntax)"},
      {"1_000", R"(strconv.ParseFloat: parsing "1_000": invalid syntax)"},
      {"0x10", R"(strconv.ParseFloat: parsing "0x10": invalid syntax)"},
      {"+nan", R"(strconv.ParseFloat: parsing "+nan": invalid syntax)"},
      {"1\n", R"(strconv.ParseFloat: parsing "1\x0a": invalid syntax)"},
      {"NaN", R"(parsing "NaN": not a finite number)"},
      {"inf", R"(parsing "inf": not a finite number)"},
      {"-Inf", R"(parsing "-Inf": not a finite number)"},
      {"+infinity", R"(parsing "+infinity": not a finite number)"},
      {"9223372036854775808",
       R"(parsing "9223372036854775808": value out of range for a 64-bit integer)"},
      {"-9223372036854775809",
       R"(parsing "-9223372036854775809": value out of range for a 64-bit integer)"},
      {"1e19", R"(parsing "1e19": value out of range for a 64-bit integer)"},
      {"1e400", R"(parsing "1e400": value out of range for a 64-bit integer)"},
      {"-1e999999999999", R"(parsing "-1e999999999999": value out of range for a 64-bit integer)"},
  };
  for (const Case& c : cases) {
    const auto got = ParseFlagInteger(c.text);
    ASSERT_FALSE(got) << c.text;
    // The whole text is compared, so the wording is part of the contract.
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

// An overflow is kept apart from bad text: the status says kOutOfRange and the value stays at the
// nearer limit, so 9223372036854775808 gives kMax.
TEST(ParseIntegerTest, ReadsTheWholeTextAndHoldsAnOverflowAtTheLimit) {
  using Status = Integer::Status;
  struct Case {
    const char* text;
    Status status;
    int64_t value;  // when not kInvalid
  };
  const Case cases[] = {
      {"0", Status::kOk, 0},
      {"-0", Status::kOk, 0},
      {"+42", Status::kOk, 42},
      {"007", Status::kOk, 7},
      {"9223372036854775807", Status::kOk, kMax},
      {"-9223372036854775808", Status::kOk, kMin},
      {"9223372036854775808", Status::kOutOfRange, kMax},
      {"-9223372036854775809", Status::kOutOfRange, kMin},
      {"99999999999999999999999", Status::kOutOfRange, kMax},
      {"", Status::kInvalid, 0},
      {"-", Status::kInvalid, 0},
      {"+-1", Status::kInvalid, 0},
      {" 1", Status::kInvalid, 0},
      {"1.5", Status::kInvalid, 0},
      {"0x10", Status::kInvalid, 0},
      // A bad byte after an overflow still makes the text no number.
      {"99999999999999999999x", Status::kInvalid, 0},
  };
  for (const Case& c : cases) {
    const Integer got = ParseInteger(c.text);
    EXPECT_EQ(got.status, c.status) << c.text;
    // The 0 in the kInvalid rows is filler and is not checked.
    if (c.status != Status::kInvalid) {
      EXPECT_EQ(got.value, c.value) << c.text;
    }
  }
}

TEST(ParseUnsignedTest, TakesDigitsOnlyWithinTheType) {
  EXPECT_EQ(ParseUnsigned<uint16_t>("65535"), uint16_t{65535});
  EXPECT_EQ(ParseUnsigned<uint64_t>("18446744073709551615"), UINT64_MAX);
  // 65536 is one above the largest uint16_t, and unlike ParseInteger this parser refuses even +1.
  for (const char* refused : {"", "65536", "+1", "-1", " 1", "1 ", "0x1", "1.0"}) {
    EXPECT_EQ(ParseUnsigned<uint16_t>(refused), std::nullopt) << refused;
  }
}

TEST(QuoteTest, EscapesDelOnlyWhenAsked) {
  // The last two bytes are valid UTF-8 for one character, yet each is expected as its own escape.
  const std::string_view text = "a\"\x7f\xc2\xb5";
  // Here DEL stays as the raw byte; in the line below, \x7f is four characters because the literal
  // is raw.
  EXPECT_EQ(Quote(text), "\"a\\\"\x7f\\xc2\\xb5\"");
  EXPECT_EQ(Quote(text, Del::kEscaped), R"("a\"\x7f\xc2\xb5")");
}

}  // namespace
}  // namespace text
