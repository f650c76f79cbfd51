/*
 * Turns the text of `corosync-cmapctl -m stats` into one KnetLink per node and link pair. It walks
 * the text line by line, takes the node and link numbers off the key, and merges the down count
 * and latency lines of a pair into one element, so those lines need not be adjacent. The map keys
 * are views into the caller's text, while the returned elements own copies.
 */
#include "internal/metrics/collectors/corosync/knet_stats.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/text/ascii.h"
#include "platform/text/number.h"
#include "platform/text/quote.h"
#include "platform/text/trim.h"

namespace morvane::corosync {
namespace {

// Takes `prefix` and the decimal after it from the front of `text`; the decimal, or empty.
std::string_view TakeNumbered(std::string_view& text, std::string_view prefix) {
  // A missing prefix leaves `text` as it was; a prefix without digits is still consumed. Both
  // return empty, on which the caller drops the line.
  if (!text.starts_with(prefix)) return {};
  size_t end = prefix.size();
  while (end < text.size() && text::IsAsciiDigit(text[end])) ++end;
  const std::string_view number = text.substr(prefix.size(), end - prefix.size());
  text.remove_prefix(end);
  return number;
}

}  // namespace

errors::Result<std::vector<KnetLink>> ParseKnetStats(std::string_view stats) {
  constexpr std::string_view kPrefix = "stats.knet.";
  std::vector<KnetLink> links;
  // Holds positions in `links` rather than pointers, because push_back may move the elements.
  std::map<std::pair<std::string_view, std::string_view>, size_t> index;
  while (!stats.empty()) {
    const size_t newline = std::min(stats.find('\n'), stats.size());
    const std::string_view line = stats.substr(0, newline);
    stats.remove_prefix(std::min(newline + 1, stats.size()));
    if (!line.starts_with(kPrefix)) continue;

    std::string_view rest = line.substr(kPrefix.size());
    const std::string_view node = TakeNumbered(rest, "node");
    if (node.empty() || !rest.starts_with('.')) continue;
    rest.remove_prefix(1);
    const std::string_view link = TakeNumbered(rest, "link");
    if (link.empty() || !rest.starts_with('.')) continue;
    rest.remove_prefix(1);
    const size_t blank = rest.find(' ');
    const std::string_view key = rest.substr(0, blank);
    if (blank == std::string_view::npos || (key != "down_count" && key != "latency_ave")) continue;
    // "(u32) = 3": the value follows the equals sign.
    const size_t equals = rest.find(" = ", blank);
    if (equals == std::string_view::npos) continue;
    const std::string_view value = text::Trim(rest.substr(equals + 3));
    const auto number = text::ParseUnsigned<uint64_t>(value);
    if (!number) {
      return errors::Error(std::string(line.substr(0, line.find(' '))) +
                           ": want an unsigned integer, got " + text::Quote(value));
    }

    // A new pair gets the index that the push_back below fills; a repeated key overwrites the
    // earlier value.
    const auto [at, added] = index.try_emplace({node, link}, links.size());
    if (added) {
      links.push_back({.NodeId = std::string(node),
                       .LinkId = std::string(link),
                       .DownCount = std::nullopt,
                       .LatencyAve = std::nullopt});
    }
    KnetLink& entry = links[at->second];
    (key == "down_count" ? entry.DownCount : entry.LatencyAve) = *number;
  }
  return links;
}

}  // namespace morvane::corosync
