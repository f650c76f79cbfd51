#pragma once

#include <cstddef>
#include <vector>

#include "platform/flags/flags.h"

namespace morvane::metrics {

// Which components start-up builds, one entry per row of ComponentKinds(); all of them unless
// the command line turns some off.
struct ComponentSelection {
  std::vector<bool> selected;  // empty: every component

  [[nodiscard]] bool Selected(size_t component) const {
    return selected.empty() || selected[component];
  }
};

// The switches --[no-]collector.<name> of the components, one per row of ComponentKinds(), valid
// as long as the parser.
struct CollectorFlags {
  std::vector<const bool*> switches;

  // The selection the parsed command line makes.
  [[nodiscard]] ComponentSelection Selected() const;
};

// Declares the components' switches, each on by default, in the order of ComponentKinds()
// (Corosync, SBD, Pacemaker, DRBD).
[[nodiscard]] CollectorFlags RegisterCollectorFlags(flags::Parser& parser);

}  // namespace morvane::metrics
