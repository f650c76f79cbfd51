// Cost of one Corosync status parse: on the captured outputs of a healthy one-node cluster, and
// on a generated quorum tool output with 64 members (two ring blocks beside it).
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "internal/metrics/collectors/corosync/parser.h"

namespace {

std::string ReadTestdata(const std::string& name) {
  std::ifstream in(std::string(MORVANE_COROSYNC_TESTDATA) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void RunParse(benchmark::State& state, const std::string& cfgtool, const std::string& quorumtool,
              size_t wantMembers) {
  const auto parser = morvane::corosync::NewParser();
  for (auto _ : state) {
    auto status = parser->Parse(cfgtool, quorumtool);
    if (!status || status->Members.size() != wantMembers) {
      state.SkipWithError(status ? "unexpected member count" : status.error().Text().c_str());
      break;
    }
    benchmark::DoNotOptimize(status);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(cfgtool.size() + quorumtool.size()));
}

void BM_ParseCapturedHealthy(benchmark::State& state) {
  RunParse(state, ReadTestdata("cfgtool-healthy.txt"), ReadTestdata("quorumtool-healthy.txt"), 1);
}
BENCHMARK(BM_ParseCapturedHealthy);

void BM_ParseGenerated64Members(benchmark::State& state) {
  constexpr int kMembers = 64;
  std::string quorum =
      "Quorum information\n------------------\nNodes:            64\n"
      "Node ID:          7\nRing ID:          1.2a4\nQuorate:          Yes\n\n"
      "Votequorum information\n----------------------\nExpected votes:   64\n"
      "Highest expected: 64\nTotal votes:      64\nQuorum:           33\n"
      "Flags:            Quorate\n\nMembership information\n----------------------\n"
      "    Nodeid      Votes    Qdevice Name\n";
  for (int id = 1; id <= kMembers; ++id) {
    quorum += fmt::format("{:>10} {:>10} {:>10} node{:02}{}\n", id, 1, "A,V,NMW", id,
                          id == 7 ? " (local)" : "");
  }
  const std::string cfg =
      "Printing ring status.\nLocal node ID 7\n"
      "RING ID 0\n\tid\t= 192.0.2.7\n\tstatus\t= ring 0 active with no faults\n"
      "RING ID 1\n\tid\t= 198.51.100.7\n\tstatus\t= ring 1 active with no faults\n";
  RunParse(state, cfg, quorum, kMembers);
}
BENCHMARK(BM_ParseGenerated64Members);

}  // namespace
