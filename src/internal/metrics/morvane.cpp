/*
 * Builds the components and runs them as one collector. NewMorvaneCollector fills one slot per
 * table row, and the constructor gives each filled slot a SharedRuns whose work is RunComponent.
 * CollectWithError goes through RunComponents, which joins the runs, waits and passes their
 * samples on; the outcomes then feed the report and the joined error. Slots, runs, flights and
 * outcomes share the index of the ComponentKinds() row, so an absent component must keep its place
 * as an empty entry.
 */
#include "internal/metrics/morvane.h"

#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "platform/text/text.h"

namespace morvane::metrics {
namespace {

// Builds a selected component, or logs why it is left out and leaves its slot empty.
Slot Component(bool selected, const ComponentKind& kind) {
  if (!selected) {
    logger::Infof("{} collector turned off by --no-collector.{}", kind.title, kind.name);
    return nullptr;
  }
  auto built = kind.build();
  if (!built) {
    logger::Errorf("Error initializing {} collector: {}", kind.title, built.error().Text());
    return nullptr;
  }
  return std::move(*built);
}

// One run of a component, its samples kept once for every scrape that joins it.
ComponentRun RunComponent(const core::ScrapeCollectorInterface& component) {
  struct Keeping final : prom::Sink {
    void Send(prom::Sample sample) override { samples.push_back(std::move(sample)); }
    std::vector<prom::Sample> samples;
  } kept;
  const auto start = std::chrono::steady_clock::now();
  auto result = component.CollectWithError(kept);
  return {.samples = std::make_shared<const prom::SharedSamples>(std::move(kept.samples)),
          .result = std::move(result),
          .duration = std::chrono::steady_clock::now() - start};
}

// "9.5s": what a scrape waited, to the millisecond.
std::string Waited(std::chrono::nanoseconds waited) {
  return text::FormatDuration(std::chrono::duration_cast<std::chrono::milliseconds>(waited));
}

}  // namespace

MorvaneCollector::MorvaneCollector(Components components, logger::Logger& logger)
    : components_(std::move(components)),
      runs_(ComponentKinds().size()),
      reportingOrder_(ComponentKinds().size()),
      logger_(logger) {
  // Sized before the loop takes references to the slots. The work of each run keeps such a
  // reference, so components_ must not be resized afterwards.
  components_.resize(ComponentKinds().size());
  for (size_t i = 0; i < components_.size(); ++i) {
    // Inverts the table: corosync, sbd, pacemaker and drbd at positions 0, 2, 1, 3 give the
    // indices 0, 2, 1, 3, which reads corosync, pacemaker, sbd, drbd.
    reportingOrder_[ComponentKinds()[i].reportingPosition] = i;
    const Slot& slot = components_[i];
    if (slot) runs_[i] = std::make_unique<SharedRuns>([&slot] { return RunComponent(*slot); });
  }
}

MorvaneCollector::Outcomes MorvaneCollector::RunComponents(prom::Sink& sink) const {
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = sink.Context().deadline;
  // Every component is under way before the scrape waits for any of them.
  std::vector<std::shared_ptr<const Flight>> flights(runs_.size());
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (runs_[i]) flights[i] = runs_[i]->Join();
  }
  Outcomes outcomes(flights.size());
  for (size_t i = 0; i < flights.size(); ++i) {
    ComponentOutcome& outcome = outcomes[i];
    outcome.name = ComponentKinds()[i].name;
    outcome.enabled = flights[i] != nullptr;
    if (!flights[i]) continue;
    // The deadline is one point in time for all components, so the waits do not add up. Once it
    // has passed, a run that has already ended still hands over its result here.
    const ComponentRun* run = flights[i]->WaitUntil(deadline);
    if (run == nullptr) {
      // Still running at the deadline: a failure, after the time the scrape waited for it.
      outcome.duration = std::chrono::steady_clock::now() - start;
      outcome.error = errors::Error("timed out after " + Waited(outcome.duration));
      continue;
    }
    // Samples go out even when the run failed; they are null only when its thread could not start.
    if (run->samples) sink.SendShared(run->samples);
    // This can exceed the scrape's own wait, since the run may have begun for an earlier scrape.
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

void MorvaneCollector::Collect(prom::Sink& sink) const {
  // Calls the components directly, one after another on the caller's thread, without the shared
  // runs or the report.
  for (const size_t i : reportingOrder_) {
    if (components_[i]) components_[i]->Collect(sink);
  }
}

void MorvaneCollector::Describe(prom::DescSink& sink) const {
  for (const size_t i : reportingOrder_) {
    if (components_[i]) components_[i]->Describe(sink);
  }
  report_.Describe(sink);
}

std::shared_ptr<MorvaneCollector> NewMorvaneCollector(logger::Logger& logger,
                                                      const ComponentSelection& selection) {
  Components components;
  for (size_t i = 0; i < ComponentKinds().size(); ++i) {
    components.push_back(Component(selection.Selected(i), ComponentKinds()[i]));
  }
  return std::make_shared<MorvaneCollector>(std::move(components), logger);
}

}  // namespace morvane::metrics
