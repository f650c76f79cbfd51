// Decoding and collection on two synthetic clusters:
// - broad: 64 nodes, ~5,000 resource entries among primitives, groups and clones, each running
//   entry with its history on its node (~2 MB of crm_mon XML);
// - deep: 32 nodes x 2,000 primitives, with the history of every resource on every node
//   (64,000 history entries).
// Collection starts from decoded documents (CollectFrom): the tool runs are not measured.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "clusters/synthetic.h"
#include "internal/metrics/collectors/pacemaker/cib/parser.h"
#include "internal/metrics/collectors/pacemaker/crmmon/parser.h"
#include "internal/metrics/collectors/pacemaker/pacemaker.h"

namespace {

using morvane::pacemaker::PacemakerCollector;

const std::string& Broad() {
  static const std::string doc = bench::BroadStatus();
  return doc;
}
const std::string& Deep() {
  static const std::string doc = bench::DeepStatus();
  return doc;
}
const std::string& Config() {
  static const std::string doc = bench::Configuration();
  return doc;
}

template <typename Decode>
void Decoding(benchmark::State& state, const std::string& doc, Decode decode) {
  for (auto _ : state) {
    auto root = decode(doc);
    if (!root) {
      state.SkipWithError(root.error().Text().c_str());
      return;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["bytes"] = static_cast<double>(doc.size());
}

void BM_DecodeStatusBroad(benchmark::State& state) {
  Decoding(state, Broad(), morvane::pacemaker::crmmon::Decode);
}
void BM_DecodeStatusDeep(benchmark::State& state) {
  Decoding(state, Deep(), morvane::pacemaker::crmmon::Decode);
}
void BM_DecodeConfiguration(benchmark::State& state) {
  Decoding(state, Config(), morvane::pacemaker::cib::Decode);
}

// Counts the samples and drops them.
class CountingSink : public prom::Sink {
 public:
  void Send(prom::Sample sample) override {
    benchmark::DoNotOptimize(sample);
    ++count;
  }
  int64_t count = 0;
};

void Collecting(benchmark::State& state, const std::string& statusDoc) {
  // The tools are never run: any executable passes the construction check.
  auto collector = PacemakerCollector::NewCollector("/bin/sh", "/bin/sh", false);
  auto status = morvane::pacemaker::crmmon::Decode(statusDoc);
  auto configuration = morvane::pacemaker::cib::Decode(Config());
  if (!collector || !status || !configuration) {
    state.SkipWithError("could not set up the collection");
    return;
  }
  int64_t samples = 0;
  for (auto _ : state) {
    CountingSink sink;
    auto collected = (*collector)->CollectFrom(sink, *status, *configuration);
    if (!collected) {
      state.SkipWithError(collected.error().Text().c_str());
      return;
    }
    samples = sink.count;
  }
  state.SetItemsProcessed(state.iterations() * samples);
  state.counters["samples"] = static_cast<double>(samples);
}

void BM_CollectBroad(benchmark::State& state) {
  Collecting(state, Broad());
}
void BM_CollectDeep(benchmark::State& state) {
  Collecting(state, Deep());
}

BENCHMARK(BM_DecodeStatusBroad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeStatusDeep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeConfiguration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectBroad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectDeep)->Unit(benchmark::kMillisecond);

}  // namespace
