// Feeds arbitrary bytes to the drbdsetup status decoder. A document that decodes must decode to
// the same records again once they are written back as JSON under the same keys; a document
// that fails must say why.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/metrics/collectors/drbd/status.h"

namespace {

using morvane::drbd::DrbdStatus;
using Json = nlohmann::json;

// Builds the document from the inside out, since each object takes a copy of its finished inner
// arrays: devices, then each connection's peer devices, then the resource. A key that differs from
// the one the decoder reads would lose its value on the way back and fail the comparison; note
// that "peer_devices" has an underscore where the other compound keys have hyphens.
Json Encode(const std::vector<DrbdStatus>& resources) {
  Json document = Json::array();
  for (const auto& r : resources) {
    Json devices = Json::array();
    for (const auto& d : r.Devices) {
      // A braced list of string and value pairs becomes one JSON object, so each call appends one
      // element.
      devices.push_back({{"volume", d.Volume},
                         {"written", d.Written},
                         {"read", d.Read},
                         {"al-writes", d.AlWrites},
                         {"bm-writes", d.BmWrites},
                         {"upper-pending", d.UpPending},
                         {"lower-pending", d.LoPending},
                         {"quorum", d.Quorum},
                         {"disk-state", d.DiskState}});
    }
    // Starting from array() makes a resource without connections give [], not null.
    Json connections = Json::array();
    for (const auto& c : r.Connections) {
      Json peers = Json::array();
      for (const auto& p : c.PeerDevices) {
        peers.push_back({{"volume", p.Volume},
                         {"received", p.Received},
                         {"sent", p.Sent},
                         {"pending", p.Pending},
                         {"unacked", p.Unacked},
                         {"peer-disk-state", p.PeerDiskState},
                         {"percent-in-sync", p.PercentInSync},
                         {"replication-state", p.ReplicationState},
                         {"out-of-sync", p.OutOfSync}});
      }
      connections.push_back({{"peer-node-id", c.PeerNodeID},
                             {"peer-role", c.PeerRole},
                             {"connection-state", c.ConnectionState},
                             {"peer_devices", peers}});
    }
    document.push_back({{"name", r.Name},
                        {"role", r.Role},
                        {"suspended", r.Suspended},
                        {"devices", devices},
                        {"connections", connections}});
  }
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto resources = morvane::drbd::parseDrbdStatus(input);
  if (!resources) {
    if (resources.error().Text().empty()) __builtin_trap();
    return 0;
  }
  // dump() throws on a string that is not valid UTF-8, which ends the run just as a trap does.
  const auto again = morvane::drbd::parseDrbdStatus(Encode(*resources).dump());
  // The failure test comes first because *again may only be read when the second decode succeeded.
  if (!again || *again != *resources) __builtin_trap();
  return 0;
}
