#pragma once

#include <vector>

#include "platform/errors/result.h"
#include "platform/prom/family.h"
#include "platform/prom/metric.h"

namespace prom {

// The sink of one gathering: keeps every sample sent, then checks them and groups them into
// families. Send is called from one thread at a time, as a collection runs.
class Gathering : public Sink {
 public:
  void Send(Sample sample) override { samples_.push_back(std::move(sample)); }

  // Families sorted by name, series sorted by label values. Refuses the whole gathering when a
  // descriptor is invalid, when samples of one name disagree on help, type or label names, or
  // when two samples of one metric carry equal label values; the error names the metric and the
  // labels of the offending sample.
  [[nodiscard]] errors::Result<std::vector<MetricFamily>> Finish() &&;

 private:
  std::vector<Sample> samples_;
};

}  // namespace prom
