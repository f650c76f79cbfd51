#include "platform/text/number.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/text/ascii.h"
#include "platform/text/quote.h"
#include "platform/text/text.h"

namespace text {
namespace {

// The spellings of infinity and not-a-number that a float reader accepts; they are numbers, just
// none that fits an integer.
bool IsNonFinite(std::string_view s) {
  if (EqualFoldAscii(s, "nan")) return true;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  return EqualFoldAscii(s, "inf") || EqualFoldAscii(s, "infinity");
}

// A decimal number split up: value = 0.digits * 10^point, with no leading zero in `digits`.
struct Decimal {
  bool negative = false;
  std::string digits;
  int64_t point = 0;
};

// Reads [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, the whole text.
bool ReadDecimal(std::string_view s, Decimal& out) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    out.negative = s.front() == '-';
    s.remove_prefix(1);
  }
  bool seenDigit = false;
  bool seenPoint = false;
  int64_t point = 0;
  while (!s.empty() && (IsAsciiDigit(s.front()) || (s.front() == '.' && !seenPoint))) {
    const char c = s.front();
    s.remove_prefix(1);
    if (c == '.') {
      seenPoint = true;
      continue;
    }
    seenDigit = true;
    if (c == '0' && out.digits.empty()) {
      if (seenPoint) --point;  // a zero right after the point moves the value down
      continue;
    }
    out.digits.push_back(c);
    if (!seenPoint) ++point;
  }
  if (!seenDigit) return false;

  if (!s.empty() && (s.front() == 'e' || s.front() == 'E')) {
    s.remove_prefix(1);
    bool negativeExponent = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
      negativeExponent = s.front() == '-';
      s.remove_prefix(1);
    }
    if (s.empty() || !IsAsciiDigit(s.front())) return false;
    int64_t exponent = 0;
    for (; !s.empty() && IsAsciiDigit(s.front()); s.remove_prefix(1)) {
      // Beyond this any non-zero value is out of range or rounds to zero anyway.
      if (exponent < 1'000'000) exponent = exponent * 10 + (s.front() - '0');
    }
    point += negativeExponent ? -exponent : exponent;
  }
  out.point = point;
  return s.empty();
}

}  // namespace

// The text is read as an exact decimal and its fraction cut off, so that plain integers beyond
// 2^53 stay exact and "9223372036854775807.9" still fits.
errors::Result<int64_t> ParseFlagInteger(const std::string_view text) {
  if (IsNonFinite(text)) return errors::Error("parsing " + Quote(text) + ": not a finite number");
  Decimal decimal;
  if (!ReadDecimal(text, decimal)) {
    return errors::Error("strconv.ParseFloat: parsing " + Quote(text) + ": invalid syntax");
  }
  if (decimal.digits.empty() || decimal.point <= 0) return 0;  // zero, or no whole part

  const errors::Error outOfRange("parsing " + Quote(text) +
                                 ": value out of range for a 64-bit integer");
  if (decimal.point > 19) return outOfRange;
  // The magnitude may reach 2^63 when negative.
  const uint64_t limit = (uint64_t{1} << 63) - (decimal.negative ? 0 : 1);
  uint64_t magnitude = 0;
  for (int64_t i = 0; i < decimal.point; ++i) {
    const auto index = static_cast<size_t>(i);
    const uint64_t digit =
        index < decimal.digits.size() ? static_cast<uint64_t>(decimal.digits[index] - '0') : 0;
    if (magnitude > (limit - digit) / 10) return outOfRange;
    magnitude = magnitude * 10 + digit;
  }
  return decimal.negative ? static_cast<int64_t>(~magnitude + 1) : static_cast<int64_t>(magnitude);
}

Integer ParseInteger(std::string_view s) {
  const bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  if (s.empty()) return {};
  // The magnitude is gathered unsigned: -9223372036854775808 has no positive counterpart.
  const uint64_t limit = uint64_t{std::numeric_limits<int64_t>::max()} + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  bool overflow = false;
  for (const char c : s) {
    // Beyond the limit the remaining bytes must still be digits.
    if (!IsAsciiDigit(c)) return {};
    const auto digit = static_cast<uint64_t>(c - '0');
    overflow = overflow || magnitude > (limit - digit) / 10;
    magnitude = overflow ? limit : magnitude * 10 + digit;
  }
  // Through unsigned negation so that -2^63 is exact.
  const auto value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
  return {.status = overflow ? Integer::Status::kOutOfRange : Integer::Status::kOk, .value = value};
}

}  // namespace text
