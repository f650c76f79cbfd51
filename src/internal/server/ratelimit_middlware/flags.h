#pragma once

#include <cstdint>

#include "platform/flags/flags.h"
#include "platform/text/text.h"

namespace morvane::server::ratelimit_middlware {

// The command-line settings of the throttle, valid as long as the parser lives.
struct RateLimitFlags {
  const text::Duration* interval;  // rate_limit_interval
  const int64_t* size;             // rate_limit_size
  const bool* use;                 // use_ratelimit
};

// Declares rate_limit_interval, rate_limit_size and use_ratelimit, in this order.
[[nodiscard]] RateLimitFlags RegisterRateLimitFlags(flags::Parser& parser);

}  // namespace morvane::server::ratelimit_middlware
