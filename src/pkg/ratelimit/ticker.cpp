#include "pkg/ratelimit/ticker.h"

namespace morvane::ratelimit {

using Clock = std::chrono::steady_clock;

Clock::time_point NextTick(Clock::time_point last, Clock::time_point now, text::Duration interval) {
  // Count the ticks that `now` has passed, so a long stall costs one division, not a loop.
  const auto behind = now - last;
  const auto ticks = behind < Clock::duration::zero() ? 1 : behind / interval + 1;
  // An interval of centuries must not overflow the clock: such a tick simply never comes.
  const auto room = Clock::time_point::max() - last;
  if (ticks > room / interval) return Clock::time_point::max();
  return last + ticks * interval;
}

SteadyTicker::SteadyTicker(text::Duration interval) : interval_(interval), next_(Clock::now()) {}

bool SteadyTicker::Next() {
  std::unique_lock lock(mu_);
  next_ = NextTick(next_, Clock::now(), interval_);
  wake_.wait_until(lock, next_, [this] { return stopped_; });
  return !stopped_;
}

void SteadyTicker::Stop() {
  {
    const std::lock_guard lock(mu_);
    stopped_ = true;
  }
  wake_.notify_all();
}

}  // namespace morvane::ratelimit
