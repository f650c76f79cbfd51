#pragma once

#include <string>
#include <string_view>

namespace text {

// Whether Quote writes the DEL byte (0x7f) as it is or as \x7f. The texts that quote flags,
// durations, sizes and dates keep it as it is; those that quote tool output escape it.
enum class Del { kKept, kEscaped };

// Puts `s` in double quotes for an error text, escaping a quote or backslash with a backslash
// and writing control bytes and every byte of a non-ASCII character as \xNN, so that whatever
// the input held, the message stays one line of ASCII: "1\xc2\xb5x".
[[nodiscard]] std::string Quote(std::string_view s, Del del = Del::kKept);

}  // namespace text
