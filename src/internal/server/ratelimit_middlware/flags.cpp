/*
 * Declares the throttle's flags, by default a size of 100 per 1s, and keeps the parser's pointers,
 * to be read only after parsing.
 */
#include "internal/server/ratelimit_middlware/flags.h"

namespace morvane::server::ratelimit_middlware {

RateLimitFlags RegisterRateLimitFlags(flags::Parser& parser) {
  RateLimitFlags declared{};
  declared.interval = parser.Duration("rate_limit_interval", "rate limit interval", "1s");
  declared.size = parser.Integer("rate_limit_size", "rate limit size", "100");
  declared.use = parser.Switch("use_ratelimit", "use rate limit");
  return declared;
}

}  // namespace morvane::server::ratelimit_middlware
