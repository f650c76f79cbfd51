// collectors/corosync/: the Corosync collector and the parser of its two tools' text.
#pragma once

#include <memory>
#include <string>

#include "internal/metrics/collectors/core/default_collector.h"
#include "internal/metrics/collectors/core/new_collector.h"
#include "internal/metrics/collectors/corosync/parser.h"
#include "platform/errors/result.h"
#include "platform/prom/metric.h"

namespace morvane::corosync {

// Reports quorum, rings, vote counts, membership and the Corosync 3 links to each peer as the
// local node sees them, from the output of `corosync-cfgtool -s` and `corosync-quorumtool -p`, and
// the knet links' down counts and latencies from `corosync-cmapctl -m stats`, all run on every
// scrape. Immutable once built: overlapping scrapes share it without a lock.
class CorosyncCollector final : public core::DefaultCollector {
 public:
  // Checks the three paths (the configuration tool's first, the map tool's last) and builds the
  // parser and descriptors.
  [[nodiscard]] static errors::Result<std::unique_ptr<CorosyncCollector>> NewCollector(
      std::string cfgToolPath, std::string quorumToolPath, std::string cmapToolPath,
      bool timestamps);

  CorosyncCollector(core::Checked checked, std::string cfgToolPath, std::string quorumToolPath,
                    std::string cmapToolPath, bool timestamps);

  void Collect(prom::Sink& sink) const override;
  errors::Result<void> CollectWithError(prom::Sink& sink) const override;
  void Describe(prom::DescSink& sink) const override;

 private:
  // The descriptors, in the order Describe sends them.
  struct corosyncMetrics {
    prom::Desc quorateDesc;
    prom::Desc ringsDesc;
    prom::Desc ringErrorsDesc;
    prom::Desc memberVotesDesc;
    prom::Desc quorumVotesDesc;
    prom::Desc linkConnectedDesc;
    prom::Desc linkDownDesc;
    prom::Desc linkLatencyDesc;
  };

  [[nodiscard]] corosyncMetrics newMetrics() const;

  void collectRings(const Status& status, prom::Sink& sink) const;
  void collectRingErrors(const Status& status, prom::Sink& sink) const;
  void collectQuorate(const Status& status, prom::Sink& sink) const;
  void collectQuorumVotes(const Status& status, prom::Sink& sink) const;
  void collectMemberVotes(const Status& status, prom::Sink& sink) const;
  void collectLinks(const Status& status, prom::Sink& sink) const;
  // Runs `corosync-cmapctl -m stats` and sends the knet links to other nodes than this one; run
  // only when the configuration tool printed Corosync 3 link blocks.
  [[nodiscard]] errors::Result<void> collectKnetStats(const Status& status, prom::Sink& sink) const;

  const std::string cfgToolPath_;
  const std::string quorumToolPath_;
  const std::string cmapToolPath_;
  const std::unique_ptr<const Parser> parser_;
  const corosyncMetrics metrics_;
};

}  // namespace morvane::corosync
