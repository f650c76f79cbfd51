#pragma once

#include <string>
#include <vector>

#include "platform/prom/metric.h"

// The gathered form of a scrape: samples grouped into families, ready for encoding.
namespace prom {

// One series: its label pairs in ascending name order (constant and variable labels together)
// and its value.
struct Metric {
  LabelPairs labels;
  double value = 0;
};

// All series of one metric name, sorted by their label values.
struct MetricFamily {
  std::string name;
  std::string help;
  ValueType type = ValueType::kGauge;
  std::vector<Metric> metrics;
};

}  // namespace prom
