#include "internal/metrics/morvane.h"

#include <vector>

#include <fmt/format.h>

#include "internal/metrics/collectors/corosync/corosync.h"
#include "internal/metrics/collectors/drbd/drbd.h"
#include "internal/metrics/collectors/pacemaker/pacemaker.h"
#include "internal/metrics/collectors/sbd/config_file.h"
#include "internal/metrics/collectors/sbd/sbd.h"

namespace morvane::metrics {
namespace {

using Slot = MorvaneCollector::Slot;

// Keeps a built component, or logs why it could not be built and leaves its slot empty.
template <typename Collector>
Slot Component(errors::Result<std::unique_ptr<Collector>> built, std::string_view message) {
  if (!built) {
    logger::Error(fmt::format(fmt::runtime(message), built.error().Text()));
    return nullptr;
  }
  return std::move(*built);
}

}  // namespace

MorvaneCollector::MorvaneCollector(Components components, logger::Logger& logger)
    : components_(std::move(components)), logger_(logger) {}

errors::Result<void> MorvaneCollector::CollectWithError(prom::Sink& sink) const {
  const std::array<std::pair<const Slot*, std::string_view>, 4> order{{
      {&components_.corosyncCollector, "corosync collector error"},
      {&components_.sbdCollector, "sbd collector error"},
      {&components_.PacemakerCollector, "pacemaker collector error"},
      {&components_.DrdbCollector, "drbd collector error"},
  }};
  std::vector<errors::Error> failures;
  for (const auto& [slot, context] : order) {
    if (!*slot) continue;
    auto result = (*slot)->CollectWithError(sink);
    if (!result) failures.push_back(errors::Wrap(context, std::move(result).error()));
  }
  if (failures.empty()) return {};
  return errors::Error(fmt::format("collection errors: {}", errors::JoinTexts(failures)));
}

std::array<const Slot*, 4> MorvaneCollector::ReportingOrder() const {
  return {&components_.corosyncCollector, &components_.PacemakerCollector,
          &components_.sbdCollector, &components_.DrdbCollector};
}

void MorvaneCollector::Collect(prom::Sink& sink) const {
  for (const Slot* slot : ReportingOrder()) {
    if (*slot) (*slot)->Collect(sink);
  }
}

void MorvaneCollector::Describe(prom::DescSink& sink) const {
  for (const Slot* slot : ReportingOrder()) {
    if (*slot) (*slot)->Describe(sink);
  }
}

std::shared_ptr<MorvaneCollector> NewMorvaneCollector(logger::Logger& logger) {
  Components components;
  components.corosyncCollector =
      Component(corosync::CorosyncCollector::NewCollector("/usr/sbin/corosync-cfgtool",
                                                          "/usr/sbin/corosync-quorumtool", true),
                "Error initializing Corosync collector: {}");
  components.sbdCollector =
      Component(sbd::SbdCollector::NewCollector(
                    "/usr/sbin/sbd",
                    sbd::chooseSbdConfigFile("/etc/sysconfig/sbd", "/etc/default/sbd"), true),
                "Error initializing SBD collector: {}");
  components.PacemakerCollector = Component(
      pacemaker::PacemakerCollector::NewCollector("/usr/sbin/crm_mon", "/usr/sbin/cibadmin", true),
      "Error initializing Pacemaker collector: {}");
  components.DrdbCollector = Component(
      drbd::DrbdCollector::NewCollector("/sbin/drbdsetup", "/var/run/drbd/splitbrain", true),
      "Error initializing DRBD collector: {}");
  return std::make_shared<MorvaneCollector>(std::move(components), logger);
}

}  // namespace morvane::metrics
