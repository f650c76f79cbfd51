#pragma once

#include <string_view>

namespace text {

// The ASCII white space that tool output and configuration files separate their fields with.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

// `s` without the characters of `blanks` at either end.
[[nodiscard]] constexpr std::string_view Trim(std::string_view s,
                                              std::string_view blanks = kAsciiSpace) {
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace text
