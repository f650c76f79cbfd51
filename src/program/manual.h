#pragma once

#include <vector>

#include "platform/flags/flags.h"

namespace morvane::program {

// The NAME line of the man page.
inline constexpr const char* kManualSummary =
    "Prometheus exporter for one node of a Pacemaker, Corosync, DRBD and SBD cluster";

// The man page's sections after OPTIONS: the configuration file, the endpoints, the files and
// the metrics (the rows of the README's metric tables).
[[nodiscard]] std::vector<flags::ManSection> ManualSections();

}  // namespace morvane::program
