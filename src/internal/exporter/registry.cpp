/*
 * Keeps the metric sources behind a reader-writer lock: registration takes it exclusively, while a
 * collection copies the list under a shared lock and then runs the sources unlocked.
 */
#include "internal/exporter/registry.h"

#include <mutex>

namespace morvane::exporter {

void Registry::Register(std::shared_ptr<const Metric> metric) {
  const std::unique_lock lock(mu_);
  metrics_.push_back(std::move(metric));
}

std::vector<std::shared_ptr<const Metric>> Registry::GetMetrics() const {
  const std::shared_lock lock(mu_);
  return metrics_;
}

void Registry::Describe(prom::DescSink& /*sink*/) const {}

void Registry::Collect(prom::Sink& sink) const {
  // The copy's shared pointers keep the sources alive throughout the loop.
  for (const auto& metric : GetMetrics()) metric->Collect(sink);
}

errors::Result<void> RegisterPrometheus(prom::Registry& target, const Registry& registry) {
  return target.Register(registry);
}

}  // namespace morvane::exporter
