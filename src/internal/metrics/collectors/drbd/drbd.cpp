/*
 * Reports DRBD state on a scrape from two sources: split brain marker files, and the JSON that
 * `drbdsetup status --json` prints. CollectWithError sends the split brain gauges first, then runs
 * the tool, parses its whole output, and hands the resulting resources to one pass for local
 * volumes and another for peer connections. An error from the tool or the parser ends the scrape
 * after the split brain gauges have gone out. Collect wraps this and turns the error into a log
 * entry. The descriptors and the marker pattern are set up in the constructor, and the collecting
 * methods are const and only read them.
 */
#include "internal/metrics/collectors/drbd/drbd.h"

#include <array>
#include <cassert>
#include <set>
#include <string_view>
#include <utility>

#include "internal/metrics/collectors/core/byte_pattern.h"
#include "internal/metrics/collectors/drbd/split_brain.h"
#include "pkg/logger/logger.h"
#include "platform/exec/exec.h"
#include "platform/text/ascii.h"

namespace morvane::drbd {
namespace {

// Shared by the base class, the executable check and the log entry of a failed scrape, so that
// they agree on the name.
constexpr std::string_view kSubsystem = "drbd";

// Marker files are named drbd-split-brain-detected-<resource>-<volume>; the greedy first group
// runs to the last hyphen, so resource names may hold hyphens.
constexpr std::string_view kSplitBrainPattern =
    R"(drbd-split-brain-detected-(?P<resource>[\w-]+)-(?P<volume>[\w-]+))";

}  // namespace

// The label names listed here fix the order in which the collect methods must pass label values:
// resourcesDesc has resource, role, volume, disk_state, and collectResources sends name, role,
// volume, disk state in that order. Swapping two on one side alone would put values under the
// wrong labels. The Checked argument is not read; NewCollector is the path that runs the
// executable check first.
DrbdCollector::DrbdCollector(core::Checked /*checked*/, std::string drbdsetupPath,
                             std::string drbdSplitBrainPath, bool timestamps)
    : DefaultCollector(std::string(kSubsystem), timestamps),
      drbdsetupPath_(std::move(drbdsetupPath)),
      drbdSplitBrainPath_(std::move(drbdSplitBrainPath)),
      metrics_{
          .resourcesDesc = NewDesc("resources", "The DRBD resources; 1 line per name, per volume",
                                   {"resource", "role", "volume", "disk_state"}),
          .writtenDesc = NewDesc("written", "KiB written to DRBD; 1 line per res, per volume",
                                 {"resource", "volume"}),
          .readDesc = NewDesc("read", "KiB read from DRBD; 1 line per res, per volume",
                              {"resource", "volume"}),
          .alWritesDesc = NewDesc("al_writes", "Writes to activity log; 1 line per res, per volume",
                                  {"resource", "volume"}),
          .bmWritesDesc = NewDesc("bm_writes", "Writes to bitmap; 1 line per res, per volume",
                                  {"resource", "volume"}),
          .upperPendingDesc = NewDesc("upper_pending", "Upper pending; 1 line per res, per volume",
                                      {"resource", "volume"}),
          .lowerPendingDesc = NewDesc("lower_pending", "Lower pending; 1 line per res, per volume",
                                      {"resource", "volume"}),
          .quorumDesc = NewDesc("quorum", "Quorum status per resource and per volume",
                                {"resource", "volume"}),
          .connectionsDesc =
              NewDesc("connections",
                      "The DRBD resource connections; 1 line per per resource, per peer_node_id",
                      {"resource", "peer_node_id", "peer_role", "volume", "peer_disk_state"}),
          .connectionsSyncDesc = NewDesc(
              "connections_sync", "The in sync percentage value for DRBD resource connections",
              {"resource", "peer_node_id", "volume"}),
          .connectionsRecvDesc = NewDesc("connections_received", "KiB received per connection",
                                         {"resource", "peer_node_id", "volume"}),
          .connectionsSentDesc = NewDesc("connections_sent", "KiB sent per connection",
                                         {"resource", "peer_node_id", "volume"}),
          .connectionsPendingDesc = NewDesc("connections_pending", "Pending bytes per connection",
                                            {"resource", "peer_node_id", "volume"}),
          .connectionsUnackedDesc = NewDesc("connections_unacked", "Unacked bytes per connection",
                                            {"resource", "peer_node_id", "volume"}),
          .splitBrainDesc = NewDesc("split_brain", "Split brain status per resource", {"resource"}),
          .suspendedDesc =
              NewDesc("suspended", "Whether I/O on the resource is suspended; 1 means suspended",
                      {"resource"}),
          .connectionStateDesc =
              NewDesc("connection_state", "The state of each connection to a peer; value is 1",
                      {"resource", "peer_node_id", "state"}),
          .replicationStateDesc = NewDesc(
              "replication_state", "The replication state of each volume to a peer; value is 1",
              {"resource", "peer_node_id", "volume", "state"}),
          .outOfSyncDesc =
              NewDesc("out_of_sync_bytes", "Bytes of the volume out of sync with the peer",
                      {"resource", "peer_node_id", "volume"}),
      },
      splitBrainPattern_(kSplitBrainPattern, core::BytePatternOptions()) {
  // The pattern is a constant, so a failure to compile is a programming error and not a runtime
  // condition.
  assert(splitBrainPattern_.ok());
}

errors::Result<std::unique_ptr<DrbdCollector>> DrbdCollector::NewCollector(
    std::string drbdsetupPath, std::string drbdSplitBrainPath, bool timestamps) {
  // Holds its own copy of the path, so the check does not depend on whether the arguments below
  // have already been moved from. The split brain path is not part of this check.
  const std::array<std::string, 1> tools{drbdsetupPath};
  return core::BuildChecked<DrbdCollector>(kSubsystem, core::CheckExecutables(tools),
                                           std::move(drbdsetupPath), std::move(drbdSplitBrainPath),
                                           timestamps);
}

// The list is written out by hand: a descriptor added to metrics_ has to be added here as well, or
// it will be sent by Collect without having been described.
void DrbdCollector::Describe(prom::DescSink& sink) const {
  for (const prom::Desc* desc :
       {&metrics_.resourcesDesc, &metrics_.writtenDesc, &metrics_.readDesc, &metrics_.alWritesDesc,
        &metrics_.bmWritesDesc, &metrics_.upperPendingDesc, &metrics_.lowerPendingDesc,
        &metrics_.quorumDesc, &metrics_.connectionsDesc, &metrics_.connectionsSyncDesc,
        &metrics_.connectionsRecvDesc, &metrics_.connectionsSentDesc,
        &metrics_.connectionsPendingDesc, &metrics_.connectionsUnackedDesc,
        &metrics_.splitBrainDesc, &metrics_.suspendedDesc, &metrics_.connectionStateDesc,
        &metrics_.replicationStateDesc, &metrics_.outOfSyncDesc}) {
    sink.Send(*desc);
  }
}

void DrbdCollector::Collect(prom::Sink& sink) const {
  logger::Debug("Collecting DRBD metrics...");
  // This interface has no way to return an error, so the failure ends here as a warning; gauges
  // sent before it stay in the sink.
  if (auto result = CollectWithError(sink); !result) {
    logger::Warn("collector scrape failed",
                 {{"subsystem", std::string(kSubsystem)}, {"error", std::move(result).error()}});
  }
}

errors::Result<void> DrbdCollector::CollectWithError(prom::Sink& sink) const {
  logger::Debug("Starting DRBD metrics collection...");
  // Runs before the tool so that split brain markers are reported even when drbdsetup fails or
  // prints something unreadable.
  collectSplitBrain(sink);

  // Built on the first scrape and constant afterwards, so overlapping scrapes can share it.
  static const std::array<std::string, 2> kArgs{"status", "--json"};
  auto run = exec::Run(drbdsetupPath_, kArgs);
  if (!run.status) {
    // Logging has to come before the return below, which moves the error out of run.status.
    logger::Error("drbdsetup command failed", {{"error", run.status.error()}});
    return errors::Wrap("drbdsetup command failed", std::move(run.status).error());
  }
  // The whole output is parsed before a resource gauge is sent, so a parse failure leaves no
  // partial set of resources in the sink.
  auto resources = parseDrbdStatus(run.output);
  if (!resources) {
    logger::Error("failed to parse DRBD status", {{"error", resources.error()}});
    return errors::Wrap("status parsing failed", std::move(resources).error());
  }
  collectResources(*resources, sink);
  collectConnections(*resources, sink);
  return {};
}

void DrbdCollector::collectResources(const std::vector<DrbdStatus>& resources,
                                     prom::Sink& sink) const {
  for (const auto& resource : resources) {
    // Sent outside the device loop because suspension belongs to the resource: one gauge appears
    // per resource, even when it has no devices.
    core::SendGauge(sink, metrics_.suspendedDesc, resource.Suspended ? 1 : 0, {resource.Name});
    for (const auto& device : resource.Devices) {
      const std::string volume = std::to_string(device.Volume);
      // The state is carried by the labels and the value is a constant 1, so a disk going from
      // UpToDate to Failed shows up as a different series ("uptodate", then "failed"). The disk
      // state is lowercased, the role is passed as it stands.
      core::SendGauge(sink, metrics_.resourcesDesc, 1,
                      {resource.Name, resource.Role, volume, text::AsciiLower(device.DiskState)});
      // Covers the gauges labelled by resource and volume alone. A double holds integers exactly
      // up to 2^53 (9007199254740992); larger counts are rounded.
      const auto send = [&](const prom::Desc& desc, int64_t value) {
        core::SendGauge(sink, desc, static_cast<double>(value), {resource.Name, volume});
      };
      send(metrics_.writtenDesc, device.Written);
      send(metrics_.readDesc, device.Read);
      send(metrics_.alWritesDesc, device.AlWrites);
      send(metrics_.bmWritesDesc, device.BmWrites);
      send(metrics_.upperPendingDesc, device.UpPending);
      send(metrics_.lowerPendingDesc, device.LoPending);
      send(metrics_.quorumDesc, device.Quorum ? 1 : 0);
    }
  }
}

void DrbdCollector::collectConnections(const std::vector<DrbdStatus>& resources,
                                       prom::Sink& sink) const {
  for (const auto& resource : resources) {
    // The loop below would do nothing for an empty list anyway; this branch exists for the log
    // line.
    if (resource.Connections.empty()) {
      logger::Debug("no connections found for resource", {{"resource", resource.Name}});
      continue;
    }
    for (const auto& connection : resource.Connections) {
      const std::string peerNodeId = std::to_string(connection.PeerNodeID);
      // Sent once per connection, ahead of the peer device loop, so a connection that lists no
      // peer devices still shows its state.
      core::SendGauge(sink, metrics_.connectionStateDesc, 1,
                      {resource.Name, peerNodeId, text::AsciiLower(connection.ConnectionState)});
      for (const auto& peer : connection.PeerDevices) {
        const std::string volume = std::to_string(peer.Volume);
        core::SendGauge(sink, metrics_.connectionsDesc, 1,
                        {resource.Name, peerNodeId, connection.PeerRole, volume,
                         text::AsciiLower(peer.PeerDiskState)});
        // Takes a double, unlike its counterpart in collectResources, so that the in-sync
        // percentage can go through it too; the counts are cast at the call.
        const auto send = [&](const prom::Desc& desc, double value) {
          core::SendGauge(sink, desc, value, {resource.Name, peerNodeId, volume});
        };
        send(metrics_.connectionsSyncDesc, peer.PercentInSync);
        send(metrics_.connectionsRecvDesc, static_cast<double>(peer.Received));
        send(metrics_.connectionsSentDesc, static_cast<double>(peer.Sent));
        send(metrics_.connectionsPendingDesc, static_cast<double>(peer.Pending));
        send(metrics_.connectionsUnackedDesc, static_cast<double>(peer.Unacked));
        // Bypasses `send` because this descriptor has a fourth label, the state.
        core::SendGauge(
            sink, metrics_.replicationStateDesc, 1,
            {resource.Name, peerNodeId, volume, text::AsciiLower(peer.ReplicationState)});
        // Scaled by 1024 to turn KiB into the bytes that the metric name promises: 4 becomes 4096.
        // Casting first makes the multiplication a floating-point one, which cannot overflow an
        // integer.
        send(metrics_.outOfSyncDesc, static_cast<double>(peer.OutOfSync) * 1024);
      }
    }
  }
}

void DrbdCollector::collectSplitBrain(prom::Sink& sink) const {
  logger::Debug("Checking for DRBD split brain files...");
  // Local to the call, so duplicates are dropped within one scrape and the next scrape reports the
  // resource again while its markers remain.
  std::set<std::string, std::less<>> reported;
  for (const auto& path : ListSplitBrainMarkers(drbdSplitBrainPath_)) {
    re2::StringPiece resource;
    // PartialMatch finds the name anywhere in the path, so leading directories do no harm. One
    // output argument is enough although the pattern has two groups: RE2 fills the first, the
    // resource. "drbd-split-brain-detected-my-res-0" gives "my-res". The result points into
    // `path`, hence the copies made below.
    if (!RE2::PartialMatch(path, splitBrainPattern_, &resource)) {
      // An unexpected name costs just its own entry; the remaining markers are still read.
      logger::Warn("split brain file name did not match expected pattern", {{"file", path}});
      continue;
    }
    // Each volume of a resource leaves its own marker; the resource is reported once.
    if (reported.emplace(resource.data(), resource.size()).second) {
      // Reached for the first marker of a resource: with markers for r0-0 and r0-1, the second
      // emplace inserts nothing and one gauge for r0 is sent. A resource without markers gets no
      // gauge here, not a 0.
      core::SendGauge(sink, metrics_.splitBrainDesc, 1,
                      {std::string(resource.data(), resource.size())});
    }
  }
}

}  // namespace morvane::drbd
