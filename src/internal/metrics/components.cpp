#include "internal/metrics/components.h"

#include <array>

#include "internal/metrics/collectors/corosync/corosync.h"
#include "internal/metrics/collectors/drbd/drbd.h"
#include "internal/metrics/collectors/pacemaker/pacemaker.h"
#include "internal/metrics/collectors/sbd/config_file.h"
#include "internal/metrics/collectors/sbd/sbd.h"
#include "internal/metrics/tool_paths.h"

namespace morvane::metrics {
namespace {

// A component's own NewCollector outcome as a slot of the aggregate.
template <typename Collector>
errors::Result<Slot> AsSlot(errors::Result<std::unique_ptr<Collector>> built) {
  if (!built) return std::move(built).error();
  return Slot(std::move(*built));
}

// Adding a component is a row here (and its own directory). The table's order is the order of
// collection; reportingPosition gives the order of Collect and Describe.
constexpr auto kComponents = std::to_array<ComponentKind>({
    {.name = "corosync",
     .title = "Corosync",
     .reportingPosition = 0,
     .build =
         [] {
           return AsSlot(corosync::CorosyncCollector::NewCollector(
               kCorosyncCfgToolPath, kCorosyncQuorumToolPath, kCorosyncCmapToolPath, true));
         }},
    {.name = "sbd",
     .title = "SBD",
     .reportingPosition = 2,
     .build =
         [] {
           return AsSlot(sbd::SbdCollector::NewCollector(
               kSbdPath, sbd::chooseSbdConfigFile(kSbdConfigPath, kSbdConfigFallbackPath), true));
         }},
    {.name = "pacemaker",
     .title = "Pacemaker",
     .reportingPosition = 1,
     .build =
         [] {
           return AsSlot(
               pacemaker::PacemakerCollector::NewCollector(kCrmMonPath, kCibAdminPath, true));
         }},
    {.name = "drbd",
     .title = "DRBD",
     .reportingPosition = 3,
     .build =
         [] {
           return AsSlot(
               drbd::DrbdCollector::NewCollector(kDrbdSetupPath, kDrbdSplitBrainDir, true));
         }},
});

// Every position of the reporting order is taken exactly once.
constexpr bool ReportingOrderIsWhole() {
  std::array<bool, kComponents.size()> taken{};
  for (const ComponentKind& kind : kComponents) {
    if (kind.reportingPosition >= taken.size() || taken[kind.reportingPosition]) return false;
    taken[kind.reportingPosition] = true;
  }
  return true;
}
static_assert(ReportingOrderIsWhole(), "each component needs its own reporting position");

}  // namespace

std::span<const ComponentKind> ComponentKinds() {
  return kComponents;
}

}  // namespace morvane::metrics
