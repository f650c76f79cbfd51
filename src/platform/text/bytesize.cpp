#include <array>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>

#include "platform/text/ascii.h"
#include "platform/text/quote.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace text {
namespace {

struct Unit {
  std::string_view name;
  uint64_t multiplier;
};

constexpr uint64_t kKilo = 1000;
constexpr uint64_t kKibi = 1024;

constexpr std::array<Unit, 26> kUnits{{
    {"", 1},
    {"b", 1},
    {"k", kKilo},
    {"kb", kKilo},
    {"ki", kKibi},
    {"kib", kKibi},
    {"m", kKilo* kKilo},
    {"mb", kKilo* kKilo},
    {"mi", kKibi* kKibi},
    {"mib", kKibi* kKibi},
    {"g", kKilo* kKilo* kKilo},
    {"gb", kKilo* kKilo* kKilo},
    {"gi", kKibi* kKibi* kKibi},
    {"gib", kKibi* kKibi* kKibi},
    {"t", kKilo* kKilo* kKilo* kKilo},
    {"tb", kKilo* kKilo* kKilo* kKilo},
    {"ti", kKibi* kKibi* kKibi* kKibi},
    {"tib", kKibi* kKibi* kKibi* kKibi},
    {"p", kKilo* kKilo* kKilo* kKilo* kKilo},
    {"pb", kKilo* kKilo* kKilo* kKilo* kKilo},
    {"pi", kKibi* kKibi* kKibi* kKibi* kKibi},
    {"pib", kKibi* kKibi* kKibi* kKibi* kKibi},
    {"e", kKilo* kKilo* kKilo* kKilo* kKilo* kKilo},
    {"eb", kKilo* kKilo* kKilo* kKilo* kKilo* kKilo},
    {"ei", kKibi* kKibi* kKibi* kKibi* kKibi* kKibi},
    {"eib", kKibi* kKibi* kKibi* kKibi* kKibi* kKibi},
}};

std::optional<uint64_t> Multiplier(const std::string_view unit) {
  for (const Unit& u : kUnits) {
    if (u.name == unit) return u.multiplier;
  }
  return std::nullopt;
}

// Unicode white space, which is what a unit may be surrounded by.
bool IsSpace(const char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Removes white space at both ends; an invalid byte counts as text. Not text::Trim, which
// trims ASCII white space only: a unit may be set off by any Unicode space.
std::string_view TrimSpace(std::string_view s) {
  size_t start = 0;
  size_t end = 0;  // just past the last character that is not white space
  bool leading = true;
  for (size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s.substr(i));
    const bool space = r.valid && IsSpace(r.code);
    i += r.size;
    if (space && leading) start = i;
    if (!space) {
      leading = false;
      end = i;
    }
  }
  return end > start ? s.substr(start, end - start) : std::string_view();
}

// floor(0.fraction * multiplier), exactly: the schoolbook product of the fraction's digits with
// the multiplier, keeping only what carries over into the whole part. The carry stays below the
// multiplier (at most 2^60), so every step fits 64 bits.
uint64_t FractionBytes(const std::string_view fraction, const uint64_t multiplier) {
  uint64_t carry = 0;
  for (const char digit : std::views::reverse(fraction)) {
    carry = (static_cast<uint64_t>(digit - '0') * multiplier + carry) / 10;
  }
  return carry;
}

}  // namespace

errors::Result<uint64_t> ParseByteSize(const std::string_view text) {
  // The number: a leading run of digits, points and commas, the commas being mere separators.
  size_t runLength = 0;
  while (runLength < text.size() &&
         (IsAsciiDigit(text[runLength]) || text[runLength] == '.' || text[runLength] == ',')) {
    ++runLength;
  }
  const std::string_view run = text.substr(0, runLength);
  std::string number;
  for (const char c : run) {
    if (c != ',') number.push_back(c);
  }
  const size_t point = number.find('.');
  const bool hasDigit = number.find_first_not_of('.') != std::string::npos;
  if (!hasDigit ||
      (point != std::string::npos && number.find('.', point + 1) != std::string::npos)) {
    return errors::Error("invalid number " + Quote(run) + " in size " + Quote(text));
  }

  const std::string unit = AsciiLower(TrimSpace(text.substr(runLength)));
  const std::optional<uint64_t> multiplier = Multiplier(unit);
  if (!multiplier) return errors::Error("unhandled size name: " + unit);

  // whole * multiplier + the bytes of the fraction, in integers so that every value up to
  // 2^64 - 1 is exact.
  const errors::Error tooLarge("too large: " + std::string(text));
  const std::string_view digits = number;
  const std::string_view wholeDigits = digits.substr(0, point);
  const std::string_view fractionDigits =
      point == std::string::npos ? std::string_view() : digits.substr(point + 1);
  uint64_t whole = 0;
  for (const char c : wholeDigits) {
    if (__builtin_mul_overflow(whole, 10, &whole) ||
        __builtin_add_overflow(whole, static_cast<uint64_t>(c - '0'), &whole)) {
      return tooLarge;
    }
  }
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(whole, *multiplier, &bytes) ||
      __builtin_add_overflow(bytes, FractionBytes(fractionDigits, *multiplier), &bytes)) {
    return tooLarge;
  }
  return bytes;
}

}  // namespace text
