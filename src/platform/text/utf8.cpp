/*
 * Decodes UTF-8 one character at a time and rests both the validity check and the escaping on that
 * one decoder, so the two agree on what counts as invalid. Their loops cut Rune.size bytes off the
 * front of the view; as DecodeRune gives at least 1, they always reach the end.
 */
#include "platform/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace text {
namespace {

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

Rune DecodeRune(std::string_view s) {
  const Rune invalid{0xFFFD, 1, false};
  if (s.empty()) return invalid;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1, true};

  size_t size = 0;
  char32_t code = 0;
  // The lowest code that needs this many bytes. Anything below it is an overlong form: C0 80
  // decodes to 0, which is under 0x80.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    size = 2, code = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    size = 3, code = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    size = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    return invalid;
  }
  // A character cut off by the end of the text fails with size 1, so a caller looks at its
  // remaining bytes one by one.
  if (s.size() < size) return invalid;
  for (size_t i = 1; i < size; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (!IsContinuation(b)) return invalid;
    code = (code << 6) | (b & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return invalid;
  return {code, size, true};
}

bool IsValidUTF8(std::string_view s) {
  // Label values are nearly always ASCII: eight bytes at a time while no byte has its top bit
  // set, then character by character from the first one that does.
  constexpr uint64_t kTopBits = 0x8080808080808080u;
  while (s.size() >= sizeof(uint64_t)) {
    uint64_t word = 0;
    std::memcpy(&word, s.data(), sizeof word);
    // The word stays in `s`, so the loops below find the exact byte.
    if ((word & kTopBits) != 0) break;
    s.remove_prefix(sizeof word);
  }
  while (!s.empty() && static_cast<unsigned char>(s.front()) < 0x80) s.remove_prefix(1);
  while (!s.empty()) {
    const Rune r = DecodeRune(s);
    if (!r.valid) return false;
    s.remove_prefix(r.size);
  }
  return true;
}

std::string EscapeInvalidUTF8(std::string_view s) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(s.size());
  while (!s.empty()) {
    const Rune r = DecodeRune(s);
    if (r.valid) {
      escaped.append(s.substr(0, r.size));
    } else {
      const auto byte = static_cast<unsigned char>(s[0]);
      escaped.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xF]);
    }
    s.remove_prefix(r.size);
  }
  return escaped;
}

}  // namespace text
