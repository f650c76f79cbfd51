// collectors/drbd/: the DRBD collector, the drbdsetup JSON decoder and the split-brain files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <re2/re2.h>

#include "internal/metrics/collectors/core/default_collector.h"
#include "internal/metrics/collectors/core/new_collector.h"
#include "internal/metrics/collectors/drbd/status.h"
#include "platform/errors/result.h"
#include "platform/prom/metric.h"

namespace morvane::drbd {

// Reports the replicated block devices of the node: the split-brain marker files of a directory,
// then the volumes and peer devices that `drbdsetup status --json` prints.
class DrbdCollector final : public core::DefaultCollector {
 public:
  // Checks only the drbdsetup path; the split-brain directory may come and go.
  [[nodiscard]] static errors::Result<std::unique_ptr<DrbdCollector>> NewCollector(
      std::string drbdsetupPath, std::string drbdSplitBrainPath, bool timestamps);

  DrbdCollector(core::Checked checked, std::string drbdsetupPath, std::string drbdSplitBrainPath,
                bool timestamps);

  void Collect(prom::Sink& sink) const override;
  errors::Result<void> CollectWithError(prom::Sink& sink) const override;
  void Describe(prom::DescSink& sink) const override;

 private:
  // The descriptors, in the order Describe sends them.
  struct drbdMetrics {
    prom::Desc resourcesDesc;
    prom::Desc writtenDesc;
    prom::Desc readDesc;
    prom::Desc alWritesDesc;
    prom::Desc bmWritesDesc;
    prom::Desc upperPendingDesc;
    prom::Desc lowerPendingDesc;
    prom::Desc quorumDesc;
    prom::Desc connectionsDesc;
    prom::Desc connectionsSyncDesc;
    prom::Desc connectionsRecvDesc;
    prom::Desc connectionsSentDesc;
    prom::Desc connectionsPendingDesc;
    prom::Desc connectionsUnackedDesc;
    prom::Desc splitBrainDesc;
    prom::Desc suspendedDesc;
    prom::Desc connectionStateDesc;
    prom::Desc replicationStateDesc;
    prom::Desc outOfSyncDesc;
  };

  // One sample per resource named by a marker file; never fails.
  void collectSplitBrain(prom::Sink& sink) const;
  void collectResources(const std::vector<DrbdStatus>& resources, prom::Sink& sink) const;
  void collectConnections(const std::vector<DrbdStatus>& resources, prom::Sink& sink) const;

  std::string drbdsetupPath_;
  std::string drbdSplitBrainPath_;
  drbdMetrics metrics_;
  RE2 splitBrainPattern_;
};

}  // namespace morvane::drbd
