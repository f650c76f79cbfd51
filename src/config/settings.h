// config/: the scrape settings kept for compatibility: their flags and Settings.
#pragma once

#include <string>

namespace morvane::config {

// The scrape settings of the configuration file. Kept for compatibility: nothing reads them after
// start-up.
struct Settings {
  std::string ScrapeUri;  // scrape_uri
  bool Insecure = false;  // insecure
};

// Used when a command-line scrape URI is refused.
inline constexpr const char* kDefaultScrapeUri = "";

}  // namespace morvane::config
