#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/result.h"

namespace morvane::corosync {

// One ring block of `corosync-cfgtool -s`.
struct Ring {
  std::string Number;   // the digits after "ID"
  std::string Address;  // the address text of the block, to the end of its line
  bool Faulty = false;  // the status text holds "FAULTY"

  bool operator==(const Ring&) const = default;
};

// One peer node as a Corosync 3 link block of `corosync-cfgtool -s` shows it.
struct LinkPeer {
  std::string LinkId;      // the digits after "LINK ID"
  std::string Address;     // the address of the block's addr line (this node's end of the link)
  std::string PeerNodeId;  // the peer's node id
  bool Connected = false;  // the peer's state word is exactly "connected"

  bool operator==(const LinkPeer&) const = default;
};

// The vote counts of `corosync-quorumtool -p`, read exactly.
struct QuorumVotes {
  uint64_t ExpectedVotes = 0;
  uint64_t HighestExpected = 0;
  uint64_t TotalVotes = 0;
  uint64_t Quorum = 0;

  bool operator==(const QuorumVotes&) const = default;
};

// One row of the membership table of `corosync-quorumtool -p`.
struct Member {
  std::string Id;
  std::string Name;
  std::string Qdevice;  // empty when the row has no quorum-device flags
  uint64_t Votes = 0;
  bool Local = false;  // the row carries the "(local)" marker

  bool operator==(const Member&) const = default;
};

// What one parse of both tools' outputs yields.
struct Status {
  std::string NodeId;
  std::string RingId;
  std::vector<Ring> Rings;
  corosync::QuorumVotes QuorumVotes;
  bool Quorate = false;
  std::vector<Member> Members;
  // From the configuration tool's link blocks, which hold no ring.
  std::vector<LinkPeer> Links;

  bool operator==(const Status&) const = default;
};

// Parses the output of `corosync-cfgtool -s` and `corosync-quorumtool -p`. Implementations are
// read-only after construction: Parse may run on several threads at once.
class Parser {
 public:
  virtual ~Parser() = default;
  [[nodiscard]] virtual errors::Result<Status> Parse(std::string_view cfgtool,
                                                     std::string_view quorumtool) const = 0;
};

// The parser that reads the tools' text with fixed patterns, compiled here once.
[[nodiscard]] std::unique_ptr<Parser> NewParser();

}  // namespace morvane::corosync
