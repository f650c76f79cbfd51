/*
 * Declares a sample command line on a flags::Parser and keeps the pointers its declarations
 * return, so a test can parse arguments and then read each value through its pointer. The help
 * text for the same flags follows and has to change together with their order, names, defaults or
 * descriptions.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/flags/flags.h"

namespace flagstest {

// The exporter's command line, declared in its start-up order.
struct ExporterFlags {
  ExporterFlags() {
    scrapeUri = parser.Text("scrape_uri", "Scrape URI", "", 's');
    insecure =
        parser.Switch("insecure", "Ignore server certificate if using https, Default: false.");
    // The parser already has a help flag, so it only gains a letter here.
    parser.SetShort("help", 'h');
    config = parser.Text("config", "Configuration file",
                         "/etc/tavix-exporter/morvane-exporter.yaml", 'c');
    interval = parser.Duration("rate_limit_interval", "rate limit interval", "1s");
    size = parser.Integer("rate_limit_size", "rate limit size", "100");
    useRatelimit = parser.Switch("use_ratelimit", "use rate limit");
  }

  flags::Outcome Parse(const std::vector<std::string>& args) {
    return parser.Parse("/usr/sbin/morvane_exporter", args);
  }

  flags::Parser parser;
  const std::string* scrapeUri;
  const bool* insecure;
  const std::string* config;
  const text::Duration* interval;
  const int64_t* size;
  const bool* useRatelimit;
};

// Descriptions start after 28 characters. --rate_limit_size=100 is 27 wide with its indent, too
// wide for a gap, so its description goes on the next line.
inline const char kUsage[] =
    "usage: morvane_exporter [<flags>]\n"
    "\n"
    "Flags:\n"
    "  -h, --help                Show context-sensitive help (also try --help-long and "
    "--help-man).\n"
    "  -s, --scrape_uri=\"\"       Scrape URI\n"
    "      --insecure            Ignore server certificate if using https, Default: false.\n"
    "  -c, --config=\"/etc/tavix-exporter/morvane-exporter.yaml\"\n"
    "                            Configuration file\n"
    "      --rate_limit_interval=1s\n"
    "                            rate limit interval\n"
    "      --rate_limit_size=100\n"
    "                            rate limit size\n"
    "      --use_ratelimit       use rate limit\n"
    "\n";

}  // namespace flagstest
