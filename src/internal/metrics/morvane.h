// internal/metrics/: the aggregate of the components (their table), shared runs, the scrape
// wrapper and component report, switches, build info.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/metrics/collector_flags.h"
#include "internal/metrics/collectors/core/default_collector.h"
#include "internal/metrics/component_outcome.h"
#include "internal/metrics/components.h"
#include "internal/metrics/shared_run.h"
#include "pkg/logger/logger.h"

namespace morvane::metrics {

// The cluster components, one slot per row of ComponentKinds() and in its order; a component
// whose constructor failed, or that was turned off, stays empty.
using Components = std::vector<Slot>;

// Runs the present components side by side and folds their failures into one error:
// "collection errors: [corosync collector error: ... drbd collector error: ...]". Each component
// runs at most once at a time, shared by the scrapes that arrive meanwhile (see SharedRuns). A
// scrape waits for the components until its deadline (the sink's prom::ScrapeContext); one still
// running then fails with "timed out after 9.5s", and only its own samples are missing. Each
// collection also reports every component's outcome (morvane_scrape_collector_*).
class MorvaneCollector final : public core::ScrapeCollectorInterface {
 public:
  using Outcomes = std::vector<ComponentOutcome>;

  MorvaneCollector(Components components, logger::Logger& logger);
  // The runs point at the components where they are.
  MorvaneCollector(const MorvaneCollector&) = delete;
  MorvaneCollector& operator=(const MorvaneCollector&) = delete;

  void Collect(prom::Sink& sink) const override;
  errors::Result<void> CollectWithError(prom::Sink& sink) const override;
  void Describe(prom::DescSink& sink) const override;
  [[nodiscard]] std::string GetSubsystem() const override { return "morvane"; }

  // One collection of the present components, their samples sent to `sink`; the outcomes come in
  // the order of ComponentKinds(), absent components included (not enabled).
  [[nodiscard]] Outcomes RunComponents(prom::Sink& sink) const;

 private:
  Components components_;
  // One per component, in the collection order; empty for an absent component.
  std::vector<std::unique_ptr<SharedRuns>> runs_;
  // The components' indices in the order of Collect and Describe (reportingPosition).
  std::vector<size_t> reportingOrder_;
  // The scrape logger, kept with the aggregate; the aggregate itself writes nothing to it.
  [[maybe_unused]] logger::Logger& logger_;
  ComponentReport report_;
};

// Builds every selected component from the cluster tools' fixed paths. A component that cannot
// be built is logged on the process-wide logger and left out for the life of the process; one
// that is not selected is never built, and a line says so.
[[nodiscard]] std::shared_ptr<MorvaneCollector> NewMorvaneCollector(
    logger::Logger& logger, const ComponentSelection& selection = {});

}  // namespace morvane::metrics
