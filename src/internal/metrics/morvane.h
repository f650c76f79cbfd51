#pragma once

#include <array>
#include <memory>
#include <string>

#include "internal/metrics/collectors/core/default_collector.h"
#include "pkg/logger/logger.h"

namespace morvane::metrics {

// The four cluster components; a component whose constructor failed stays empty.
struct Components {
  std::unique_ptr<const core::ScrapeCollectorInterface> corosyncCollector;
  std::unique_ptr<const core::ScrapeCollectorInterface> PacemakerCollector;
  std::unique_ptr<const core::ScrapeCollectorInterface> sbdCollector;
  std::unique_ptr<const core::ScrapeCollectorInterface> DrdbCollector;
};

// Runs the present components one after the other and folds their failures into one error:
// "collection errors: [corosync collector error: ... drbd collector error: ...]".
class MorvaneCollector final : public core::ScrapeCollectorInterface {
 public:
  using Slot = std::unique_ptr<const core::ScrapeCollectorInterface>;

  MorvaneCollector(Components components, logger::Logger& logger);

  void Collect(prom::Sink& sink) const override;
  errors::Result<void> CollectWithError(prom::Sink& sink) const override;
  void Describe(prom::DescSink& sink) const override;
  [[nodiscard]] std::string GetSubsystem() const override { return "morvane"; }

 private:
  // Collect and Describe go through the components in this order; CollectWithError runs SBD
  // before Pacemaker.
  [[nodiscard]] std::array<const Slot*, 4> ReportingOrder() const;

  Components components_;
  logger::Logger& logger_;  // the scrape logger; the aggregate itself writes nothing to it
};

// Builds every component from the cluster tools' fixed paths. A component that cannot be built
// is logged on the process-wide logger and left out for the life of the process.
[[nodiscard]] std::shared_ptr<MorvaneCollector> NewMorvaneCollector(logger::Logger& logger);

}  // namespace morvane::metrics
