#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/metrics/collectors/pacemaker/crmmon/parser.h"

// What the fencing history and the failed operations of crm_mon say about trouble in the cluster.
namespace morvane::pacemaker {

// The fencing history of one node, summed up.
struct FencingOfTarget {
  std::optional<double> lastSuccess;  // Unix time of the latest successful fencing
  std::optional<double> lastFailure;  // Unix time of the latest failed one
  int64_t failedEvents = 0;           // failed fencing actions still in the history
  bool pending = false;               // a fencing action has not ended yet
};

// The fencing history by target name. A completion time that does not read gives no time, but
// the action still counts.
[[nodiscard]] std::map<std::string, FencingOfTarget> SummarizeFencing(
    const std::vector<crmmon::FenceEvent>& history);

// The resource of a failed operation: its op_key without the "_<task>_<interval>" suffix
// ("grp1-b_asyncmon_0" gives "grp1-b"); the whole key when it does not end that way.
[[nodiscard]] std::string_view FailedResource(const crmmon::Failure& failure);

}  // namespace morvane::pacemaker
