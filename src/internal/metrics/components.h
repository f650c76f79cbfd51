// internal/metrics/: the table of the cluster components the aggregate is made of.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "internal/metrics/collectors/core/default_collector.h"
#include "platform/errors/result.h"

namespace morvane::metrics {

// A built component; empty when it was left out or turned off.
using Slot = std::unique_ptr<const core::ScrapeCollectorInterface>;

// One cluster component: every list of components (the collector switches, the slots, the runs,
// the outcomes, the orders) is made from the table of these.
struct ComponentKind {
  // "corosync": the switch --collector.<name>, the collector label of the outcome metrics and
  // the "<name> collector error" of a failure.
  std::string_view name;
  // "Corosync": the start-up lines that say why a component is left out.
  std::string_view title;
  // Where Collect and Describe take it (the table's own order is that of the collection, of the
  // errors and of the switches).
  size_t reportingPosition;
  // Builds the component from its tools' fixed paths, once at start-up.
  errors::Result<Slot> (*build)();
};

// The components in their collection order.
[[nodiscard]] std::span<const ComponentKind> ComponentKinds();

}  // namespace morvane::metrics
