#include "internal/metrics/collectors/corosync/corosync.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "internal/metrics/collectors/corosync/knet_stats.h"
#include "pkg/logger/logger.h"
#include "platform/exec/exec.h"
#include "platform/text/trim.h"

namespace morvane::corosync {
namespace {

constexpr std::string_view kSubsystem = "corosync";

// What one run of a tool gave: its standard output, and when it exited with a non-zero status,
// a text that says so: "corosync-quorumtool -p: exit status 1: Cannot initialize CMAP service"
// (the tool's name, its argument, the status, then the first line of its standard error).
struct ToolOutput {
  std::string output;
  std::optional<std::string> failure;
};

// The first line of a tool's standard error without its surrounding blanks; empty when it wrote
// nothing.
std::string_view FirstLine(std::string_view text) {
  text = text::Trim(text);
  return text::Trim(text.substr(0, std::min(text.find('\n'), text.size())));
}

// The tool's standard output, whatever its exit status: a tool that failed may still have
// printed a complete status, and one that printed nothing fails the parse. A tool that could not
// start or was killed by a signal printed no status, though; an empty cfgtool output would
// otherwise pass for a node without rings.
errors::Result<ToolOutput> Output(const std::string& path, const std::string& argument) {
  const std::array<std::string, 1> args{argument};
  exec::Completion run = exec::Run(path, args);
  if (!run.status && !run.status.error().Is(exec::kExitStatus)) {
    return errors::Wrap(path + " " + argument + " failed", std::move(run.status).error());
  }
  ToolOutput tool{.output = std::move(run.output), .failure = std::nullopt};
  if (!run.status) {
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string failure = name + " " + argument + ": " + run.status.error().Text();
    if (const auto line = FirstLine(run.errorOutput); !line.empty()) {
      failure += ": " + std::string(line);
    }
    tool.failure = std::move(failure);
  }
  return tool;
}

}  // namespace

CorosyncCollector::CorosyncCollector(core::Checked /*checked*/, std::string cfgToolPath,
                                     std::string quorumToolPath, std::string cmapToolPath,
                                     bool timestamps)
    : DefaultCollector(std::string(kSubsystem), timestamps),
      cfgToolPath_(std::move(cfgToolPath)),
      quorumToolPath_(std::move(quorumToolPath)),
      cmapToolPath_(std::move(cmapToolPath)),
      parser_(NewParser()),
      metrics_(newMetrics()) {}

errors::Result<std::unique_ptr<CorosyncCollector>> CorosyncCollector::NewCollector(
    std::string cfgToolPath, std::string quorumToolPath, std::string cmapToolPath,
    bool timestamps) {
  const std::array<std::string, 3> paths{cfgToolPath, quorumToolPath, cmapToolPath};
  return core::BuildChecked<CorosyncCollector>(kSubsystem, core::CheckExecutables(paths),
                                               std::move(cfgToolPath), std::move(quorumToolPath),
                                               std::move(cmapToolPath), timestamps);
}

CorosyncCollector::corosyncMetrics CorosyncCollector::newMetrics() const {
  return corosyncMetrics{
      .quorateDesc = NewDesc("quorate", "Whether or not the cluster is quorate", {}),
      .ringsDesc =
          NewDesc("rings", "The status of each Corosync ring; 1 means healthy, 0 means faulty.",
                  {"ring_id", "node_id", "number", "address"}),
      .ringErrorsDesc = NewDesc("ring_errors", "The total number of faulty corosync rings", {}),
      .memberVotesDesc =
          NewDesc("member_votes",
                  "How many votes each member node has contributed with to the current quorum",
                  {"node_id", "node", "local"}),
      .quorumVotesDesc =
          NewDesc("quorum_votes", "Cluster quorum votes; one line per type", {"type"}),
      .linkConnectedDesc = NewDesc("link_connected",
                                   "Whether this node reaches a peer node over a Corosync link; 1 "
                                   "means connected, 0 means not connected.",
                                   {"link_id", "address", "peer_node_id"}),
      .linkDownDesc =
          NewDesc("link_down_total", "How many times the knet link to a peer node went down",
                  {"link_id", "peer_node_id"}),
      .linkLatencyDesc =
          NewDesc("link_latency_seconds", "The average latency of the knet link to a peer node",
                  {"link_id", "peer_node_id"}),
  };
}

void CorosyncCollector::Describe(prom::DescSink& sink) const {
  for (const prom::Desc* desc :
       {&metrics_.quorateDesc, &metrics_.ringsDesc, &metrics_.ringErrorsDesc,
        &metrics_.memberVotesDesc, &metrics_.quorumVotesDesc, &metrics_.linkConnectedDesc,
        &metrics_.linkDownDesc, &metrics_.linkLatencyDesc}) {
    sink.Send(*desc);
  }
}

void CorosyncCollector::Collect(prom::Sink& sink) const {
  if (auto result = CollectWithError(sink); !result) {
    logger::Warn("collector scrape failed",
                 {{"subsystem", GetSubsystem()}, {"error", std::move(result).error()}});
  }
}

errors::Result<void> CorosyncCollector::CollectWithError(prom::Sink& sink) const {
  logger::Debug("Collecting corosync metrics...");

  auto cfgtool = Output(cfgToolPath_, "-s");
  if (!cfgtool) return std::move(cfgtool).error();
  auto quorumtool = Output(quorumToolPath_, "-p");
  if (!quorumtool) return std::move(quorumtool).error();

  auto status = parser_->Parse(cfgtool->output, quorumtool->output);
  if (!status) {
    auto error = errors::Wrap("corosync parser error", std::move(status).error());
    // Only the quorum tool's output can fail the parse. When the tool failed (Corosync down
    // says "Cannot initialize CMAP service"), its own words are the reason to log.
    if (quorumtool->failure) return errors::Wrap(*quorumtool->failure, std::move(error));
    return error;
  }

  collectRings(*status, sink);
  collectRingErrors(*status, sink);
  collectQuorate(*status, sink);
  collectQuorumVotes(*status, sink);
  collectMemberVotes(*status, sink);
  collectLinks(*status, sink);
  // Only Corosync 3 prints link blocks, and only its knet transport keeps link statistics:
  // Corosync 2 knows no `-m stats` and would fail the component for nothing.
  if (status->Links.empty()) return {};
  return collectKnetStats(*status, sink);
}

void CorosyncCollector::collectRings(const Status& status, prom::Sink& sink) const {
  for (const auto& ring : status.Rings) {
    core::SendGauge(sink, metrics_.ringsDesc, ring.Faulty ? 0 : 1,
                    {status.RingId, status.NodeId, ring.Number, ring.Address});
  }
}

void CorosyncCollector::collectRingErrors(const Status& status, prom::Sink& sink) const {
  const auto faulty = std::count_if(status.Rings.begin(), status.Rings.end(),
                                    [](const Ring& ring) { return ring.Faulty; });
  core::SendGauge(sink, metrics_.ringErrorsDesc, static_cast<double>(faulty));
}

void CorosyncCollector::collectQuorate(const Status& status, prom::Sink& sink) const {
  core::SendGauge(sink, metrics_.quorateDesc, status.Quorate ? 1 : 0);
}

void CorosyncCollector::collectQuorumVotes(const Status& status, prom::Sink& sink) const {
  const auto& votes = status.QuorumVotes;
  const std::pair<const char*, uint64_t> byType[] = {
      {"expected_votes", votes.ExpectedVotes},
      {"highest_expected", votes.HighestExpected},
      {"total_votes", votes.TotalVotes},
      {"quorum", votes.Quorum},
  };
  for (const auto& [type, count] : byType) {
    core::SendGauge(sink, metrics_.quorumVotesDesc, static_cast<double>(count), {type});
  }
}

void CorosyncCollector::collectMemberVotes(const Status& status, prom::Sink& sink) const {
  for (const auto& member : status.Members) {
    core::SendGauge(sink, metrics_.memberVotesDesc, static_cast<double>(member.Votes),
                    {member.Id, member.Name, member.Local ? "true" : "false"});
  }
}

void CorosyncCollector::collectLinks(const Status& status, prom::Sink& sink) const {
  for (const auto& peer : status.Links) {
    core::SendGauge(sink, metrics_.linkConnectedDesc, peer.Connected ? 1 : 0,
                    {peer.LinkId, peer.Address, peer.PeerNodeId});
  }
}

errors::Result<void> CorosyncCollector::collectKnetStats(const Status& status,
                                                         prom::Sink& sink) const {
  static const std::array<std::string, 2> kArgs{"-m", "stats"};
  exec::Completion run = exec::Run(cmapToolPath_, kArgs);
  if (!run.status) {
    return errors::Wrap("corosync-cmapctl -m stats failed", std::move(run.status).error());
  }
  auto links = ParseKnetStats(run.output);
  if (!links) return errors::Wrap("knet statistics parser error", std::move(links).error());
  constexpr double kMicrosecondsPerSecond = 1e6;
  for (const KnetLink& link : *links) {
    if (link.NodeId == status.NodeId) continue;
    if (link.DownCount) {
      core::SendCounter(sink, metrics_.linkDownDesc, static_cast<double>(*link.DownCount),
                        {link.LinkId, link.NodeId});
    }
    if (link.LatencyAve) {
      core::SendGauge(sink, metrics_.linkLatencyDesc,
                      static_cast<double>(*link.LatencyAve) / kMicrosecondsPerSecond,
                      {link.LinkId, link.NodeId});
    }
  }
  return {};
}

}  // namespace morvane::corosync
