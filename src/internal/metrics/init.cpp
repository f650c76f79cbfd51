/*
 * Wires up the metrics: the aggregate and its wrapper share one logger, and only the wrapper is
 * registered.
 */
#include "internal/metrics/init.h"

#include "internal/metrics/morvane.h"
#include "internal/metrics/scrape_collector.h"

namespace morvane::metrics {

void Init(exporter::Registry& registry, logger::Logger& scrapeLogger,
          const ComponentSelection& selection) {
  registry.Register(NewScapreCollector(NewMorvaneCollector(scrapeLogger, selection), scrapeLogger));
}

}  // namespace morvane::metrics
