// Feeds the configuration tool's and the quorum tool's output (the input split at its first NUL)
// to the Corosync status parser. Whatever the bytes, a parse either fails under one of its
// "... parsing failed" contexts or yields a status with a node id and a ring id, whose links each
// name a link and a peer node by digits, once per pair, with an address of one line.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "internal/metrics/collectors/corosync/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto parser = morvane::corosync::NewParser();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view cfgtool = input.substr(0, nul);
  const std::string_view quorumtool =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  const auto status = parser->Parse(cfgtool, quorumtool);
  if (status && (status->NodeId.empty() || status->RingId.empty())) __builtin_trap();
  if (!status && status.error().Text().find(" parsing failed: ") == std::string_view::npos) {
    __builtin_trap();
  }
  if (!status) return 0;
  const auto digits = [](const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  };
  std::set<std::pair<std::string, std::string>> pairs;
  for (const auto& peer : status->Links) {
    if (!digits(peer.LinkId) || !digits(peer.PeerNodeId) ||
        peer.Address.find('\n') != std::string::npos ||
        !pairs.emplace(peer.LinkId, peer.PeerNodeId).second) {
      __builtin_trap();
    }
  }
  return 0;
}
