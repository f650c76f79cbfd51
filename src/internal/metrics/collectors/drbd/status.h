#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/result.h"

// The records that `drbdsetup status --json` decodes into. Only the keys the collector reports
// are read; a key that is absent or null leaves its field at zero, empty or false.
namespace morvane::drbd {

// One volume of a resource on this node.
struct DrbdDevice {
  int64_t Volume = 0;     // "volume"
  int64_t Written = 0;    // "written", KiB
  int64_t Read = 0;       // "read", KiB
  int64_t AlWrites = 0;   // "al-writes"
  int64_t BmWrites = 0;   // "bm-writes"
  int64_t UpPending = 0;  // "upper-pending"
  int64_t LoPending = 0;  // "lower-pending"
  bool Quorum = false;    // "quorum"
  std::string DiskState;  // "disk-state"

  bool operator==(const DrbdDevice&) const = default;
};

// One volume as replicated to one peer.
struct DrbdPeerDevice {
  int64_t Volume = 0;            // "volume"
  int64_t Received = 0;          // "received", KiB
  int64_t Sent = 0;              // "sent", KiB
  int64_t Pending = 0;           // "pending"
  int64_t Unacked = 0;           // "unacked"
  std::string PeerDiskState;     // "peer-disk-state"
  double PercentInSync = 0;      // "percent-in-sync"
  std::string ReplicationState;  // "replication-state": Established, SyncSource, ...
  int64_t OutOfSync = 0;         // "out-of-sync", KiB

  bool operator==(const DrbdPeerDevice&) const = default;
};

// One peer node of a resource.
struct DrbdConnection {
  int64_t PeerNodeID = 0;                   // "peer-node-id"
  std::string PeerRole;                     // "peer-role"
  std::string ConnectionState;              // "connection-state": Connected, StandAlone, ...
  std::vector<DrbdPeerDevice> PeerDevices;  // "peer_devices" (drbdsetup's one underscore key)

  bool operator==(const DrbdConnection&) const = default;
};

// One resource.
struct DrbdStatus {
  std::string Name;                         // "name"
  std::string Role;                         // "role"
  bool Suspended = false;                   // "suspended": I/O on the resource is suspended
  std::vector<DrbdDevice> Devices;          // "devices"
  std::vector<DrbdConnection> Connections;  // "connections"

  bool operator==(const DrbdStatus&) const = default;
};

// Decodes the JSON array that `drbdsetup status --json` prints (null reads as an empty array).
// Integers must be written as integers within the signed 64-bit range; a fraction, an exponent,
// an out-of-range number or a value of the wrong JSON type fails the whole document, with an error
// that names where: "resource 0: devices[1]: volume: want an integer, got 1.5".
[[nodiscard]] errors::Result<std::vector<DrbdStatus>> parseDrbdStatus(std::string_view output);

}  // namespace morvane::drbd
