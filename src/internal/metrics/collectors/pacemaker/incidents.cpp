/*
 * Condenses two parts of a decoded crm_mon document: it folds the fencing history into one record
 * per target, and cuts the resource name out of a failed operation's key. Both functions work only
 * on their arguments and keep no state.
 */
#include "internal/metrics/collectors/pacemaker/incidents.h"

#include <algorithm>
#include <cstddef>

#include "platform/text/ascii.h"
#include "platform/text/text.h"

namespace morvane::pacemaker {
namespace {

// A time that does not read leaves the stored one untouched, so the history may come in any order.
void KeepLatest(std::optional<double>& latest, std::string_view completed) {
  auto time = text::ParseUtcTime(completed);
  if (!time) return;
  latest = latest ? std::max(*latest, *time) : *time;
}

}  // namespace

std::map<std::string, FencingOfTarget> SummarizeFencing(
    const std::vector<crmmon::FenceEvent>& history) {
  std::map<std::string, FencingOfTarget> byTarget;
  for (const crmmon::FenceEvent& event : history) {
    FencingOfTarget& target = byTarget[event.Target];
    if (event.Status == "success") {
      KeepLatest(target.lastSuccess, event.Completed);
    } else if (event.Status == "failed") {
      ++target.failedEvents;
      KeepLatest(target.lastFailure, event.Completed);
    } else if (event.Status == "pending") {
      target.pending = true;
    }
  }
  return byTarget;
}

std::string_view FailedResource(const crmmon::Failure& failure) {
  const std::string_view key = failure.OpKey;
  // The key carries the interval in milliseconds, whatever form the interval attribute has.
  const size_t last = key.rfind('_');
  // The suffix is cut from the right because resource and task names may contain underscores
  // themselves. The returned view points into failure.OpKey and must not outlive it.
  if (last == std::string_view::npos || last + 1 == key.size() ||
      !std::all_of(key.begin() + static_cast<std::ptrdiff_t>(last) + 1, key.end(),
                   [](char c) { return text::IsAsciiDigit(c); })) {
    return key;
  }
  const std::string_view task = failure.Task;
  const std::string_view head = key.substr(0, last);
  if (task.empty() || head.size() <= task.size() + 1 || !head.ends_with(task) ||
      head[head.size() - task.size() - 1] != '_') {
    return key;
  }
  return head.substr(0, head.size() - task.size() - 1);
}

}  // namespace morvane::pacemaker
