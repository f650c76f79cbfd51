#pragma once

#include "internal/exporter/registry.h"
#include "internal/metrics/collector_flags.h"
#include "pkg/logger/logger.h"
#include "platform/errors/result.h"

namespace morvane::metrics {

// The start-up step before the command line is read: checks that the fixed configuration file is
// readable YAML whose top level is a mapping or empty, logging "Error loading config file: %v"
// when it is not. The caller ends the process on an error.
[[nodiscard]] errors::Result<void> CheckConfig();

// Once the command line is read: builds the aggregate of the selected components with
// `scrapeLogger`, wraps it in the scrape timer and registers it in `registry`. A component turned
// off is never built. `scrapeLogger` must live as long as the process.
void Init(exporter::Registry& registry, logger::Logger& scrapeLogger,
          const ComponentSelection& selection);

}  // namespace morvane::metrics
