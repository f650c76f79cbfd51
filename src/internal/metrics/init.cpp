#include "internal/metrics/init.h"

#include "internal/metrics/collectors/core/scrape_collector.h"
#include "internal/metrics/morvane.h"

namespace morvane::metrics {

void Init(exporter::Registry& registry, logger::Logger& scrapeLogger,
          const ComponentSelection& selection) {
  registry.Register(
      core::NewScapreCollector(NewMorvaneCollector(scrapeLogger, selection), scrapeLogger));
}

}  // namespace morvane::metrics
