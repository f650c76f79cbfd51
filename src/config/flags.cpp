/*
 * Declares the scrape flags on a parser and later turns their values into the scrape URI to use.
 * The parser must have parsed the command line between the two steps, because ScrapeFlags holds
 * pointers, not values.
 */
#include "config/flags.h"

#include "config/settings.h"
#include "pkg/logger/logger.h"
#include "pkg/utils/http.h"

namespace morvane::config {

ScrapeFlags RegisterFlags(flags::Parser& parser) {
  ScrapeFlags f{};
  f.scrapeUri = parser.Text("scrape_uri", "Scrape URI", "", 's');
  f.insecure =
      parser.Switch("insecure", "Ignore server certificate if using https, Default: false.");
  return f;
}

std::string ValidateFlags(const ScrapeFlags& flags) {
  // A copy, so the default can replace it; an empty URI skips the check.
  std::string scrapeUri = *flags.scrapeUri;
  if (!scrapeUri.empty()) {
    if (auto valid = utils::ValidateURI(scrapeUri); !valid) {
      logger::Warnf("Invalid scrape uri: {}", valid.error().Text());
      logger::Warnf("Use default scrape uri: {}", kDefaultScrapeUri);
      scrapeUri = kDefaultScrapeUri;
    }
  }
  if (*flags.insecure)
    logger::Warn("Insecure mode enabled, this is not recommended for production use.");
  return scrapeUri;
}

}  // namespace morvane::config
