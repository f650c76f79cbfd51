#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/text.h"

namespace text {

// std::to_chars gives the shortest round-trip digits in scientific form ("1.5e+06", "1e-05",
// always two exponent digits at least), which is already the wanted text outside the plain range;
// inside it the same digits are laid out around the point.
std::string FormatFloat(const double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // Most samples are whole numbers below a million (flags, counts, scores), whose shortest form
  // is their integer digits; -0 keeps its sign and so takes the long way.
  if (value > -1e6 && value < 1e6 && value == std::trunc(value) &&
      !(value == 0 && std::signbit(value))) {
    char digits[8];  // "-999999" at most
    char* const last =
        std::to_chars(digits, digits + sizeof digits, static_cast<int32_t>(value)).ptr;
    return std::string(digits, static_cast<size_t>(last - digits));
  }

  // The longest shortest form, "-2.2250738585072014e-308", takes 24 bytes.
  char buf[32];
  const char* const end =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  const std::string_view sci(buf, static_cast<size_t>(end - buf));

  const size_t e = sci.find('e');
  int magnitude = 0;
  std::from_chars(sci.data() + e + 2, sci.data() + sci.size(), magnitude);
  const int exponent = sci[e + 1] == '-' ? -magnitude : magnitude;
  if (exponent < -4 || exponent >= 6) return std::string(sci);

  const bool negative = sci.front() == '-';
  std::string digits;
  for (const char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.') digits.push_back(c);
  }
  std::string out = negative ? "-" : "";
  if (exponent < 0) {
    out.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
  } else {
    const auto whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out.append(digits).append(whole - digits.size(), '0');
    } else {
      out.append(digits, 0, whole).append(".").append(digits, whole);
    }
  }
  return out;
}

}  // namespace text
