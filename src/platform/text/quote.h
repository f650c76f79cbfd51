#pragma once

#include <string>
#include <string_view>

namespace text {

// Puts `s` in double quotes for an error text, escaping a quote or backslash with a backslash
// and writing control bytes and every byte of a non-ASCII character as \xNN, so that whatever
// the input held, the message stays one line of printable ASCII: "1\xc2\xb5x".
[[nodiscard]] std::string Quote(std::string_view s);

}  // namespace text
