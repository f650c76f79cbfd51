#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

// Strict readers of whole decimal integers. The flag reader, which also takes fractions and
// exponents, is ParseFlagInteger in text.h.
namespace text {

// The whole of `s` as an unsigned decimal: digits only, no sign, blank or base prefix. Nothing
// when `s` is empty, holds anything else, or exceeds T.
template <std::unsigned_integral T>
[[nodiscard]] std::optional<T> ParseUnsigned(std::string_view s) {
  T value{};
  const char* const end = s.data() + s.size();
  const auto [stop, ec] = std::from_chars(s.data(), end, value);
  if (s.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

// What ParseInteger read.
struct Integer {
  enum class Status { kOk, kInvalid, kOutOfRange };
  Status status = Status::kInvalid;
  // The value when kOk; the nearest 64-bit limit when kOutOfRange.
  int64_t value = 0;
};

// The whole of `s` as a signed 64-bit decimal: an optional '+' or '-', then digits only.
[[nodiscard]] Integer ParseInteger(std::string_view s);

}  // namespace text
