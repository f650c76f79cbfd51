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
#include "internal/metrics/tool_paths.h"
#include "platform/text/text.h"

namespace morvane::metrics {
namespace {

using Slot = MorvaneCollector::Slot;

// Builds a selected component, or logs why it is left out and leaves its slot empty.
template <typename Build>
Slot Component(bool selected, std::string_view title, std::string_view name, Build build) {
  if (!selected) {
    logger::Infof("{} collector turned off by --no-collector.{}", title, name);
    return nullptr;
  }
  auto built = build();
  if (!built) {
    logger::Errorf("Error initializing {} collector: {}", title, built.error().Text());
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
std::string Waited(std::chrono::nanoseconds waited) {
  return text::FormatDuration(std::chrono::duration_cast<std::chrono::milliseconds>(waited));
}

}  // namespace

MorvaneCollector::MorvaneCollector(Components components, logger::Logger& logger)
    : components_(std::move(components)), logger_(logger) {
  const auto order = CollectionOrder();
  for (size_t i = 0; i < order.size(); ++i) {
    const Slot& slot = *order[i].slot;
    if (slot) runs_[i] = std::make_unique<SharedRuns>([&slot] { return RunComponent(*slot); });
  }
}

std::array<MorvaneCollector::Named, 4> MorvaneCollector::CollectionOrder() const {
  return {{{&components_.corosyncCollector, "corosync"},
           {&components_.sbdCollector, "sbd"},
           {&components_.PacemakerCollector, "pacemaker"},
           {&components_.DrdbCollector, "drbd"}}};
}

MorvaneCollector::Outcomes MorvaneCollector::RunComponents(prom::Sink& sink) const {
  const auto start = std::chrono::steady_clock::now();
  const std::optional<core::Deadline> deadline = core::CurrentDeadline();
  // Every component is under way before the scrape waits for any of them.
  std::array<std::shared_ptr<const Flight>, 4> flights;
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (runs_[i]) flights[i] = runs_[i]->Join();
  }
  const auto order = CollectionOrder();
  Outcomes outcomes;
  for (size_t i = 0; i < flights.size(); ++i) {
    ComponentOutcome& outcome = outcomes[i];
    outcome.name = order[i].name;
    outcome.enabled = flights[i] != nullptr;
    if (!flights[i]) continue;
    const ComponentRun* run = flights[i]->WaitUntil(deadline);
    if (run == nullptr) {
      // Still running at the deadline: a failure, after the time the scrape waited for it.
      outcome.duration = std::chrono::steady_clock::now() - start;
      outcome.error = errors::Error("timed out after " + Waited(outcome.duration));
      continue;
    }
    for (const prom::Sample& sample : run->samples) sink.Send(sample);
    outcome.duration = run->duration;
    if (!run->result) outcome.error = run->result.error();
  }
  return outcomes;
}

errors::Result<void> MorvaneCollector::CollectWithError(prom::Sink& sink) const {
  const Outcomes outcomes = RunComponents(sink);
  report_.Send(sink, outcomes);
  return JoinFailures(outcomes);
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
  report_.Describe(sink);
}

std::shared_ptr<MorvaneCollector> NewMorvaneCollector(logger::Logger& logger,
                                                      const ComponentSelection& selection) {
  Components components;
  components.corosyncCollector = Component(selection.corosync, "Corosync", "corosync", [] {
    return corosync::CorosyncCollector::NewCollector(kCorosyncCfgToolPath, kCorosyncQuorumToolPath,
                                                     kCorosyncCmapToolPath, true);
  });
  components.sbdCollector = Component(selection.sbd, "SBD", "sbd", [] {
    return sbd::SbdCollector::NewCollector(
        kSbdPath, sbd::chooseSbdConfigFile(kSbdConfigPath, kSbdConfigFallbackPath), true);
  });
  components.PacemakerCollector = Component(selection.pacemaker, "Pacemaker", "pacemaker", [] {
    return pacemaker::PacemakerCollector::NewCollector(kCrmMonPath, kCibAdminPath, true);
  });
  components.DrdbCollector = Component(selection.drbd, "DRBD", "drbd", [] {
    return drbd::DrbdCollector::NewCollector(kDrbdSetupPath, kDrbdSplitBrainDir, true);
  });
  return std::make_shared<MorvaneCollector>(std::move(components), logger);
}

}  // namespace morvane::metrics
