#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/ascii.h"
#include "platform/text/civil.h"
#include "platform/text/quote.h"
#include "platform/text/text.h"

namespace text {
namespace {

// Reads `width` digits at `at`, or nothing when one of them is not a digit.
std::optional<int> Digits(std::string_view text, size_t at, size_t width) {
  if (at + width > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (!IsAsciiDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

errors::Result<double> ParseUtcTime(std::string_view text) {
  const auto invalid = [&](std::string_view why) {
    return errors::Error("parsing time " + Quote(text) +
                         " as \"2006-01-02 15:04:05.999999Z\": " + std::string(why));
  };
  // "2006-01-02 15:04:05" is 19 characters; the separators stand at fixed places.
  const auto year = Digits(text, 0, 4);
  const auto month = Digits(text, 5, 2);
  const auto day = Digits(text, 8, 2);
  const auto hour = Digits(text, 11, 2);
  const auto minute = Digits(text, 14, 2);
  const auto second = Digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
      text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return invalid("not in this form");
  }
  if (*month < 1 || *month > 12) return invalid("month out of range");
  if (*day < 1 || *day > civil::DaysIn(*month, *year)) return invalid("day out of range");
  if (*hour >= 24 || *minute >= 60 || *second >= 60) return invalid("time of day out of range");

  std::string_view rest = text.substr(19);
  // The fraction as digits over a power of ten; digits past the sixth (below a microsecond) are
  // skipped, which also keeps the product below in range for any four-digit year.
  int64_t digits = 0;
  int64_t scale = 1;
  if (rest.starts_with('.')) {
    size_t n = 1;
    for (; n < rest.size() && IsAsciiDigit(rest[n]); ++n) {
      if (n > 6) continue;
      digits = digits * 10 + (rest[n] - '0');
      scale *= 10;
    }
    if (n == 1) return invalid("a point without digits");
    rest.remove_prefix(n);
  }
  if (rest != "Z") return invalid("want Z at the end");
  const int64_t seconds = civil::DaysFromCivil(*year, *month, *day) * 86400 +
                          int64_t{*hour} * 3600 + int64_t{*minute} * 60 + *second;
  // One division of whole numbers gives the double nearest to the written time, which a sum of
  // seconds and fraction would not always be.
  return static_cast<double>(seconds * scale + digits) / static_cast<double>(scale);
}

}  // namespace text
