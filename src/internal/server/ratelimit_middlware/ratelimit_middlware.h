// server/ratelimit_middlware/: the throttle of the metrics path and its flags.
#pragma once

#include <cstdint>
#include <memory>

#include "pkg/ratelimit/ratelimit.h"
#include "platform/http/middleware.h"
#include "platform/text/text.h"

namespace morvane::server::ratelimit_middlware {

// The throttle of the metrics path, a step of its chain (the server's HandlerFunc): each request
// takes a token from `limiter` or is refused with 429 "rate limited". `interval` and `size` are
// the configured values, logged at construction. `limiter` is null when it could not be built
// from them; every request then passes.
[[nodiscard]] httpd::Middleware Ratelimit(std::shared_ptr<ratelimit::RateLimiter> limiter,
                                          text::Duration interval, int64_t size);

}  // namespace morvane::server::ratelimit_middlware
