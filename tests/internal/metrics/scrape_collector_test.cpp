/*
 * Checks that ScrapeCollector passes on a wrapped collector's samples, adds a duration and a
 * success sample after them, and logs one warning when the wrapped collector fails. The fake
 * collector sends its three gauges before it reports success or failure, so the added samples sit
 * at indexes 3 and 4 either way. A clock with a fixed elapsed time makes the duration exact, and a
 * logger output that appends to a string lets the log be compared as text. Collect wires these
 * together for one scrape and returns both results.
 */
#include "internal/metrics/scrape_collector.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/logger/output.h"
#include "support/samples.h"

namespace morvane::metrics {
namespace {

// Elapsed time is whatever the test says.
class FixedClock final : public clock::Clock {
 public:
  explicit FixedClock(std::chrono::nanoseconds elapsed) : elapsed_(elapsed) {}
  // Since ignores the start time it is given, so a default value is enough here.
  clock::Time Now() const override { return {}; }
  std::chrono::nanoseconds Since(const clock::Time&) const override { return elapsed_; }

 private:
  std::chrono::nanoseconds elapsed_;
};

class CapturedOutput final : public logger::Output {
 public:
  // Keeps a reference, so the string must outlive the logger that owns this output.
  explicit CapturedOutput(std::string& lines) : lines_(lines) {}
  errors::Result<size_t> Write(std::string_view bytes) override {
    lines_.append(bytes);
    return bytes.size();
  }

 private:
  std::string& lines_;
};

// Sends three samples, then fails or succeeds as told.
class ThreeSamples final : public core::DefaultCollector {
 public:
  explicit ThreeSamples(bool fail)
      : core::DefaultCollector("fake", true),
        fail_(fail),
        desc_(NewDesc("value", "Help.", {"n"})) {}
  void Collect(prom::Sink& sink) const override { (void)CollectWithError(sink); }
  errors::Result<void> CollectWithError(prom::Sink& sink) const override {
    // The samples go out before the failure check, so a failing run still leaves three of them in
    // the sink.
    for (const char* n : {"1", "2", "3"}) core::SendGauge(sink, desc_, 1, {n});
    if (fail_) return errors::Error("tool broke");
    return {};
  }
  void Describe(prom::DescSink& sink) const override { sink.Send(desc_); }

 private:
  bool fail_;
  prom::Desc desc_;
};

struct Scrape {
  std::vector<std::string> lines;
  std::string log;
};

Scrape Collect(bool fail, std::chrono::nanoseconds elapsed) {
  // Declared before the logger, whose output writes into run.log, so the string exists for as long
  // as the logger does.
  Scrape run;
  logger::Logger log;
  log.Redirect(std::make_unique<CapturedOutput>(run.log), logger::Format::kText, false);
  const FixedClock clock(elapsed);
  const ScrapeCollector collector(std::make_shared<ThreeSamples>(fail), log, clock);
  testsupport::CollectingSink sink;
  collector.Collect(sink);
  run.lines = testsupport::Lines(sink.samples);
  return run;
}

TEST(ScrapeCollector, ReportsDurationAndSuccessAfterTheCollectorsSamples) {
  const Scrape ok = Collect(false, std::chrono::milliseconds(1500));
  EXPECT_EQ(ok.lines, (std::vector<std::string>{
                          R"(morvane_fake_value{n="1"} 1)",
                          R"(morvane_fake_value{n="2"} 1)",
                          R"(morvane_fake_value{n="3"} 1)",
                          "morvane_scrape_duration_seconds 1.5",
                          "morvane_scrape_success 1",
                      }));
  EXPECT_EQ(ok.log, "");
}

TEST(ScrapeCollector, AFailureKeepsTheSamplesAndIsLoggedOnce) {
  const Scrape failed = Collect(true, std::chrono::milliseconds(250));
  // Stops the test here on a wrong count, since the checks below index into the lines.
  ASSERT_EQ(failed.lines.size(), 5u);
  EXPECT_EQ(failed.lines[3], "morvane_scrape_duration_seconds 0.25");
  EXPECT_EQ(failed.lines[4], "morvane_scrape_success 0");
  EXPECT_EQ(failed.log,
            "level=warning msg=\"collector scrape failed\" duration=0.25 error=\"tool broke\" "
            "subsystem=fake\n");
}

TEST(ScrapeCollector, LabelsItsMetricsWithTheWrappedSubsystemAndDescribesAll) {
  logger::Logger log;
  const ScrapeCollector collector(std::make_shared<ThreeSamples>(false), log);
  EXPECT_EQ(collector.GetSubsystem(), "fake");
  testsupport::CollectingDescSink descs;
  collector.Describe(descs);
  // ThreeSamples describes one metric, so a count of three means that two descriptions are
  // ScrapeCollector's own.
  ASSERT_EQ(descs.descs.size(), 3u);
  EXPECT_EQ(descs.descs[1]->FqName(), "morvane_scrape_duration_seconds");
  EXPECT_EQ(descs.descs[2]->ConstLabels(), (prom::LabelPairs{{"collector", "fake"}}));
}

}  // namespace
}  // namespace morvane::metrics
