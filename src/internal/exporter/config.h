#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "pkg/logger/config.h"
#include "platform/errors/result.h"

namespace morvane::exporter {

// The exporter configuration; the defaults are those of a fresh instance.
struct Config {
  logger::Config Logging;                // log
  std::string Address = "127.0.0.1";     // address
  int64_t Port = 8080;                   // port
  std::string MetricsPath = "/metrics";  // metricsPath
  // What a client may hold; zero or less means no limit. 2,000 connections stay well below the
  // unit's 8,192 descriptors, so the listener and the tools always have some.
  std::chrono::nanoseconds HeaderTimeout = std::chrono::seconds(30);  // header_timeout
  std::chrono::nanoseconds IdleTimeout = std::chrono::minutes(2);     // idle_timeout
  int64_t MaxConnections = 2000;                                      // max_connections
  // How long a scrape waits for the cluster tools when Prometheus does not say
  // (X-Prometheus-Scrape-Timeout-Seconds); how long one tool may run, and how much it may print.
  std::chrono::nanoseconds ScrapeTimeout = std::chrono::seconds(10);  // scrape_timeout
  std::chrono::nanoseconds ToolTimeout = std::chrono::seconds(12);    // tool_timeout
  std::string ToolOutputLimit = "256MiB";                             // tool_output_limit
};

// The configuration file the process refuses to start without.
inline constexpr const char* kFixedConfigPath = "/etc/tavix-exporter/morvane-exporter.yaml";
// The default of the `config` flag: the same file, which --config may replace.
inline constexpr const char* kDefaultConfigPath = kFixedConfigPath;

// The start-up step before the command line is read: checks that the fixed configuration file is
// readable YAML whose top level is a mapping or empty, logging "Error loading config file: %v"
// when it is not. The caller ends the process on an error.
[[nodiscard]] errors::Result<void> CheckFixedConfig();

// Overlays `config` with the YAML document `text`: keys present replace their field, absent keys
// leave it, unknown keys are ignored, a null key empties its field. A syntax error changes
// nothing; a value of the wrong type leaves only its own field and is reported.
[[nodiscard]] errors::Result<void> DecodeConfig(std::string_view text, Config& config);

// The same rules for the scrape settings; a text without any document is the error "EOF".
[[nodiscard]] errors::Result<void> DecodeSettings(std::string_view text,
                                                  config::Settings& settings);

// Checks that `text` is well-formed YAML whose top level is a mapping or empty.
[[nodiscard]] errors::Result<void> CheckConfigText(std::string_view text);

// Reads the scrape settings from the configuration file at `path` into `target`. A file that
// cannot be found is logged and leaves `target` as it is (success); one that cannot be opened,
// or holds no document or a malformed one, is an error (what could be decoded is kept).
[[nodiscard]] errors::Result<void> Unpack(const std::string& path, config::Settings& target);

}  // namespace morvane::exporter
