/*
 * Registers small metric sources and checks what Registry hands on, first through test sinks and
 * then through the metrics library's own registry. Sources are collected in registration order,
 * while the library's gathered families come out sorted by name.
 */
#include "internal/exporter/registry.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/metrics/collectors/core/default_collector.h"
#include "support/samples.h"

namespace morvane::exporter {
namespace {

// A source that sends one gauge of value 1 under the given name, so the order of the names shows
// the order of collection.
class OneSample final : public Metric {
 public:
  explicit OneSample(std::string name) : desc_(std::move(name), "Help.", {}) {}
  void Collect(prom::Sink& sink) const override { core::SendGauge(sink, desc_, 1); }

 private:
  prom::Desc desc_;
};

TEST(Registry, CollectsSourcesInRegistrationOrderAndDeclaresNothing) {
  Registry registry;
  testsupport::CollectingSink empty;
  registry.Collect(empty);
  EXPECT_TRUE(empty.samples.empty());

  registry.Register(std::make_shared<OneSample>("b_metric"));
  const auto snapshot = registry.GetMetrics();
  registry.Register(std::make_shared<OneSample>("a_metric"));
  // The list was taken before the second registration and must not grow with it.
  EXPECT_EQ(snapshot.size(), 1u);

  testsupport::CollectingSink sink;
  registry.Collect(sink);
  EXPECT_EQ(testsupport::Lines(sink.samples),
            (std::vector<std::string>{"b_metric 1", "a_metric 1"}));

  testsupport::CollectingDescSink descs;
  registry.Describe(descs);
  // Nothing is described even with two sources registered.
  EXPECT_TRUE(descs.descs.empty());
}

TEST(Registry, IsAcceptedByTheMetricsLibraryAndGathered) {
  Registry registry;
  registry.Register(std::make_shared<OneSample>("z_metric"));
  registry.Register(std::make_shared<OneSample>("y_metric"));
  prom::Registry target;
  ASSERT_TRUE(RegisterPrometheus(target, registry));
  const auto families = target.Gather();
  ASSERT_TRUE(families.has_value());
  ASSERT_EQ(families->size(), 2u);
  // z_metric was registered first, so y_metric in front shows the sorting.
  EXPECT_EQ((*families)[0].name, "y_metric");
}

}  // namespace
}  // namespace morvane::exporter
