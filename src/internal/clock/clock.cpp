#include "internal/clock/clock.h"

namespace morvane::clock {

Time SystemClock::Now() const {
  return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
}

std::chrono::nanoseconds SystemClock::Since(const Time& start) const {
  return std::chrono::steady_clock::now() - start.monotonic;
}

const SystemClock& System() {
  static const SystemClock kClock;
  return kClock;
}

double Seconds(std::chrono::nanoseconds elapsed) {
  // Whole seconds and the rest converted apart, so that a large count keeps its nanoseconds: the
  // integer division is meant.
  // NOLINTNEXTLINE(bugprone-integer-division)
  return static_cast<double>(elapsed.count() / 1'000'000'000) +
         static_cast<double>(elapsed.count() % 1'000'000'000) / 1e9;
}

}  // namespace morvane::clock
