/*
 * Keeps a bucket of tokens as one atomic count that Get lowers and a refill thread raises through
 * Put. Both factories check the limits before building; the constructor then starts the thread,
 * which runs until the ticker's Next returns false.
 */
#include "pkg/ratelimit/ratelimit.h"

#include <string>
#include <system_error>
#include <utility>

namespace morvane::ratelimit {

namespace {

errors::Result<void> CheckLimits(text::Duration interval, int64_t size) {
  if (size <= 0) return errors::Error("limit must be greater than zero");
  if (interval <= text::Duration::zero()) return errors::Error("invalid limit");
  return {};
}

}  // namespace

RateLimiter::RateLimiter(text::Duration interval, int64_t size, std::unique_ptr<TickSource> ticker)
    : size_(size), limit_(interval), tokens_(size), ticker_(std::move(ticker)), refill_([this] {
        startRefreshTokens();
      }) {}

RateLimiter::~RateLimiter() {
  // Stop comes first because it makes Next return false and so ends the refill loop; join alone
  // would wait forever.
  ticker_->Stop();
  refill_.join();
}

errors::Result<void> RateLimiter::Get() {
  int64_t tokens = tokens_.load(std::memory_order_relaxed);
  while (tokens > 0) {
    // A failed exchange reloads tokens, so the loop tests the new count: with 1 left and two
    // takers, one gets it and the other sees 0 and fails, unless a refill comes between.
    if (tokens_.compare_exchange_weak(tokens, tokens - 1, std::memory_order_relaxed)) return {};
  }
  return errors::Error(kRateLimited, "rate limited");
}

void RateLimiter::Put() {
  int64_t tokens = tokens_.load(std::memory_order_relaxed);
  // Tested again on each retry, so the count never passes size_.
  while (tokens < size_) {
    if (tokens_.compare_exchange_weak(tokens, tokens + 1, std::memory_order_relaxed)) return;
  }
}

void RateLimiter::startRefreshTokens() {
  while (ticker_->Next()) Put();
}

errors::Result<std::shared_ptr<RateLimiter>> NewRateLimiter(text::Duration interval, int64_t size) {
  if (auto limits = CheckLimits(interval, size); !limits) return std::move(limits).error();
  return NewRateLimiter(interval, size, std::make_unique<SteadyTicker>(interval));
}

errors::Result<std::shared_ptr<RateLimiter>> NewRateLimiter(text::Duration interval, int64_t size,
                                                            std::unique_ptr<TickSource> ticker) {
  if (auto limits = CheckLimits(interval, size); !limits) return std::move(limits).error();
  try {
    return std::make_shared<RateLimiter>(interval, size, std::move(ticker));
  } catch (const std::system_error& e) {
    // The refill thread could not be had.
    return errors::Error(std::string("cannot start the refill: ") + e.what());
  }
}

}  // namespace morvane::ratelimit
