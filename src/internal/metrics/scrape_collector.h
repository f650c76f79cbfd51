#pragma once

#include <memory>
#include <string>

#include "internal/clock/clock.h"
#include "internal/exporter/registry.h"
#include "internal/metrics/collectors/core/default_collector.h"
#include "pkg/logger/logger.h"

namespace morvane::metrics {

// Times one collection of the wrapped collector and reports morvane_scrape_duration_seconds and
// morvane_scrape_success after the collector's own samples. A failed collection is logged.
class ScrapeCollector final : public exporter::Metric {
 public:
  ScrapeCollector(std::shared_ptr<const core::ScrapeCollectorInterface> collector,
                  logger::Logger& logger, const clock::Clock& clock = clock::System());

  void Collect(prom::Sink& sink) const override;
  void Describe(prom::DescSink& sink) const;
  [[nodiscard]] std::string GetSubsystem() const { return collector_->GetSubsystem(); }

 private:
  std::shared_ptr<const core::ScrapeCollectorInterface> collector_;
  const clock::Clock& Clock;
  prom::Desc scrapeDurationDesc_;
  prom::Desc scrapeSuccessDesc_;
  logger::Logger& logger_;
};

[[nodiscard]] std::shared_ptr<ScrapeCollector> NewScapreCollector(
    std::shared_ptr<const core::ScrapeCollectorInterface> collector, logger::Logger& logger);

}  // namespace morvane::metrics
