#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/ascii.h"
#include "platform/text/quote.h"
#include "platform/text/text.h"

namespace text {
namespace {

constexpr uint64_t kNanosecond = 1;
constexpr uint64_t kMicrosecond = 1000 * kNanosecond;
constexpr uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr uint64_t kSecond = 1000 * kMillisecond;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint64_t kHour = 60 * kMinute;

// 2^63: the magnitude of the most negative duration, one more than the largest positive one.
constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;

std::optional<uint64_t> UnitNanos(const std::string_view unit) {
  if (unit == "ns") return kNanosecond;
  // "us", and "µs" with the micro sign U+00B5 or the Greek small letter mu U+03BC.
  if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs") return kMicrosecond;
  if (unit == "ms") return kMillisecond;
  if (unit == "s") return kSecond;
  if (unit == "m") return kMinute;
  if (unit == "h") return kHour;
  return std::nullopt;
}

// Consumes the leading digits of `s`; nullopt when their value exceeds 2^63.
std::optional<uint64_t> LeadingInt(std::string_view& s) {
  uint64_t x = 0;
  size_t i = 0;
  for (; i < s.size() && IsAsciiDigit(s[i]); ++i) {
    if (x > kMaxMagnitude / 10) return std::nullopt;
    x = x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (x > kMaxMagnitude) return std::nullopt;
  }
  s.remove_prefix(i);
  return x;
}

// Consumes the leading digits of a fraction. Digits beyond 63 bits of precision are consumed
// but no longer counted: the value is `x / scale`.
struct Fraction {
  uint64_t x = 0;
  double scale = 1;
};

Fraction LeadingFraction(std::string_view& s) {
  Fraction f;
  bool overflow = false;
  size_t i = 0;
  for (; i < s.size() && IsAsciiDigit(s[i]); ++i) {
    if (overflow) continue;
    if (f.x > (kMaxMagnitude - 1) / 10) {
      overflow = true;
      continue;
    }
    const uint64_t y = f.x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (y > kMaxMagnitude) {
      overflow = true;
      continue;
    }
    f.x = y;
    f.scale *= 10;
  }
  s.remove_prefix(i);
  return f;
}

errors::Error Invalid(const std::string_view text) {
  return errors::Error("time: invalid duration " + Quote(text));
}

// Writes the fraction digits of v / 10^prec in front of `out` (which is built backwards), trailing
// zeros and then a bare point left out, and returns v / 10^prec.
uint64_t PrependFraction(std::string& out, uint64_t v, const int prec) {
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const auto digit = static_cast<char>('0' + v % 10);
    print = print || digit != '0';
    if (print) out.insert(out.begin(), digit);
    v /= 10;
  }
  if (print) out.insert(out.begin(), '.');
  return v;
}

void PrependInt(std::string& out, const uint64_t v) {
  out.insert(0, std::to_string(v));
}

}  // namespace

errors::Result<Duration> ParseDuration(const std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return Duration::zero();
  if (s.empty()) return Invalid(text);

  uint64_t total = 0;
  while (!s.empty()) {
    if (!(s.front() == '.' || IsAsciiDigit(s.front()))) return Invalid(text);

    const size_t beforeInt = s.size();
    const std::optional<uint64_t> whole = LeadingInt(s);
    if (!whole) return Invalid(text);
    const bool hasInt = s.size() != beforeInt;

    Fraction fraction;
    bool hasFraction = false;
    if (!s.empty() && s.front() == '.') {
      s.remove_prefix(1);
      const size_t beforeFraction = s.size();
      fraction = LeadingFraction(s);
      hasFraction = s.size() != beforeFraction;
    }
    if (!hasInt && !hasFraction) return Invalid(text);  // ".s", "-.s"

    size_t unitLength = 0;
    while (unitLength < s.size() && s[unitLength] != '.' && !IsAsciiDigit(s[unitLength])) {
      ++unitLength;
    }
    if (unitLength == 0) {
      return errors::Error("time: missing unit in duration " + Quote(text));
    }
    const std::string_view unitText = s.substr(0, unitLength);
    s.remove_prefix(unitLength);
    const std::optional<uint64_t> unit = UnitNanos(unitText);
    if (!unit) {
      return errors::Error("time: unknown unit " + Quote(unitText) + " in duration " + Quote(text));
    }

    if (*whole > kMaxMagnitude / *unit) return Invalid(text);
    uint64_t v = *whole * *unit;
    if (fraction.x > 0) {
      // A double is exact enough here: the fraction of one hour is below 3.6e12 ns.
      v += static_cast<uint64_t>(static_cast<double>(fraction.x) *
                                 (static_cast<double>(*unit) / fraction.scale));
      if (v > kMaxMagnitude) return Invalid(text);
    }
    total += v;
    if (total > kMaxMagnitude) return Invalid(text);
  }
  if (negative) {
    // Two's complement negation of the magnitude; 2^63 becomes the most negative value.
    return Duration(static_cast<int64_t>(~total + 1));
  }
  if (total > kMaxMagnitude - 1) return Invalid(text);
  return Duration(static_cast<int64_t>(total));
}

std::string FormatDuration(const Duration d) {
  const int64_t count = d.count();
  const bool negative = count < 0;
  // The magnitude as unsigned, so that the most negative value has one too.
  uint64_t u = static_cast<uint64_t>(count);
  if (negative) u = ~u + 1;

  std::string out;
  if (u < kSecond) {
    // Below one second the largest fitting sub-second unit is used: "1.5µs", "300ms".
    if (u == 0) return "0s";
    int prec = 0;
    if (u < kMicrosecond) {
      out = "ns";
    } else if (u < kMillisecond) {
      out = "\u00b5s";
      prec = 3;
    } else {
      out = "ms";
      prec = 6;
    }
    PrependInt(out, PrependFraction(out, u, prec));
  } else {
    out = "s";
    u = PrependFraction(out, u, 9);  // now whole seconds
    PrependInt(out, u % 60);
    u /= 60;  // whole minutes
    if (u > 0) {
      out.insert(out.begin(), 'm');
      PrependInt(out, u % 60);
      u /= 60;  // whole hours
      if (u > 0) {
        out.insert(out.begin(), 'h');
        PrependInt(out, u);
      }
    }
  }
  if (negative) out.insert(out.begin(), '-');
  return out;
}

}  // namespace text
