/*
 * Turns the outcomes of one collection into per-component gauges and one joined error.
 * ComponentReport builds its descriptors once, and Send fills them for each outcome. JoinFailures
 * reads the outcomes separately, so the metrics and the error agree as long as both are given the
 * same list.
 */
#include "internal/metrics/component_outcome.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/clock/clock.h"
#include "internal/metrics/collectors/core/default_collector.h"

namespace morvane::metrics {
namespace {

prom::Desc ComponentDesc(std::string_view name, std::string help) {
  // "collector" is a variable label here, so one descriptor serves all components and Send
  // supplies the name as its value.
  return prom::Desc(prom::BuildFQName(core::kNamespace, "scrape", name), std::move(help),
                    {"collector"});
}

}  // namespace

ComponentReport::ComponentReport()
    : successDesc_(ComponentDesc(
          "collector_success", "Whether the collection of a component succeeded (1) or not (0).")),
      durationDesc_(ComponentDesc("collector_duration_seconds",
                                  "Duration of the collection of a component in seconds.")),
      enabledDesc_(ComponentDesc(
          "collector_enabled",
          "Whether a component is collected (1) or was left out or turned off at start-up (0).")) {}

void ComponentReport::Send(prom::Sink& sink, std::span<const ComponentOutcome> outcomes) const {
  for (const ComponentOutcome& outcome : outcomes) {
    const std::string name(outcome.name);
    core::SendGauge(sink, enabledDesc_, outcome.enabled ? 1 : 0, {name});
    // A component that is not enabled gets only the enabled gauge at 0; success and duration would
    // describe a run that did not take place.
    if (!outcome.enabled) continue;
    core::SendGauge(sink, successDesc_, outcome.Succeeded() ? 1 : 0, {name});
    core::SendGauge(sink, durationDesc_, clock::Seconds(outcome.duration), {name});
  }
}

void ComponentReport::Describe(prom::DescSink& sink) const {
  sink.Send(successDesc_);
  sink.Send(durationDesc_);
  sink.Send(enabledDesc_);
}

errors::Result<void> JoinFailures(std::span<const ComponentOutcome> outcomes) {
  std::vector<errors::Error> failures;
  for (const ComponentOutcome& outcome : outcomes) {
    // Tests `error` and not Succeeded(), which is also false for a component that is not enabled;
    // such a component is no failure.
    if (!outcome.error) continue;
    failures.push_back(
        errors::Wrap(fmt::format("{} collector error", outcome.name), *outcome.error));
  }
  if (failures.empty()) return {};
  return errors::Error(fmt::format("collection errors: {}", errors::JoinTexts(failures)));
}

}  // namespace morvane::metrics
