/*
 * Declares one switch per component kind and later turns the switches into a selection.
 */
#include "internal/metrics/collector_flags.h"

#include <fmt/format.h>

#include "internal/metrics/components.h"

namespace morvane::metrics {

ComponentSelection CollectorFlags::Selected() const {
  ComponentSelection selection;
  // The pointers are read here, not at registration, so the command line must be parsed first;
  // entry i belongs to row i.
  for (const bool* on : switches) selection.selected.push_back(*on);
  return selection;
}

CollectorFlags RegisterCollectorFlags(flags::Parser& parser) {
  CollectorFlags declared;
  for (const ComponentKind& kind : ComponentKinds()) {
    declared.switches.push_back(parser.EnabledSwitch(
        fmt::format("collector.{}", kind.name),
        fmt::format("Enable the {} collector (default: enabled).", kind.name)));
  }
  return declared;
}

}  // namespace morvane::metrics
