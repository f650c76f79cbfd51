#include "internal/server/ratelimit_middlware/ratelimit_middlware.h"

#include <utility>

#include "pkg/logger/logger.h"

namespace morvane::server::ratelimit_middlware {

httpd::Middleware Ratelimit(std::shared_ptr<ratelimit::RateLimiter> limiter,
                            text::Duration interval, int64_t size) {
  logger::Infof("ratelimit middleware init");
  logger::Debugf("ratelimit middleware init rateLimitInterval: {}, rateLimitSize: {}\n",
                 text::FormatDuration(interval), size);
  // Without a limiter (a size or interval of 0 or less, already logged as an error by the set-up)
  // requests pass: the operator asked for a throttle, not for an outage, and refusing every
  // scrape over a typo in a flag would leave the cluster unmonitored.
  if (!limiter) return [](httpd::Exchange&) {};
  return [limiter = std::move(limiter)](httpd::Exchange& request) {
    auto token = limiter->Get();
    if (token) return;
    request.Error = std::move(token).error();
    request.Fail(429);
  };
}

}  // namespace morvane::server::ratelimit_middlware
