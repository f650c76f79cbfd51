#pragma once

namespace morvane::logger {

// True for a character that shows as itself in a log line: letters, marks, numbers, punctuation,
// symbols and the ASCII blank.
[[nodiscard]] bool IsPrintable(char32_t c);

}  // namespace morvane::logger
