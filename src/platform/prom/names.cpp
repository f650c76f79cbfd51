/*
 * Checks a descriptor rule by rule and returns at the first one broken: the metric name, then the
 * constant label values, then the label names, then duplicates among them. Constant and variable
 * labels go into one list, since their names must differ from each other as well.
 */
#include "platform/prom/names.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/text/utf8.h"

namespace prom {
namespace {

bool IsNameStart(char c, bool colonAllowed) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colonAllowed && c == ':');
}

bool IsNameChar(char c, bool colonAllowed) {
  return IsNameStart(c, colonAllowed) || (c >= '0' && c <= '9');
}

// Metric names may hold colons (recording rules use them); label names may not.
bool IsValidName(std::string_view name, bool colonAllowed) {
  // The empty test comes first because front() needs a character. A digit is refused only in
  // front: "x9" passes, "9x" does not.
  if (name.empty() || !IsNameStart(name.front(), colonAllowed)) return false;
  return std::ranges::all_of(name, [&](char c) { return IsNameChar(c, colonAllowed); });
}

}  // namespace

errors::Result<void> CheckDesc(const Desc& desc) {
  const std::string& metric = desc.FqName();
  if (!IsValidName(metric, true)) {
    return errors::Error(fmt::format("{:?} is not a valid metric name", metric));
  }
  // These views point into strings owned by desc, so collecting and sorting them copies no text.
  std::vector<std::string_view> labelNames;
  labelNames.reserve(desc.ConstLabels().size() + desc.VariableLabels().size());
  for (const auto& [name, value] : desc.ConstLabels()) {
    if (!text::IsValidUTF8(value)) {
      return errors::Error(
          fmt::format("label value for {} of metric {} is not valid UTF-8", name, metric));
    }
    labelNames.push_back(name);
  }
  labelNames.insert(labelNames.end(), desc.VariableLabels().begin(), desc.VariableLabels().end());
  for (const std::string_view name : labelNames) {
    if (!IsValidName(name, false) || name.starts_with("__")) {
      return errors::Error(
          fmt::format("{:?} is not a valid label name for metric {:?}", name, metric));
    }
  }
  // Equal names must be neighbours for adjacent_find: job, code, job sorts to code, job, job and
  // reports job.
  std::ranges::sort(labelNames);
  if (const auto dup = std::ranges::adjacent_find(labelNames); dup != labelNames.end()) {
    return errors::Error(fmt::format("duplicate label name {:?} in metric {:?}", *dup, metric));
  }
  return {};
}

}  // namespace prom
