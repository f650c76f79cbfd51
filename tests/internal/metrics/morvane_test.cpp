#include "internal/metrics/morvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/samples.h"

namespace morvane::metrics {
namespace {

// The calls the components received, in order; components of one collection run on threads of
// their own.
struct Calls {
  void Add(const std::string& name) {
    const std::lock_guard lock(mutex);
    names.push_back(name);
  }
  std::mutex mutex;
  std::vector<std::string> names;
};

// A component that sends one sample and fails when told to, recording its calls.
class FakeComponent final : public core::DefaultCollector {
 public:
  FakeComponent(std::string subsystem, bool fail, Calls& calls)
      : DefaultCollector(std::move(subsystem), true),
        fail_(fail),
        calls_(calls),
        desc_(NewDesc("up", "Help.", {})) {}
  void Collect(prom::Sink& sink) const override { (void)CollectWithError(sink); }
  errors::Result<void> CollectWithError(prom::Sink& sink) const override {
    calls_.Add(subsystem_);
    core::SendGauge(sink, desc_, 1);
    if (fail_) return errors::Error(subsystem_ + " broke");
    return {};
  }
  void Describe(prom::DescSink& sink) const override {
    calls_.Add(subsystem_);
    sink.Send(desc_);
  }

 private:
  bool fail_;
  Calls& calls_;
  prom::Desc desc_;
};

struct Fixture {
  Calls calls;
  logger::Logger log;

  std::unique_ptr<MorvaneCollector> Build(std::vector<std::string> failing,
                                          bool withoutPacemaker = false) {
    auto make = [&](const std::string& name) {
      const bool fail = std::find(failing.begin(), failing.end(), name) != failing.end();
      return std::make_unique<FakeComponent>(name, fail, calls);
    };
    Components c;
    c.corosyncCollector = make("corosync");
    if (!withoutPacemaker) c.PacemakerCollector = make("pacemaker");
    c.sbdCollector = make("sbd");
    c.DrdbCollector = make("drbd");
    return std::make_unique<MorvaneCollector>(std::move(c), log);
  }
};

TEST(MorvaneCollector, RunsEveryComponentAndJoinsTheFailures) {
  struct Case {
    std::vector<std::string> failing;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {{}, ""},
      {{"pacemaker"}, "collection errors: [pacemaker collector error: pacemaker broke]"},
      {{"drbd", "sbd"},
       "collection errors: [sbd collector error: sbd broke drbd collector error: drbd broke]"},
  };
  for (const auto& c : cases) {
    Fixture f;
    const auto collector = f.Build(c.failing);
    testsupport::CollectingSink sink;
    const auto result = collector->CollectWithError(sink);
    // The components run side by side; their samples and errors come in the collection order.
    std::vector<std::string> ran = f.calls.names;
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::string>{"corosync", "drbd", "pacemaker", "sbd"}));
    std::vector<std::string> sent;
    for (const prom::Sample& sample : sink.samples) sent.push_back(sample.desc().FqName());
    EXPECT_EQ(sent, (std::vector<std::string>{"morvane_corosync_up", "morvane_sbd_up",
                                              "morvane_pacemaker_up", "morvane_drbd_up"}));
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value());
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().Text(), c.error);
    }
  }
}

TEST(MorvaneCollector, SkipsAbsentComponentsAndReportsInItsOwnOrder) {
  Fixture f;
  const auto collector = f.Build({}, /*withoutPacemaker=*/true);
  EXPECT_EQ(collector->GetSubsystem(), "morvane");
  testsupport::CollectingDescSink descs;
  collector->Describe(descs);
  EXPECT_EQ(f.calls.names, (std::vector<std::string>{"corosync", "sbd", "drbd"}));

  Fixture all;
  const auto full = all.Build({});
  testsupport::CollectingSink sink;
  full->Collect(sink);
  EXPECT_EQ(all.calls.names, (std::vector<std::string>{"corosync", "pacemaker", "sbd", "drbd"}));
}

}  // namespace
}  // namespace morvane::metrics
