#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace morvane::logger {

// Formats entry times in RFC 3339 (local time). Converting to local time is the costly part and
// gives the same date, time and offset for a whole second (zone changes fall on whole seconds),
// so the text of the current second is kept and only the fraction is written per entry.
class TimeCache {
 public:
  // "2024-01-30T10:52:56+01:00".
  [[nodiscard]] std::string_view Seconds(std::chrono::system_clock::time_point t);
  // Appends the time with up to nine fraction digits, trailing zeros dropped (and the point when
  // nothing is left): "2024-01-30T10:52:56.5+01:00".
  void AppendNano(std::chrono::system_clock::time_point t, std::string& out);

 private:
  int64_t second_ = std::numeric_limits<int64_t>::min();
  std::string text_;
};

// Appends the fraction of a second of `t` as a point and up to nine digits, trailing zeros
// dropped; nothing when `t` falls on a whole second.
void AppendFraction(std::chrono::system_clock::time_point t, std::string& out);

}  // namespace morvane::logger
