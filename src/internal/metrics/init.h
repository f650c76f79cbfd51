#pragma once

#include "internal/exporter/registry.h"
#include "internal/metrics/collector_flags.h"
#include "pkg/logger/logger.h"

namespace morvane::metrics {

// Once the command line is read: builds the aggregate of the selected components with
// `scrapeLogger`, wraps it in the scrape timer and registers it in `registry`. A component turned
// off is never built. `scrapeLogger` must live as long as the process.
void Init(exporter::Registry& registry, logger::Logger& scrapeLogger,
          const ComponentSelection& selection);

}  // namespace morvane::metrics
