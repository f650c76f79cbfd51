#pragma once

#include "platform/flags/flags.h"

namespace morvane::metrics {

// Which components start-up builds; all of them unless the command line turns some off.
struct ComponentSelection {
  bool corosync = true;
  bool sbd = true;
  bool pacemaker = true;
  bool drbd = true;
};

// The switches --[no-]collector.<name> of the four components, valid as long as the parser.
struct CollectorFlags {
  const bool* corosync;
  const bool* sbd;
  const bool* pacemaker;
  const bool* drbd;

  // The selection the parsed command line makes.
  [[nodiscard]] ComponentSelection Selected() const { return {*corosync, *sbd, *pacemaker, *drbd}; }
};

// Declares the four switches, each on by default, in the order Corosync, SBD, Pacemaker, DRBD.
[[nodiscard]] CollectorFlags RegisterCollectorFlags(flags::Parser& parser);

}  // namespace morvane::metrics
