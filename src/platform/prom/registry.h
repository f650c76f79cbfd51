// platform/prom/: the metrics library: Desc, samples, registry, gather, encoders, handler.
#pragma once

#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/errors/result.h"
#include "platform/prom/family.h"
#include "platform/prom/gather.h"
#include "platform/prom/metric.h"

namespace prom {

// The collectors whose samples make up a scrape. Collectors are registered before serving and
// must outlive the registry; gathering may run on several threads at once.
class Registry {
 public:
  // Adds a collector after checking the descriptors it declares: each must be valid, and no
  // descriptor may repeat a registered name with the same constant label values, nor give a
  // registered name another help text or other label names. A collector that declares nothing
  // is accepted; its samples are checked when they are gathered. The same collector cannot be
  // registered twice.
  [[nodiscard]] errors::Result<void> Register(const Collector& collector);

  // Runs one collection of every collector, in registration order, for the scrape `context`
  // describes (the collectors find it on their sink), and returns the families sorted by name. A
  // refused gathering (see Gathering::Finish) returns only the error.
  [[nodiscard]] errors::Result<std::vector<MetricFamily>> Gather(ScrapeContext context = {}) const;
  // The same gathering, with the samples that other scrapes share kept by reference (see
  // SharedSamples): what the metrics handler encodes.
  [[nodiscard]] errors::Result<Gathered> GatherShared(ScrapeContext context = {}) const;

 private:
  // What the registered descriptors of one metric name agree on.
  struct Declared {
    std::string help;
    std::vector<std::string> labelNames;  // sorted, constant and variable together
    std::vector<std::vector<std::string>> constValues;
  };

  mutable std::shared_mutex mu_;
  std::vector<const Collector*> collectors_;
  std::map<std::string, Declared, std::less<>> declared_;
};

}  // namespace prom
