#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "pkg/ratelimit/ticker.h"

namespace morvane::ratelimit::testing {

// A timer that a test drives by hand: Tick returns once the refill thread has handled the tick,
// so a test sees its effect without sleeping.
class ManualTicks final : public TickSource {
 public:
  bool Next() override {
    std::unique_lock lock(mu_);
    // Asking for tick n + 1 means tick n has been handled.
    ++asked_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return stopped_ || taken_ < sent_; });
    if (stopped_) return false;
    ++taken_;
    return true;
  }

  void Stop() override {
    const std::lock_guard lock(mu_);
    stopped_ = true;
    changed_.notify_all();
  }

  void Tick() {
    std::unique_lock lock(mu_);
    ++sent_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return asked_ > sent_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int64_t sent_ = 0;
  int64_t taken_ = 0;
  int64_t asked_ = 0;
  bool stopped_ = false;
};

}  // namespace morvane::ratelimit::testing
