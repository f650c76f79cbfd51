#pragma once

#include <string>
#include <vector>

#include "platform/prom/metric.h"

// The gathered form of a scrape: samples grouped into families, ready for encoding.
namespace prom {

// One series: the value of each label of its family, in the order of the family's label names,
// and its value. The names are kept once per family: a large scrape holds many series of few
// families, and the names would otherwise be its largest part.
struct Metric {
  std::vector<std::string> labelValues;
  double value = 0;
};

// All series of one metric name, sorted by their label values. Every series has one value per
// label name.
struct MetricFamily {
  std::string name;
  std::string help;
  ValueType type = ValueType::kGauge;
  // Constant and variable labels together, in ascending order.
  std::vector<std::string> labelNames;
  std::vector<Metric> metrics;
};

}  // namespace prom
