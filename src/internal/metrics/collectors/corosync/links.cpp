#include "internal/metrics/collectors/corosync/links.h"

#include <set>
#include <string>
#include <utility>

#include "platform/text/trim.h"

namespace morvane::corosync {
namespace {

using text::Trim;

constexpr std::string_view kBlank = text::kAsciiSpace;
constexpr std::string_view kDigits = "0123456789";

// The run of digits that `text` starts with; empty when it starts with something else.
std::string_view LeadingDigits(std::string_view text) {
  return text.substr(0, std::min(text.find_first_not_of(kDigits), text.size()));
}

// The link number of a block's first line "LINK ID <n> <transport>", or nothing.
std::string_view LinkNumber(std::string_view line) {
  constexpr std::string_view kHeader = "LINK ID ";
  if (!line.starts_with(kHeader)) return {};
  line.remove_prefix(kHeader.size());
  const std::string_view number = LeadingDigits(line);
  const std::string_view after = line.substr(number.size());
  if (!after.empty() && kBlank.find(after.front()) == std::string_view::npos) return {};
  return number;
}

// The address of an "addr = <address>" line of a block, or nothing.
std::string_view Address(std::string_view line) {
  line = Trim(line);
  if (!line.starts_with("addr")) return {};
  line = Trim(line.substr(4));
  if (!line.starts_with('=')) return {};
  return Trim(line.substr(1));
}

// The node id and state word of a "nodeid: <id>: <state>" line of a block, or nothing.
std::pair<std::string_view, std::string_view> PeerState(std::string_view line) {
  line = Trim(line);
  constexpr std::string_view kNode = "nodeid:";
  if (!line.starts_with(kNode)) return {};
  line = Trim(line.substr(kNode.size()));
  const std::string_view id = LeadingDigits(line);
  line = line.substr(id.size());
  if (id.empty() || !line.starts_with(':')) return {};
  line = Trim(line.substr(1));
  return {id, line.substr(0, std::min(line.find_first_of(kBlank), line.size()))};
}

}  // namespace

std::vector<LinkPeer> ParseLinks(std::string_view cfgtool) {
  std::vector<LinkPeer> peers;
  std::set<std::pair<std::string, std::string>> seen;
  // The block being read: its number, and its address once the addr line has come.
  std::string_view link;
  std::string_view address;
  bool inBlock = false;
  while (!cfgtool.empty()) {
    const auto end = std::min(cfgtool.find('\n'), cfgtool.size());
    const std::string_view line = cfgtool.substr(0, end);
    cfgtool.remove_prefix(std::min(end + 1, cfgtool.size()));

    // A block's own lines are indented; any other line ends it, and may begin the next one.
    if (line.empty() || kBlank.find(line.front()) == std::string_view::npos) {
      link = LinkNumber(line);
      address = {};
      inBlock = !link.empty();
      continue;
    }
    if (!inBlock) continue;
    if (address.empty()) address = Address(line);
    const auto [node, state] = PeerState(line);
    if (node.empty() || state == "localhost") continue;
    if (!seen.emplace(std::string(link), std::string(node)).second) continue;
    peers.push_back({.LinkId = std::string(link),
                     .Address = std::string(address),
                     .PeerNodeId = std::string(node),
                     .Connected = state == "connected"});
  }
  return peers;
}

}  // namespace morvane::corosync
