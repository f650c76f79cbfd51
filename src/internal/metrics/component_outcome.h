#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string_view>

#include "platform/errors/result.h"
#include "platform/prom/metric.h"

namespace morvane::metrics {

// What one collection learned of one component of the aggregate: whether it is built at all,
// how long it ran and why it failed. Whoever runs the components fills one per component; the
// scrape metrics and the joined error are both made from these values alone.
struct ComponentOutcome {
  std::string_view name;  // the component's name in ComponentKinds(): "corosync", ...
  // False when the component was left out at start-up or turned off: it never runs.
  bool enabled = false;
  // Set when the collection failed, or did not finish in the time it was given.
  std::optional<errors::Error> error;
  std::chrono::nanoseconds duration{};

  [[nodiscard]] bool Succeeded() const { return enabled && !error; }
};

// The per-component scrape metrics, labelled with the component's name:
// morvane_scrape_collector_success and _duration_seconds for the components that run,
// morvane_scrape_collector_enabled for all of them.
class ComponentReport {
 public:
  ComponentReport();

  void Send(prom::Sink& sink, std::span<const ComponentOutcome> outcomes) const;
  void Describe(prom::DescSink& sink) const;

 private:
  prom::Desc successDesc_;
  prom::Desc durationDesc_;
  prom::Desc enabledDesc_;
};

// Success when no component failed; else "collection errors: [<name> collector error: <cause>
// ...]" over the failures in the order given.
[[nodiscard]] errors::Result<void> JoinFailures(std::span<const ComponentOutcome> outcomes);

}  // namespace morvane::metrics
