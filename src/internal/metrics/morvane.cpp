#include "internal/metrics/morvane.h"

#include <chrono>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "internal/metrics/collectors/core/scrape_deadline.h"
#include "internal/metrics/collectors/corosync/corosync.h"
#include "internal/metrics/collectors/drbd/drbd.h"
#include "internal/metrics/collectors/pacemaker/pacemaker.h"
#include "internal/metrics/collectors/sbd/config_file.h"
#include "internal/metrics/collectors/sbd/sbd.h"
#include "platform/text/text.h"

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

// One run of a component, its samples kept for every scrape that joins it.
ComponentRun RunComponent(const core::ScrapeCollectorInterface& component) {
  struct Keeping final : prom::Sink {
    void Send(prom::Sample sample) override { samples.push_back(std::move(sample)); }
    std::vector<prom::Sample> samples;
  } kept;
  const auto start = std::chrono::steady_clock::now();
  auto result = component.CollectWithError(kept);
  return {.samples = std::move(kept.samples),
          .result = std::move(result),
          .duration = std::chrono::steady_clock::now() - start};
}

// "9.5s": what a scrape waited, to the millisecond.
std::string Waited(std::chrono::steady_clock::time_point since) {
  return text::FormatDuration(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - since));
}

}  // namespace

MorvaneCollector::MorvaneCollector(Components components, logger::Logger& logger)
    : components_(std::move(components)), logger_(logger) {
  const auto order = CollectionOrder();
  for (size_t i = 0; i < order.size(); ++i) {
    const Slot& slot = *order[i].first;
    if (slot) runs_[i] = std::make_unique<SharedRuns>([&slot] { return RunComponent(*slot); });
  }
}

std::array<std::pair<const Slot*, std::string_view>, 4> MorvaneCollector::CollectionOrder() const {
  return {{
      {&components_.corosyncCollector, "corosync collector error"},
      {&components_.sbdCollector, "sbd collector error"},
      {&components_.PacemakerCollector, "pacemaker collector error"},
      {&components_.DrdbCollector, "drbd collector error"},
  }};
}

errors::Result<void> MorvaneCollector::CollectWithError(prom::Sink& sink) const {
  const auto start = std::chrono::steady_clock::now();
  const std::optional<core::Deadline> deadline = core::CurrentDeadline();
  // Every component is under way before the scrape waits for any of them.
  std::array<std::shared_ptr<const Flight>, 4> flights;
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (runs_[i]) flights[i] = runs_[i]->Join();
  }
  const auto order = CollectionOrder();
  std::vector<errors::Error> failures;
  for (size_t i = 0; i < flights.size(); ++i) {
    if (!flights[i]) continue;
    const ComponentRun* run = flights[i]->WaitUntil(deadline);
    if (run == nullptr) {
      failures.push_back(
          errors::Wrap(order[i].second, errors::Error("timed out after " + Waited(start))));
      continue;
    }
    for (const prom::Sample& sample : run->samples) sink.Send(sample);
    if (!run->result) failures.push_back(errors::Wrap(order[i].second, run->result.error()));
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
