// internal/exporter/: the configuration file (flag, Config, Unpack) and the registry of sources.
#pragma once

#include <memory>
#include <shared_mutex>
#include <vector>

#include "platform/errors/result.h"
#include "platform/prom/metric.h"
#include "platform/prom/registry.h"

namespace morvane::exporter {

// A source of samples.
class Metric {
 public:
  virtual ~Metric() = default;
  virtual void Collect(prom::Sink& sink) const = 0;
};

// The exporter's own list of metric sources, collected in registration order. It declares no
// descriptors: the metrics library checks the samples when it gathers them.
class Registry final : public prom::Collector {
 public:
  void Register(std::shared_ptr<const Metric> metric);
  // The current list; later registrations do not change a list already returned.
  [[nodiscard]] std::vector<std::shared_ptr<const Metric>> GetMetrics() const;

  void Describe(prom::DescSink& sink) const override;
  void Collect(prom::Sink& sink) const override;

 private:
  mutable std::shared_mutex mu_;
  std::vector<std::shared_ptr<const Metric>> metrics_;
};

// Makes `registry` the collector of the metrics library's `target`.
[[nodiscard]] errors::Result<void> RegisterPrometheus(prom::Registry& target,
                                                      const Registry& registry);

}  // namespace morvane::exporter
