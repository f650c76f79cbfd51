#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// One decoded character. An invalid or truncated sequence decodes as valid=false with size 1,
// so a scan always moves forward by at least one byte.
struct Rune {
  char32_t code = 0;
  size_t size = 0;
  bool valid = false;
};

// Decodes the first character of a non-empty text. Overlong forms, surrogates and values above
// U+10FFFF are invalid.
[[nodiscard]] Rune DecodeRune(std::string_view s);

[[nodiscard]] bool IsValidUTF8(std::string_view s);

// The text with each byte that begins no valid character written as "\xNN" (two lower-case hex
// digits); valid characters stay as they are.
[[nodiscard]] std::string EscapeInvalidUTF8(std::string_view s);

}  // namespace text
