/*
 * Passes cfgtool text to ParseLinks and compares the list of LinkPeer records. The link id and
 * address come from the block, the node id and state from each node line, so records of one block
 * share their first two fields. Text that does not fit gives fewer records or none, not an error.
 */
#include "internal/metrics/collectors/corosync/links.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/metrics/collectors/corosync/fixtures.h"

namespace morvane::corosync {
namespace {

using testdata::ReadFixture;

TEST(CorosyncLinksTest, ReadsOnePeerPerNodeLineOfEachLinkBlock) {
  // Node 1 is the local one, marked localhost, and gives no record. Three node lines in two blocks
  // therefore make four records, and nodes 2 and 3 swap states between the blocks so that a state
  // taken from the wrong link would show.
  const std::string twoLinks =
      "Local node ID 1, transport knet\n"
      "LINK ID 0 udp\n"
      "\taddr\t= 10.0.10.11\n"
      "\tstatus:\n"
      "\t\tnodeid:          1:\tlocalhost\n"
      "\t\tnodeid:          2:\tconnected\n"
      "\t\tnodeid:          3:\tdisconnected\n"
      "LINK ID 1 sctp\n"
      "\taddr\t= fd00::11\n"
      "\tstatus:\n"
      "\t\tnodeid:          1:\tlocalhost\n"
      "\t\tnodeid:          2:\tdisconnected\n"
      "\t\tnodeid:          3:\tconnected\n";
  struct Case {
    std::string name;
    std::string cfgtool;
    std::vector<LinkPeer> want;
  };
  // The state is judged by its first word: "connected (since 3s)" counts as connected, while a
  // node line with no word after the colon still gives a record, with Connected false. A block
  // without an addr line also keeps its peers, with an empty address.
  const Case cases[] = {
      {"captured, the absent peer",
       ReadFixture("cfgtool-noquorum.txt"),
       {{.LinkId = "0", .Address = "127.0.0.1", .PeerNodeId = "2", .Connected = false}}},
      {"captured, the local node alone", ReadFixture("cfgtool-healthy.txt"), {}},
      {"two links, three nodes",
       twoLinks,
       {{"0", "10.0.10.11", "2", true},
        {"0", "10.0.10.11", "3", false},
        {"1", "fd00::11", "2", false},
        {"1", "fd00::11", "3", true}}},
      {"line ends of CR LF, no transport word",
       "LINK ID 7\r\n\taddr\t= 10.0.0.1\r\n\t\tnodeid: 2:\tconnected\r\n",
       {{"7", "10.0.0.1", "2", true}}},
      // Only the exact word counts as connected.
      {"other state words",
       "LINK ID 0 udp\n  addr = a\n  nodeid: 2: Connected\n  nodeid: 3: enabled\n"
       "  nodeid: 4:\n  nodeid: 5: connected (since 3s)\n",
       {{"0", "a", "2", false},
        {"0", "a", "3", false},
        {"0", "a", "4", false},
        {"0", "a", "5", true}}},
      {"a peer listed twice in a link counts once, its first line",
       "LINK ID 0 udp\n  addr = a\n  nodeid: 2: connected\n  nodeid: 2: disconnected\n",
       {{"0", "a", "2", true}}},
      {"no addr line",
       "LINK ID 0 udp\n  status:\n  nodeid: 2: connected\n",
       {{"0", "", "2", true}}},
      // An unindented line ends the block; node lines after it belong to no link.
      {"a line that ends the block",
       "LINK ID 0 udp\n  addr = a\nsomething else\n  nodeid: 2: connected\n",
       {}},
      {"not a block header",
       "LINK ID x udp\n  nodeid: 2: connected\nLINK ID 0x\n  nodeid: 3: connected\n"
       " LINK ID 0 udp\n  nodeid: 4: connected\n",
       {}},
      // The ring shapes hold no link.
      {"ring blocks", ReadFixture("example-handmade.cfgtool.txt"), {}},
      {"Link block of the ring shape", "Link ID 0\n\taddr\t= 10.0.0.1\n\tstatus\t= OK\n", {}},
      {"node lines without a number",
       "LINK ID 0 udp\n  nodeid: x: connected\n  nodeid 2: connected\n",
       {}},
      {"no output", "", {}},
  };
  // Whole lists are compared, so the order counts too: blocks as printed, and node lines as
  // printed within them.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLinks(c.cfgtool), c.want) << c.name;
  }
}

}  // namespace
}  // namespace morvane::corosync
