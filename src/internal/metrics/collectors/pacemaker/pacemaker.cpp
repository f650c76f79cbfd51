/*
 * Turns one run of crm_mon and one of cibadmin into Prometheus samples. Both tools are run and
 * decoded first, and only when both documents are good does CollectFrom walk them, one record
 * method per metric family. The descriptors are built once in the constructor and merely read
 * afterwards; each scrape keeps its working state, such as the sets of series already sent, in
 * local variables. The label values at each send must follow the label order given in NewMetrics.
 */
#include "internal/metrics/collectors/pacemaker/pacemaker.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "internal/metrics/collectors/pacemaker/incidents.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"
#include "platform/text/text.h"
#include "platform/threads/side_by_side.h"

namespace morvane::pacemaker {
namespace {

constexpr std::string_view kSubsystem = "pacemaker";

// Fail counts from this value up mean the resource may not run on the node again.
constexpr int64_t kInfiniteFailCount = 1000000;

// Status metrics carry their state in the sample value, so a false flag is sent as 0 rather than
// left out.
double Flag(bool value) {
  return value ? 1 : 0;
}

// A location score: "INFINITY" and "-INFINITY" are infinite; other text is a decimal integer
// with an optional sign. Unlike the decoder's integers, a score never fails: one beyond the
// 64-bit limits is held at them, and anything else counts 0.
double ScoreValue(std::string_view score) {
  // The two infinite forms are matched whole before the integer reader sees the text, as they are
  // not decimal numbers. Prometheus can carry them as real infinities.
  if (score == "INFINITY") return std::numeric_limits<double>::infinity();
  if (score == "-INFINITY") return -std::numeric_limits<double>::infinity();
  const text::Integer read = text::ParseInteger(score);
  // Through int64 so that "-0" gives 0, not -0.
  return read.status == text::Integer::Status::kInvalid ? 0 : static_cast<double>(read.value);
}

}  // namespace

// The base class is initialised before the members, which matters here: NewMetrics calls NewDesc
// on the object while it is still being built. NewMetrics must therefore not read members of this
// class.
PacemakerCollector::PacemakerCollector(core::Checked /*checked*/, std::string crmMonPath,
                                       std::string cibAdminPath, bool timestamps)
    : core::DefaultCollector(std::string(kSubsystem), timestamps),
      crmMonParser_(std::make_unique<crmmon::crmMonParser>(std::move(crmMonPath))),
      cibParser_(std::make_unique<cib::cibAdminParser>(std::move(cibAdminPath))),
      metrics_(NewMetrics()) {}

// The way to get a collector whose tools have been checked: the outcome of CheckExecutables goes
// to BuildChecked along with the constructor's arguments, so a failed check comes back as an error
// result.
errors::Result<std::unique_ptr<PacemakerCollector>> PacemakerCollector::NewCollector(
    std::string crmMonPath, std::string cibAdminPath, bool timestamps) {
  // Holds copies, because the two path strings themselves are moved on into the constructor's
  // arguments below.
  const std::array<std::string, 2> paths = {crmMonPath, cibAdminPath};
  return core::BuildChecked<PacemakerCollector>(kSubsystem, core::CheckExecutables(paths),
                                                std::move(crmMonPath), std::move(cibAdminPath),
                                                timestamps);
}

// The initialisers are matched to the fields of pacemakerMetrics by position. All fields have the
// same type, so two swapped entries would still compile and put samples under the wrong metric
// name. A new metric needs its field, its entry here at the same place, and its line in Describe.
PacemakerCollector::pacemakerMetrics PacemakerCollector::NewMetrics() const {
  return {
      NewDesc("nodes",
              "The status of each node in the cluster; 1 means the node is in that status, 0 "
              "otherwise",
              {"node", "type", "status"}),
      NewDesc("node_attributes", "Metadata attributes of each node; value is always 1",
              {"node", "name", "value"}),
      NewDesc("resources",
              "The status of each resource in the cluster; 1 means the resource is in that "
              "status, 0 otherwise",
              {"node", "resource", "role", "managed", "status", "agent", "group", "clone"}),
      NewDesc("stonith_enabled", "Whether or not stonith is enabled", {}),
      NewDesc("maintenance_mode_enabled", "Whether or not cluster wide maintenance-mode is enabled",
              {}),
      NewDesc("fail_count", "The Fail count number per node and resource id", {"node", "resource"}),
      NewDesc("migration_threshold", "The migration_threshold number per node and resource id",
              {"node", "resource"}),
      NewDesc("config_last_change", "The timestamp of the last change of the cluster configuration",
              {}),
      NewDesc("location_constraints",
              "Resource location constraints. The value indicates the score.",
              {"constraint", "node", "resource", "role"}),
      NewDesc("fence_last_success_timestamp_seconds",
              "Unix time of the latest successful fencing of the node in the fencing history",
              {"target"}),
      NewDesc("fence_last_failure_timestamp_seconds",
              "Unix time of the latest failed fencing of the node in the fencing history",
              {"target"}),
      NewDesc("fence_failed_events", "Failed fencing actions of the node in the fencing history",
              {"target"}),
      NewDesc("fence_pending", "Whether a fencing of the node is pending; 1 means pending",
              {"target"}),
      NewDesc("failed_operation_timestamp_seconds",
              "Unix time of the last failure of a resource operation on a node",
              {"node", "resource", "operation", "interval", "exit_code", "exit_reason"}),
  };
}

// The list is written out by hand and has to name every field of pacemakerMetrics.
void PacemakerCollector::Describe(prom::DescSink& sink) const {
  for (const prom::Desc* desc :
       {&metrics_.nodesDesc, &metrics_.nodeAttributesDesc, &metrics_.resourcesDesc,
        &metrics_.stonithEnabledDesc, &metrics_.maintenanceModeEnabledDesc, &metrics_.failCountDesc,
        &metrics_.migrationThresholdDesc, &metrics_.configLastChangeDesc,
        &metrics_.locationConstraintsDesc, &metrics_.fenceLastSuccessDesc,
        &metrics_.fenceLastFailureDesc, &metrics_.fenceFailedEventsDesc, &metrics_.fencePendingDesc,
        &metrics_.failedOperationDesc}) {
    sink.Send(*desc);
  }
}

// This signature has no way to report a failure, so the result is dropped on purpose; callers that
// need the error use CollectWithError.
void PacemakerCollector::Collect(prom::Sink& sink) const {
  (void)CollectWithError(sink);
}

errors::Result<void> PacemakerCollector::CollectWithError(prom::Sink& sink) const {
  // The two tools run and are decoded side by side: on a large cluster each prints megabytes of
  // XML whose decoding takes as long as the tool's run, and the scrape waits for the slower one
  // instead of both in turn. Without a thread to spare they run one after the other.
  std::optional<errors::Result<cib::Root>> configuration;
  // The results start out empty and each task fills only its own, so the two share no data that
  // would need a lock. Both must have been assigned by the time RunSideBySide returns, since they
  // are dereferenced right after it.
  std::optional<errors::Result<crmmon::Root>> status;
  threads::RunSideBySide([&] { configuration = cibParser_->Parse(); },
                         [&] { status = crmMonParser_->Parse(); });
  // Both checks come before the first sample, so a failure of either tool sends nothing. When both
  // fail, the crm_mon error is the one reported.
  if (!*status) return errors::Wrap("crm_mon parser error", status->error());
  if (!*configuration) return errors::Wrap("cibadmin parser error", configuration->error());
  return CollectFrom(sink, **status, **configuration);
}

// The order matters at the end: the last-change time is the one step that can fail, so it comes
// last and an unreadable date costs only its own sample. Samples already sent are not taken back
// when the error is returned.
errors::Result<void> PacemakerCollector::CollectFrom(prom::Sink& sink, const crmmon::Root& status,
                                                     const cib::Root& configuration) const {
  recordStonithStatus(sink, status);
  recordMaintenanceModeStatus(sink, status);
  recordNodes(sink, status);
  recordNodeAttributes(sink, status);
  recordResources(sink, status);
  recordFailCounts(sink, status);
  recordMigrationThresholds(sink, status);
  recordConstraints(sink, configuration);
  recordFencing(sink, status);
  recordFailedOperations(sink, status);
  if (auto recorded = recordCibLastChange(sink, status); !recorded) {
    return errors::Wrap("could not record CIB last change", recorded.error());
  }
  return {};
}

void PacemakerCollector::recordStonithStatus(prom::Sink& sink, const crmmon::Root& status) const {
  core::SendGauge(sink, metrics_.stonithEnabledDesc,
                  Flag(status.Summary.ClusterOptions.StonithEnabled));
}

void PacemakerCollector::recordMaintenanceModeStatus(prom::Sink& sink,
                                                     const crmmon::Root& status) const {
  core::SendGauge(sink, metrics_.maintenanceModeEnabledDesc,
                  Flag(status.Summary.ClusterOptions.MaintenanceMode));
}

void PacemakerCollector::recordNodes(prom::Sink& sink, const crmmon::Root& status) const {
  for (const crmmon::Node& node : status.Nodes) {
    // The flags are independent, not alternatives, and each node yields one series per flag. An
    // online node that is expected up and is the DC gives 1 for "online", "expected_up" and "dc",
    // and 0 for the other six.
    const std::pair<const char*, bool> flags[] = {
        {"online", node.Online},
        {"standby", node.Standby},
        {"standby_onfail", node.StandbyOnFail},
        {"maintenance", node.Maintenance},
        {"pending", node.Pending},
        {"unclean", node.Unclean},
        {"shutdown", node.Shutdown},
        {"expected_up", node.ExpectedUp},
        {"dc", node.DC},
    };
    for (const auto& [name, value] : flags) {
      core::SendGauge(sink, metrics_.nodesDesc, Flag(value), {node.Name, node.Type, name});
    }
  }
}

void PacemakerCollector::recordNodeAttributes(prom::Sink& sink, const crmmon::Root& status) const {
  for (const auto& node : status.NodeAttributes.Nodes) {
    for (const auto& attribute : node.Attributes) {
      // The information is in the labels, so a changed attribute value starts a new series instead
      // of changing the sample of the old one.
      core::SendGauge(sink, metrics_.nodeAttributesDesc, 1,
                      {node.Name, attribute.Name, attribute.Value});
    }
  }
}

void PacemakerCollector::recordResources(prom::Sink& sink, const crmmon::Root& status) const {
  // The empty string stands for "no group" or "no clone" in the labels.
  const std::string none;
  // One set serves all three loops, so a repeated series is caught wherever in the document it
  // turns up. It lives for a single collection; kept longer, it would suppress the samples of the
  // next scrape.
  SentSeries sent;
  for (const crmmon::Resource& resource : status.Resources) {
    recordResource(sink, resource, none, none, sent);
  }
  for (const crmmon::Clone& clone : status.Clones) {
    for (const crmmon::Resource& resource : clone.Resources) {
      recordResource(sink, resource, none, clone.Id, sent);
    }
  }
  for (const crmmon::Group& group : status.Groups) {
    for (const crmmon::Resource& resource : group.Resources) {
      recordResource(sink, resource, group.Id, none, sent);
    }
  }
}

void PacemakerCollector::recordResource(prom::Sink& sink, const crmmon::Resource& resource,
                                        const std::string& group, const std::string& clone,
                                        SentSeries& sent) const {
  // A resource that runs nowhere has no node entry; it is still reported, with an empty node
  // label.
  const std::string node = resource.Node ? resource.Node->Name : std::string();
  const std::string role = text::AsciiLower(resource.Role);
  const std::string managed = resource.Managed ? "true" : "false";
  // crm_mon lists every instance of an anonymous clone under the clone's one id: the stopped
  // ones all alike, and several on one node when a node may run more than one. Their samples
  // would repeat a series already sent, which fails the whole scrape: the first entry of each
  // series is reported, the others are skipped. (Attribute values hold no NUL.)
  std::string series = node;
  for (const std::string* label :
       {&resource.Id, &role, &managed, &resource.Agent, &group, &clone}) {
    // The separator keeps the fields apart: without it, node "n1" with resource "0a" and node
    // "n10" with resource "a" would both start with "n10a" and could pass for the same series.
    series += '\0';
    series += *label;
  }
  // The status label is not part of the key because one entry sends all its statuses together.
  // Entries that differ only in their flags therefore count as the same, and the flags of the
  // first one stand.
  if (!sent.insert(std::move(series)).second) return;
  const std::pair<const char*, bool> flags[] = {
      {"active", resource.Active},
      {"orphaned", resource.Orphaned},
      {"blocked", resource.Blocked},
      {"failed", resource.Failed},
      {"failure_ignored", resource.FailureIgnored},
  };
  for (const auto& [name, value] : flags) {
    core::SendGauge(sink, metrics_.resourcesDesc, Flag(value),
                    {node, resource.Id, role, managed, name, resource.Agent, group, clone});
  }
}

void PacemakerCollector::recordFailCounts(prom::Sink& sink, const crmmon::Root& status) const {
  for (const auto& node : status.NodeHistory.Nodes) {
    for (const auto& history : node.ResourceHistory) {
      // A count of 999999 is sent as it is, while 1000000 and above become +Inf, so a ban from the
      // node cannot be mistaken for a very long run of failures.
      const double value = history.FailCount >= kInfiniteFailCount
                               ? std::numeric_limits<double>::infinity()
                               : static_cast<double>(history.FailCount);
      core::SendGauge(sink, metrics_.failCountDesc, value, {node.Name, history.Name});
    }
  }
}

void PacemakerCollector::recordMigrationThresholds(prom::Sink& sink,
                                                   const crmmon::Root& status) const {
  for (const auto& node : status.NodeHistory.Nodes) {
    for (const auto& history : node.ResourceHistory) {
      // Unlike the fail count, the threshold is sent as the plain number, however large.
      core::SendGauge(sink, metrics_.migrationThresholdDesc,
                      static_cast<double>(history.MigrationThreshold), {node.Name, history.Name});
    }
  }
}

void PacemakerCollector::recordConstraints(prom::Sink& sink, const cib::Root& configuration) const {
  for (const cib::RscLocation& location : configuration.Configuration.Constraints.RscLocations) {
    // One series per constraint in the configuration, whether or not its resource is running now.
    // ScoreValue gives a number for any text, so no constraint is dropped for its score.
    core::SendGauge(sink, metrics_.locationConstraintsDesc, ScoreValue(location.Score),
                    {location.Id, location.Node, location.Resource, location.Role});
  }
}

void PacemakerCollector::recordFencing(prom::Sink& sink, const crmmon::Root& status) const {
  // Only targets that occur in the history get series. The timestamps are sent only when known, as
  // a 0 would read as a fencing in 1970; the count and the pending flag are sent for every target.
  // A target with a single pending action gives 0 failed events, pending 1 and no timestamps.
  for (const auto& [target, fencing] : SummarizeFencing(status.FenceHistory)) {
    if (fencing.lastSuccess) {
      core::SendGauge(sink, metrics_.fenceLastSuccessDesc, *fencing.lastSuccess, {target});
    }
    if (fencing.lastFailure) {
      core::SendGauge(sink, metrics_.fenceLastFailureDesc, *fencing.lastFailure, {target});
    }
    core::SendGauge(sink, metrics_.fenceFailedEventsDesc, static_cast<double>(fencing.failedEvents),
                    {target});
    core::SendGauge(sink, metrics_.fencePendingDesc, Flag(fencing.pending), {target});
  }
}

void PacemakerCollector::recordFailedOperations(prom::Sink& sink,
                                                const crmmon::Root& status) const {
  // Two entries with equal labels would fail the whole scrape: the first one counts.
  std::unordered_set<std::string> sent;
  for (const crmmon::Failure& failure : status.Failures) {
    auto time = text::ParseUtcTime(failure.LastRcChange);
    // This comes before the duplicate check, so an entry without a readable time does not claim
    // its labels and a later one with the same labels can still be sent.
    if (!time) continue;
    // The labels are views into the failure entry, the resource name included, so nothing is
    // copied until the key is built. Their order is that of the descriptor.
    const std::array<std::string_view, 6> labels = {failure.Node,     FailedResource(failure),
                                                    failure.Task,     failure.Interval,
                                                    failure.ExitCode, failure.ExitReason};
    std::string series;
    // Ending each label with a NUL keeps neighbouring labels from running together in the key,
    // empty ones included.
    for (const std::string_view label : labels) (series += label) += '\0';
    if (!sent.insert(std::move(series)).second) continue;
    core::SendGauge(sink, metrics_.failedOperationDesc, *time, labels);
  }
}

errors::Result<void> PacemakerCollector::recordCibLastChange(prom::Sink& sink,
                                                             const crmmon::Root& status) const {
  // The time is read in asctime form, not the UTC form of the fencing and failure times. If it
  // does not read, no sample is sent and the caller gets the error.
  auto seconds = text::ParseAsctime(status.Summary.LastChange.Time);
  if (!seconds) return errors::Wrap("could not parse date", seconds.error());
  // The one sample sent as a counter; all others here are gauges.
  core::SendCounter(sink, metrics_.configLastChangeDesc, static_cast<double>(*seconds));
  return {};
}

}  // namespace morvane::pacemaker
