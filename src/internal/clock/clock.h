// internal/clock/: the wall-clock and monotonic time that scrapes are measured with.
#pragma once

#include <chrono>

namespace morvane::clock {

// A point in time with both a wall-clock and a monotonic reading, so that elapsed time is
// measured on the monotonic clock.
struct Time {
  std::chrono::system_clock::time_point wall;
  std::chrono::steady_clock::time_point monotonic;
};

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual Time Now() const = 0;
  [[nodiscard]] virtual std::chrono::nanoseconds Since(const Time& start) const = 0;
};

// Reads the system clock.
class SystemClock final : public Clock {
 public:
  [[nodiscard]] Time Now() const override;
  [[nodiscard]] std::chrono::nanoseconds Since(const Time& start) const override;
};

// The one SystemClock of the process.
const SystemClock& System();

// Elapsed time in seconds, whole seconds and the rest converted apart so that long spans keep
// their nanoseconds.
[[nodiscard]] double Seconds(std::chrono::nanoseconds elapsed);

}  // namespace morvane::clock
