// Cost of decoding `drbdsetup status --json` for a large node: 100 resources of 4 volumes, each
// replicated to 3 peers, written with every key drbdsetup prints (most of them not read).
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "internal/metrics/collectors/drbd/status.h"

namespace {

constexpr int kResources = 100;
constexpr int kVolumes = 4;
constexpr int kPeers = 3;

std::string Device(int volume, int minor) {
  return fmt::format(
      R"({{"volume": {}, "minor": {}, "disk-state": "UpToDate", "client": false, "quorum": true,
"size": 10485404, "read": {}, "written": {}, "al-writes": 1234, "bm-writes": 56,
"upper-pending": 0, "lower-pending": 1, "al-suspended": false, "blocked": "no"}})",
      volume, minor, 1000 + minor, 987654321 + minor);
}

std::string PeerDevice(int volume) {
  return fmt::format(
      R"({{"volume": {}, "replication-state": "Established", "peer-disk-state": "UpToDate",
"peer-client": false, "resync-suspended": "no", "received": 0, "sent": 987654321,
"out-of-sync": 0, "pending": 0, "unacked": 0, "has-sync-details": false,
"has-online-verify-details": false, "percent-in-sync": 100.00}})",
      volume);
}

std::string GenerateStatus() {
  std::string json = "[\n";
  for (int r = 0; r < kResources; ++r) {
    std::string devices;
    std::string peerDevices;
    for (int v = 0; v < kVolumes; ++v) {
      if (v > 0) {
        devices += ",\n";
        peerDevices += ",\n";
      }
      devices += Device(v, r * kVolumes + v);
      peerDevices += PeerDevice(v);
    }
    std::string connections;
    for (int p = 0; p < kPeers; ++p) {
      if (p > 0) connections += ",\n";
      connections += fmt::format(
          R"({{"peer-node-id": {}, "name": "node{}", "connection-state": "Connected",
"congested": false, "peer-role": "Secondary", "ap-in-flight": 0, "rs-in-flight": 0,
"peer_devices": [{}]}})",
          p + 2, p + 2, peerDevices);
    }
    if (r > 0) json += ",\n";
    json += fmt::format(
        R"({{"name": "res{}", "node-id": 1, "role": "Primary", "suspended": false,
"suspended-user": false, "suspended-no-data": false, "suspended-fencing": false,
"suspended-quorum": false, "force-io-failures": false, "write-ordering": "flush",
"devices": [{}], "connections": [{}]}})",
        r, devices, connections);
  }
  return json + "\n]\n";
}

void BM_DecodeStatus100x4x3(benchmark::State& state) {
  const std::string json = GenerateStatus();
  for (auto _ : state) {
    auto resources = morvane::drbd::parseDrbdStatus(json);
    if (!resources || resources->size() != kResources ||
        resources->back().Connections.back().PeerDevices.size() != kVolumes) {
      state.SkipWithError(resources ? "unexpected shape" : resources.error().Text().c_str());
      break;
    }
    benchmark::DoNotOptimize(resources);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(json.size()));
  state.counters["document_bytes"] = static_cast<double>(json.size());
}
BENCHMARK(BM_DecodeStatus100x4x3)->Unit(benchmark::kMicrosecond);

}  // namespace
