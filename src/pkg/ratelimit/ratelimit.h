// pkg/ratelimit/: the token bucket and the ticker that refills it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "pkg/ratelimit/ticker.h"
#include "platform/errors/result.h"
#include "platform/text/text.h"

// A token bucket that throttles scrapes.
namespace morvane::ratelimit {

// The error of Get when the bucket is empty.
inline constexpr errors::Kind kRateLimited{"rate limited"};

// A bucket of `size` tokens, full at the start, refilled by one token per tick of its own timer.
// Takers never wait: with no token left, Get fails at once. The bucket is one bounded atomic
// count, so any number of request threads take tokens while the refill thread adds them, all
// without a lock.
//
// The refill thread belongs to the limiter, which the server keeps for the life of the process;
// destroying a limiter (only tests do) stops its timer and waits for the thread.
class RateLimiter {
 public:
  // NewRateLimiter checks the limits before it builds one.
  RateLimiter(text::Duration interval, int64_t size, std::unique_ptr<TickSource> ticker);
  ~RateLimiter();
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  // Takes one token, or fails with "rate limited" when none is left.
  [[nodiscard]] errors::Result<void> Get();

  [[nodiscard]] text::Duration Interval() const { return limit_; }
  [[nodiscard]] int64_t Size() const { return size_; }

 private:
  // The body of the refill thread: one token per tick, dropped when the bucket is full.
  void startRefreshTokens();
  // Adds one token unless the bucket is full.
  void Put();

  const int64_t size_;
  const text::Duration limit_;
  // The number of tokens in the bucket, between 0 and size_. It guards no other data, so relaxed
  // ordering suffices.
  std::atomic<int64_t> tokens_;
  const std::unique_ptr<TickSource> ticker_;
  // Last, so that it starts once everything it reads is built.
  std::thread refill_;
};

// A limiter of `size` tokens refilled every `interval`. Errors: "limit must be greater than
// zero" for a size of 0 or less (tested first), "invalid limit" for an interval of 0 or less,
// "cannot start the refill: <reason>" when no thread can be had for it.
[[nodiscard]] errors::Result<std::shared_ptr<RateLimiter>> NewRateLimiter(text::Duration interval,
                                                                          int64_t size);
// The same with another timer, e.g. one that tests drive by hand.
[[nodiscard]] errors::Result<std::shared_ptr<RateLimiter>> NewRateLimiter(
    text::Duration interval, int64_t size, std::unique_ptr<TickSource> ticker);

}  // namespace morvane::ratelimit
