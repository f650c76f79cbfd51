#pragma once

#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/prom/metric.h"

namespace testsupport {

// Keeps every sample a collector sends, in order.
class CollectingSink : public prom::Sink {
 public:
  void Send(prom::Sample sample) override { samples.push_back(std::move(sample)); }
  std::vector<prom::Sample> samples;
};

// Keeps every descriptor a collector declares, in order.
class CollectingDescSink : public prom::DescSink {
 public:
  void Send(const prom::Desc& desc) override { descs.push_back(&desc); }
  std::vector<const prom::Desc*> descs;
};

// One sample as a line: name{label="value",...} value, labels in descriptor order, the value in
// shortest form ("1", "0.5", "inf", "-inf"). Counters get a " counter" suffix.
inline std::string Line(const prom::Sample& s) {
  std::string labels;
  const auto& names = s.desc().VariableLabels();
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) labels += ',';
    labels += fmt::format("{}=\"{}\"", names[i], s.labelValues()[i]);
  }
  std::string line = s.desc().FqName();
  if (!labels.empty()) line += "{" + labels + "}";
  line += fmt::format(" {}", s.value());
  if (s.type() == prom::ValueType::kCounter) line += " counter";
  return line;
}

inline std::vector<std::string> Lines(const std::vector<prom::Sample>& samples) {
  std::vector<std::string> lines;
  lines.reserve(samples.size());
  for (const auto& s : samples) lines.push_back(Line(s));
  return lines;
}

}  // namespace testsupport
