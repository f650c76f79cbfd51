// Gathering and encoding a large scrape: 1,000 families of 100 series with 4 labels each.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "platform/prom/format.h"
#include "platform/prom/gzip.h"
#include "platform/prom/registry.h"
#include "platform/prom/shared_samples.h"

namespace {

constexpr int kFamilies = 1000;
constexpr int kSeries = 100;
constexpr int kSamples = kFamilies * kSeries;

// Sends fresh samples on every collection, as the cluster collectors do, with label values
// copied from what they parsed.
class BigCollector : public prom::Collector {
 public:
  BigCollector() {
    for (int f = 0; f < kFamilies; ++f) {
      descs_.emplace_back(fmt::format("morvane_bench_family_{:04}", f),
                          "A family of the benchmark.",
                          std::vector<std::string>{"node", "resource", "role", "id"});
    }
    for (int i = 0; i < kSeries; ++i) {
      labelValues_.push_back({fmt::format("node-{:02}", i % 7), fmt::format("rsc_ip_{}", i),
                              "Started", fmt::format("{}", kSeries - i)});
    }
  }
  void Describe(prom::DescSink&) const override {}
  void Collect(prom::Sink& sink) const override {
    for (const prom::Desc& desc : descs_) {
      for (int i = 0; i < kSeries; ++i) {
        auto sample =
            prom::NewConstSample(desc, prom::ValueType::kGauge, i * 1.25, labelValues_[i]);
        if (sample) sink.Send(std::move(*sample));
      }
    }
  }

 private:
  std::vector<prom::Desc> descs_;
  std::vector<std::vector<std::string>> labelValues_;
};

const prom::Registry& BigRegistry() {
  static const BigCollector collector;
  static const auto registry = [] {
    auto r = std::make_unique<prom::Registry>();
    if (!r->Register(collector)) std::abort();
    return r;
  }();
  return *registry;
}

const std::vector<prom::MetricFamily>& Gathered() {
  static const auto families = *BigRegistry().Gather();
  return families;
}

class CountingWriter : public prom::Writer {
 public:
  errors::Result<void> Write(std::string_view bytes) override {
    written += bytes.size();
    return {};
  }
  size_t written = 0;
};

// Time per sample (shown with an SI prefix: "300n" is 300 ns) and bytes of output per second.
void ReportPerSample(benchmark::State& state, size_t bytes) {
  if (bytes > 0) state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["per_sample"] = benchmark::Counter(
      kSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Gather(benchmark::State& state) {
  for (auto _ : state) {
    auto families = BigRegistry().Gather();
    benchmark::DoNotOptimize(families);
  }
  ReportPerSample(state, 0);
}
BENCHMARK(BM_Gather)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state, prom::Format format) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const prom::MetricFamily& family : Gathered()) prom::AppendFamily(format, family, out);
    benchmark::DoNotOptimize(out.data());
  }
  ReportPerSample(state, out.size());
}
BENCHMARK_CAPTURE(BM_Encode, text, prom::Format::kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, protobuf, prom::Format::kProtoDelimited)
    ->Unit(benchmark::kMillisecond);

// Text through gzip in 32 KiB pieces, as the handler streams it; bytes are those of the text.
void BM_EncodeGzip(benchmark::State& state) {
  std::string out;
  size_t text = 0;
  for (auto _ : state) {
    CountingWriter sink;
    auto gzip = prom::GzipWriter::New(sink);
    text = 0;
    for (const prom::MetricFamily& family : Gathered()) {
      prom::AppendFamily(prom::Format::kText, family, out);
      if (out.size() >= 32 * 1024) {
        text += out.size();
        (void)gzip->Write(out);
        out.clear();
      }
    }
    text += out.size();
    (void)gzip->Write(out);
    out.clear();
    (void)gzip->Close();
    state.counters["compressed_bytes"] = static_cast<double>(sink.written);
  }
  ReportPerSample(state, text);
}
BENCHMARK(BM_EncodeGzip)->Unit(benchmark::kMillisecond);

void BM_GatherAndText(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    const auto families = BigRegistry().Gather();
    for (const prom::MetricFamily& family : *families) {
      prom::AppendFamily(prom::Format::kText, family, out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  ReportPerSample(state, out.size());
}
BENCHMARK(BM_GatherAndText)->Unit(benchmark::kMillisecond);

// The samples of a large cluster's Pacemaker collection: a series per resource entry and flag
// (5,000 entries on 64 nodes, eight labels), then a fail count and a migration threshold per
// resource history entry, in the order the collector sends them.
std::vector<prom::Sample> ClusterSamples() {
  static const prom::Desc resources(
      "morvane_pacemaker_resources", "The status of each resource.",
      {"node", "resource", "role", "managed", "status", "agent", "group", "clone"});
  static const prom::Desc failCount("morvane_pacemaker_fail_count", "Fail counts.",
                                    {"node", "resource"});
  static const prom::Desc threshold("morvane_pacemaker_migration_threshold", "Thresholds.",
                                    {"node", "resource"});
  std::vector<prom::Sample> samples;
  for (int i = 0; i < 5000; ++i) {
    const std::string node = fmt::format("node{}", i % 64);
    const std::string id = fmt::format("prim-{}", i);
    const std::string group = i % 10 == 0 ? fmt::format("grp-{}", i / 10) : "";
    for (const char* flag : {"active", "orphaned", "blocked", "failed", "failure_ignored"}) {
      const std::vector<std::string> labels = {
          node, id, "started", "true", flag, "ocf:heartbeat:Dummy", group, ""};
      samples.push_back(*prom::NewConstSample(resources, prom::ValueType::kGauge, 1, labels));
    }
  }
  for (const prom::Desc* desc : {&failCount, &threshold}) {
    for (int i = 0; i < 3892; ++i) {
      const std::vector<std::string> labels = {fmt::format("node{}", i % 64),
                                               fmt::format("prim-{}", i)};
      samples.push_back(*prom::NewConstSample(*desc, prom::ValueType::kGauge, 3, labels));
    }
  }
  return samples;
}

// Filing and sorting a large cluster's shared samples into families, as the first scrape that
// encodes them does.
void BM_GatherClusterSamples(benchmark::State& state) {
  const std::vector<prom::Sample> samples = ClusterSamples();
  std::unique_ptr<prom::SharedSamples> shared;
  for (auto _ : state) {
    // The copy and its freeing are not timed: a scrape frees them after its answer.
    state.PauseTiming();
    shared.reset();
    shared = std::make_unique<prom::SharedSamples>(samples);
    state.ResumeTiming();
    benchmark::DoNotOptimize(shared->Families());
  }
  state.counters["per_sample"] = benchmark::Counter(
      static_cast<double>(samples.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GatherClusterSamples)->Unit(benchmark::kMillisecond)->UseRealTime();

// The text of those samples' families.
void BM_EncodeClusterText(benchmark::State& state) {
  const prom::SharedSamples shared(ClusterSamples());
  const std::vector<prom::MetricFamily>& families = *shared.Families();
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const prom::MetricFamily& family : families) {
      prom::AppendFamily(prom::Format::kText, family, out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_EncodeClusterText)->Unit(benchmark::kMillisecond);

}  // namespace
