#pragma once

#include <string>

#include "config/flags.h"
#include "internal/metrics/collector_flags.h"
#include "internal/server/ratelimit_middlware/flags.h"
#include "platform/flags/flags.h"

namespace morvane::program {

// Every flag of the program, valid as long as the parser lives.
struct ProgramFlags {
  config::ScrapeFlags scrape;
  const std::string* configPath;
  metrics::CollectorFlags collectors;
  server::ratelimit_middlware::RateLimitFlags rateLimit;
  const std::string* webConfigPath;
};

// Declares the program's flags module by module, in start-up order, which is the order of the
// help text: --version, config (scrape_uri, insecure), internal/exporter (-h, config),
// internal/metrics (the collector switches), then internal/server (the throttle flags, then
// web.config.file). Declaring reads nothing and prints nothing.
[[nodiscard]] ProgramFlags DeclareFlags(flags::Parser& parser);

}  // namespace morvane::program
