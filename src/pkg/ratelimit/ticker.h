#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/text/text.h"

namespace morvane::ratelimit {

// The periodic timer that paces the refill of a token bucket.
class TickSource {
 public:
  virtual ~TickSource() = default;
  // Waits for the next tick and returns true, or returns false once the source is stopped.
  [[nodiscard]] virtual bool Next() = 0;
  // Makes Next return false, at once for a caller that is waiting.
  virtual void Stop() = 0;
};

// Ticks on the monotonic clock every `interval`, the first one interval after construction.
// A tick whose time has passed while its reader was busy is skipped, not delivered late.
class SteadyTicker final : public TickSource {
 public:
  explicit SteadyTicker(text::Duration interval);
  [[nodiscard]] bool Next() override;
  void Stop() override;

 private:
  const text::Duration interval_;
  std::chrono::steady_clock::time_point next_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool stopped_ = false;
};

// The first tick after `now` of a ticker whose ticks fall on `last` + k * `interval` (k >= 1),
// or the clock's last point when that lies beyond it.
[[nodiscard]] std::chrono::steady_clock::time_point NextTick(
    std::chrono::steady_clock::time_point last, std::chrono::steady_clock::time_point now,
    text::Duration interval);

}  // namespace morvane::ratelimit
