// collectors/pacemaker/: the Pacemaker collector over crm_mon and cibadmin.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "internal/metrics/collectors/core/default_collector.h"
#include "internal/metrics/collectors/core/new_collector.h"
#include "internal/metrics/collectors/pacemaker/cib/parser.h"
#include "internal/metrics/collectors/pacemaker/crmmon/parser.h"
#include "platform/errors/result.h"
#include "platform/prom/metric.h"

// Reports the cluster resource manager: node and resource states, fencing and maintenance mode,
// fail counts, migration thresholds, node attributes, location constraints and the time of the
// last configuration change, the fencing history and the failed operations, from the XML of
// crm_mon and cibadmin.
namespace morvane::pacemaker {

class PacemakerCollector final : public core::DefaultCollector {
 public:
  // Checks both tools, then builds the collector; errors come under
  // "could not initialize 'pacemaker' collector".
  [[nodiscard]] static errors::Result<std::unique_ptr<PacemakerCollector>> NewCollector(
      std::string crmMonPath, std::string cibAdminPath, bool timestamps);

  PacemakerCollector(core::Checked checked, std::string crmMonPath, std::string cibAdminPath,
                     bool timestamps);

  // Runs crm_mon, then cibadmin, and sends the samples of both documents. Nothing is sent when
  // a tool or its document fails; an unreadable last-change time fails after everything else
  // has been sent.
  errors::Result<void> CollectWithError(prom::Sink& sink) const override;
  // CollectWithError without its result.
  void Collect(prom::Sink& sink) const override;
  void Describe(prom::DescSink& sink) const override;

  // Sends the samples of documents already decoded: what CollectWithError does once both tools
  // have run.
  errors::Result<void> CollectFrom(prom::Sink& sink, const crmmon::Root& status,
                                   const cib::Root& configuration) const;

 private:
  // The descriptors, in the order Describe sends them.
  struct pacemakerMetrics {  // NOLINT(readability-identifier-naming)
    prom::Desc nodesDesc;
    prom::Desc nodeAttributesDesc;
    prom::Desc resourcesDesc;
    prom::Desc stonithEnabledDesc;
    prom::Desc maintenanceModeEnabledDesc;
    prom::Desc failCountDesc;
    prom::Desc migrationThresholdDesc;
    prom::Desc configLastChangeDesc;
    prom::Desc locationConstraintsDesc;
    prom::Desc fenceLastSuccessDesc;
    prom::Desc fenceLastFailureDesc;
    prom::Desc fenceFailedEventsDesc;
    prom::Desc fencePendingDesc;
    prom::Desc failedOperationDesc;
  };

  [[nodiscard]] pacemakerMetrics NewMetrics() const;

  void recordStonithStatus(prom::Sink& sink, const crmmon::Root& status) const;
  void recordMaintenanceModeStatus(prom::Sink& sink, const crmmon::Root& status) const;
  void recordNodes(prom::Sink& sink, const crmmon::Root& status) const;
  void recordNodeAttributes(prom::Sink& sink, const crmmon::Root& status) const;
  void recordResources(prom::Sink& sink, const crmmon::Root& status) const;
  // The label values of the resource series sent so far in one collection.
  using SentSeries = std::unordered_set<std::string>;
  void recordResource(prom::Sink& sink, const crmmon::Resource& resource, const std::string& group,
                      const std::string& clone, SentSeries& sent) const;
  void recordFailCounts(prom::Sink& sink, const crmmon::Root& status) const;
  void recordMigrationThresholds(prom::Sink& sink, const crmmon::Root& status) const;
  void recordConstraints(prom::Sink& sink, const cib::Root& configuration) const;
  void recordFencing(prom::Sink& sink, const crmmon::Root& status) const;
  // Failures whose time does not read are left out.
  void recordFailedOperations(prom::Sink& sink, const crmmon::Root& status) const;
  [[nodiscard]] errors::Result<void> recordCibLastChange(prom::Sink& sink,
                                                         const crmmon::Root& status) const;

  std::unique_ptr<crmmon::Parser> crmMonParser_;
  std::unique_ptr<cib::Parser> cibParser_;
  pacemakerMetrics metrics_;
};

}  // namespace morvane::pacemaker
