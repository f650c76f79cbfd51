#include "internal/clock/clock.h"

namespace morvane::clock {

Time SystemClock::Now() const {
  return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
}

std::chrono::nanoseconds SystemClock::Since(const Time& start) const {
  return std::chrono::steady_clock::now() - start.monotonic;
}

const SystemClock& System() {
  static const SystemClock clock;
  return clock;
}

double Seconds(std::chrono::nanoseconds elapsed) {
  return static_cast<double>(elapsed.count() / 1'000'000'000) +
         static_cast<double>(elapsed.count() % 1'000'000'000) / 1e9;
}

}  // namespace morvane::clock
