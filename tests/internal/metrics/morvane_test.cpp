#include "internal/metrics/morvane.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/prom/gather.h"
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

// A component whose runs end only once the test lets them, counting its runs.
class HeldComponent final : public core::DefaultCollector {
 public:
  HeldComponent() : DefaultCollector("corosync", true), desc_(NewDesc("up", "Help.", {"n"})) {}
  void Collect(prom::Sink& sink) const override { (void)CollectWithError(sink); }
  errors::Result<void> CollectWithError(prom::Sink& sink) const override {
    std::unique_lock lock(mutex_);
    ++runs_;
    released_.notify_all();
    released_.wait(lock, [&] { return released; });
    for (int i = 0; i < 3; ++i) core::SendGauge(sink, desc_, i, {std::to_string(i)});
    return {};
  }
  void Describe(prom::DescSink& sink) const override { sink.Send(desc_); }
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      released = true;
    }
    released_.notify_all();
  }
  void WaitForRun() const {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return runs_ > 0; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable released_;
  bool released = false;
  mutable int runs_ = 0;
  prom::Desc desc_;
};

// The aggregate with one held component in the first row of the table, the others absent.
std::unique_ptr<MorvaneCollector> WithHeld(HeldComponent*& held, logger::Logger& log) {
  Components components(ComponentKinds().size());
  auto component = std::make_unique<HeldComponent>();
  held = component.get();
  components[0] = std::move(component);
  return std::make_unique<MorvaneCollector>(std::move(components), log);
}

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
    for (const ComponentKind& kind : ComponentKinds()) {
      const std::string name(kind.name);
      c.push_back(withoutPacemaker && name == "pacemaker" ? nullptr : make(name));
    }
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
    // Then the outcome of each of the four components (enabled, success, duration).
    ASSERT_EQ(sent.size(), 4u + 3 * 4);
    sent.resize(4);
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

// After the components' own samples, each component's outcome: enabled for all four, success
// and duration for those that run.
TEST(MorvaneCollector, ReportsTheOutcomeOfEachComponent) {
  Fixture f;
  const auto collector = f.Build({"drbd"}, /*withoutPacemaker=*/true);
  testsupport::CollectingSink sink;
  const auto result = collector->CollectWithError(sink);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().Text(), "collection errors: [drbd collector error: drbd broke]");
  const auto lines = testsupport::Lines(sink.samples);
  // After the three components' own samples; a duration is whatever the run took.
  std::vector<std::string> reported(lines.begin() + 3, lines.end());
  for (std::string& line : reported) {
    if (line.find("_duration_seconds") == std::string::npos) continue;
    EXPECT_GE(std::stod(line.substr(line.rfind(' ') + 1)), 0) << line;
    line.resize(line.rfind(' '));
  }
  EXPECT_EQ(reported, (std::vector<std::string>{
                          R"(morvane_scrape_collector_enabled{collector="corosync"} 1)",
                          R"(morvane_scrape_collector_success{collector="corosync"} 1)",
                          R"(morvane_scrape_collector_duration_seconds{collector="corosync"})",
                          R"(morvane_scrape_collector_enabled{collector="sbd"} 1)",
                          R"(morvane_scrape_collector_success{collector="sbd"} 1)",
                          R"(morvane_scrape_collector_duration_seconds{collector="sbd"})",
                          R"(morvane_scrape_collector_enabled{collector="pacemaker"} 0)",
                          R"(morvane_scrape_collector_enabled{collector="drbd"} 1)",
                          R"(morvane_scrape_collector_success{collector="drbd"} 0)",
                          R"(morvane_scrape_collector_duration_seconds{collector="drbd"})",
                      }));
}

// A component that another part of the collection gave up on (it did not finish in time) is
// reported as failed, with the time it was given.
TEST(ComponentOutcome, AnOutcomeWithAnErrorIsAFailureWhateverItsSource) {
  ComponentOutcome outcomes[] = {
      {.name = "corosync", .enabled = true, .error = std::nullopt, .duration = {}},
      {.name = "sbd", .enabled = false, .error = std::nullopt, .duration = {}},
      {.name = "drbd",
       .enabled = true,
       .error = errors::Error("deadline exceeded"),
       .duration = std::chrono::seconds(10)},
  };
  const ComponentReport report;
  testsupport::CollectingSink sink;
  report.Send(sink, outcomes);
  EXPECT_EQ(testsupport::Lines(sink.samples),
            (std::vector<std::string>{
                R"(morvane_scrape_collector_enabled{collector="corosync"} 1)",
                R"(morvane_scrape_collector_success{collector="corosync"} 1)",
                R"(morvane_scrape_collector_duration_seconds{collector="corosync"} 0)",
                R"(morvane_scrape_collector_enabled{collector="sbd"} 0)",
                R"(morvane_scrape_collector_enabled{collector="drbd"} 1)",
                R"(morvane_scrape_collector_success{collector="drbd"} 0)",
                R"(morvane_scrape_collector_duration_seconds{collector="drbd"} 10)",
            }));
  const auto joined = JoinFailures(outcomes);
  ASSERT_FALSE(joined.has_value());
  EXPECT_EQ(joined.error().Text(), "collection errors: [drbd collector error: deadline exceeded]");
}

TEST(MorvaneCollector, SkipsAbsentComponentsAndReportsInItsOwnOrder) {
  Fixture f;
  const auto collector = f.Build({}, /*withoutPacemaker=*/true);
  EXPECT_EQ(collector->GetSubsystem(), "morvane");
  testsupport::CollectingDescSink descs;
  collector->Describe(descs);
  EXPECT_EQ(f.calls.names, (std::vector<std::string>{"corosync", "sbd", "drbd"}));
  ASSERT_EQ(descs.descs.size(), 3u + 3);
  EXPECT_EQ(descs.descs.back()->FqName(), "morvane_scrape_collector_enabled");

  Fixture all;
  const auto full = all.Build({});
  testsupport::CollectingSink sink;
  full->Collect(sink);
  EXPECT_EQ(all.calls.names, (std::vector<std::string>{"corosync", "pacemaker", "sbd", "drbd"}));
}

// A scrape waits for its components until the deadline its sink carries; without one it waits
// for the end of the run.
TEST(MorvaneCollector, AScrapeStopsWaitingAtTheDeadlineOfItsSink) {
  logger::Logger log;
  HeldComponent* held = nullptr;
  const auto collector = WithHeld(held, log);

  prom::Gathering late({.deadline = std::chrono::steady_clock::now()});
  const auto timedOut = collector->CollectWithError(late);
  ASSERT_FALSE(timedOut.has_value());
  EXPECT_THAT(
      timedOut.error().Text(),
      ::testing::StartsWith("collection errors: [corosync collector error: timed out after "));

  held->WaitForRun();
  held->Release();
  prom::Gathering patient;
  EXPECT_TRUE(collector->CollectWithError(patient).has_value());

  // Each scrape has its own outcome; the one that waited refers to the run's samples, which it
  // shares with any scrape that joined the run, instead of a copy of them.
  const auto success = [](const prom::Gathered& gathered) {
    for (const prom::MetricFamily* family : gathered.families) {
      if (family->name == "morvane_scrape_collector_success") return family->series.at(0).value;
    }
    return -1.0;
  };
  auto gaveUp = std::move(late).Finish();
  auto served = std::move(patient).Finish();
  ASSERT_TRUE(gaveUp && served);
  EXPECT_EQ(success(*gaveUp), 0);
  EXPECT_TRUE(gaveUp->shared.empty());
  EXPECT_EQ(success(*served), 1);
  ASSERT_EQ(served->shared.size(), 1u);
  ASSERT_TRUE(served->shared[0]->Families());
  EXPECT_EQ(served->shared[0]->Families()->at(0).series.size(), 3u);
}

}  // namespace
}  // namespace morvane::metrics
