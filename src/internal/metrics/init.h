#pragma once

#include "internal/exporter/registry.h"
#include "pkg/logger/logger.h"
#include "platform/errors/result.h"

namespace morvane::metrics {

// Start-up of the metrics: checks that the fixed configuration file is readable YAML whose top
// level is a mapping or empty (logging "Error loading config file: %v" when it is not), then
// builds the aggregate collector with `scrapeLogger`, wraps it in the scrape timer and registers
// it in `registry`. `scrapeLogger` must live as long as the process.
[[nodiscard]] errors::Result<void> Init(exporter::Registry& registry, logger::Logger& scrapeLogger);

}  // namespace morvane::metrics
