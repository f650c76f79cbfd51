#pragma once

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
      EXPECT_TRUE(sample.has_value()) << sample.error().Text();
      if (sample) sink.Send(std::move(*sample));
    }
  }

 private:
  std::vector<Item> items_;
  std::vector<const Desc*> declared_;
};

}  // namespace prom::testing
