/*
 * Builds the quoted text in one pass, byte by byte, so multi-byte characters come out as several
 * escapes.
 */
#include "platform/text/quote.h"

namespace text {

std::string Quote(const std::string_view s, const Del del) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  out.reserve(s.size() + 2);
  for (const char c : s) {
    // Where char is signed, 0xc2 would be negative and index before kHex; unsigned, it yields 12
    // and 2, "c2".
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || (byte == 0x7f && del == Del::kEscaped)) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace text
