#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "platform/errors/result.h"
#include "platform/prom/family.h"
#include "platform/prom/metric.h"

namespace prom {

// The samples of one collection that several scrapes serve: a run of a source that every scrape
// arriving meanwhile joins. They are gathered into families once, by the first gathering that
// asks, and every gathering refers to those same families instead of filing a copy of its own.
class SharedSamples {
 public:
  explicit SharedSamples(std::vector<Sample> samples) : samples_(std::move(samples)) {}

  [[nodiscard]] const std::vector<Sample>& Samples() const { return samples_; }
  // The samples as a gathering of them alone finishes (Gathering::Finish): the families sorted
  // by name and their series by label values, or the refusal.
  [[nodiscard]] const errors::Result<std::vector<MetricFamily>>& Families() const;

 private:
  std::vector<Sample> samples_;
  mutable std::once_flag gathered_;
  mutable std::optional<errors::Result<std::vector<MetricFamily>>> families_;
};

}  // namespace prom
