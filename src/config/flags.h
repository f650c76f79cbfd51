#pragma once

#include <string>

#include "platform/flags/flags.h"

namespace morvane::config {

// The scrape settings flags, valid for the life of the parser.
struct ScrapeFlags {
  const std::string* scrapeUri;
  const bool* insecure;
};

// Declares scrape_uri (-s) and insecure.
ScrapeFlags RegisterFlags(flags::Parser& parser);

// Checks the parsed flags: a scrape URI that ValidateURI refuses is logged and replaced by the
// default; insecure mode is warned about. Returns the scrape URI to use.
[[nodiscard]] std::string ValidateFlags(const ScrapeFlags& flags);

}  // namespace morvane::config
