#pragma once

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/prom/family.h"
#include "platform/prom/metric.h"

namespace prom::testing {

// A collector that declares a fixed list of descriptors and sends a fixed list of samples.
class StaticCollector : public Collector {
 public:
  struct Item {
    const Desc* desc;
    ValueType type;
    double value;
    std::vector<std::string> labelValues;
  };

  explicit StaticCollector(std::vector<Item> items, std::vector<const Desc*> declared = {})
      : items_(std::move(items)), declared_(std::move(declared)) {}

  void Describe(DescSink& sink) const override {
    for (const Desc* desc : declared_) sink.Send(*desc);
  }
  void Collect(Sink& sink) const override {
    for (const Item& item : items_) {
      auto sample = NewConstSample(*item.desc, item.type, item.value, item.labelValues);
      if (!sample) {
        ADD_FAILURE() << sample.error().Text();
        continue;
      }
      sink.Send(std::move(*sample));
    }
  }

 private:
  std::vector<Item> items_;
  std::vector<const Desc*> declared_;
};

// A family with the given series, each its label values (one per label name) and its value.
struct Series {
  std::vector<std::string> labelValues;
  double value = 0;
};
inline MetricFamily Family(std::string name, std::string help, ValueType type,
                           std::vector<std::string> labelNames, const std::vector<Series>& series) {
  MetricFamily family{std::move(name), std::move(help), type, std::move(labelNames), {}, {}};
  for (const Series& s : series) {
    std::string record;
    for (const std::string& value : s.labelValues) LabelStore::AppendValue(record, value);
    family.AddSeries(record, s.value);
  }
  return family;
}

// Families that exercise the encoders: every special double, label values with quotes,
// backslashes, line feeds, tabs and UTF-8, an empty label value, help texts that need escaping,
// a series without labels, a counter, and messages long enough for multi-byte lengths.
inline std::vector<MetricFamily> TrickyFamilies() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<MetricFamily> families;
  families.push_back(
      Family("morvane_node_state",
             "State of a node\nwith a backslash\\ and\na line feed; \"quotes\" stay.",
             ValueType::kGauge, {"node", "type"},
             {
                 {{"", "member"}, 0},
                 {{"a\"b", "x\\y"}, -0.0},
                 {{"line\nfeed", "tab\there"}, 1.5},
                 {{"n\xc3\xa9\xe2\x82\xac", "it's"}, 1e6},
                 {{"p", "+inf"}, kInf},
                 {{"q", "-inf"}, -kInf},
                 {{"r", "nan"}, std::numeric_limits<double>::quiet_NaN()},
                 {{std::string(300, 'v'), "long"}, 1.706611976e9},
             }));
  families.push_back(
      Family("morvane_fail_total", "Failures.", ValueType::kCounter, {}, {{{}, 42}}));
  std::vector<Series> many;
  for (int i = 0; i < 400; ++i) many.push_back({{"resource-" + std::to_string(i)}, 0.1 * i});
  families.push_back(Family("morvane_resource_ops_total", "Operations per resource.",
                            ValueType::kCounter, {"id"}, many));
  return families;
}

}  // namespace prom::testing
