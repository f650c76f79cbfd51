/*
 * Hands pairs of cfgtool and quorum tool texts to the parser and compares the resulting Status or
 * the error text. Rings and links come from the cfgtool text, where finding nothing is a valid
 * result; ids, votes, the quorate flag and members come from the quorum text, where a part that
 * cannot be read fails the whole parse. The table tests therefore vary one text and hold the other
 * fixed, building the quorum text from kTop, kHeader and rows.
 */
#include "internal/metrics/collectors/corosync/parser.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/metrics/collectors/corosync/fixtures.h"

namespace morvane::corosync {

// Readable failure output for the records compared below.
inline void PrintTo(const Ring& r, std::ostream* os) {
  *os << "{" << r.Number << ", \"" << r.Address << "\", " << (r.Faulty ? "faulty" : "ok") << "}";
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads have to stay in the
// namespace of the record types. Inside the unnamed namespace below they would not be found, and
// failures would show raw bytes.
inline void PrintTo(const Member& m, std::ostream* os) {
  *os << "{" << m.Id << ", " << m.Name << ", " << m.Qdevice << ", " << m.Votes << ", "
      << (m.Local ? "local" : "remote") << "}";
}

namespace {

using testdata::ReadFixture;

// The parts of a quorum tool output before the membership block, and the block's header.
constexpr std::string_view kTop =
    "Node ID:          1\n"
    "Ring ID:          1.10\n"
    "Quorate:          Yes\n"
    "\n"
    "Votequorum information\n"
    "----------------------\n"
    "Expected votes:   2\n"
    "Highest expected: 2\n"
    "Total votes:      2\n"
    "Quorum:           1\n"
    "\n";
// The final line break is part of the header. Without it the membership section is not recognised,
// which the "header ends the output" case checks by cutting off that one character.
constexpr std::string_view kHeader =
    "Membership information\n"
    "----------------------\n"
    "    Nodeid      Votes    Qdevice Name\n";

// Gives a complete quorum text around the given membership rows. Rows bring their own line breaks,
// and empty rows still make a text that parses, with no members.
std::string Quorum(std::string_view rows) {
  return std::string(kTop) + std::string(kHeader) + std::string(rows);
}

// kTop with one line replaced (or removed when `with` is empty).
std::string TopWith(std::string_view line, std::string_view with) {
  std::string top(kTop);
  // The first match is replaced, so `line` must be long enough to hit the right place: "1.10" is
  // found in the ring ID line, whereas a bare "1" would hit the node ID line.
  const auto at = top.find(line);
  // An ASSERT macro cannot be used in a function that returns a value. When the text is not found
  // the failure is recorded here, and the replace below then throws std::out_of_range because npos
  // lies past the end.
  EXPECT_NE(at, std::string::npos) << line;
  top.replace(at, line.size(), with);
  return top + std::string(kHeader);
}

// The Qdevice column is kept as printed, commas included. The "(local)" marker turns into the
// Local flag and does not become part of the name.
const Member kAlpha{.Id = "1", .Name = "alpha", .Qdevice = "X,Y", .Votes = 1, .Local = true};
const Member kBeta{.Id = "2", .Name = "beta", .Qdevice = "X,Y", .Votes = 1, .Local = false};

TEST(CorosyncParserTest, ParsesBothOutputsOfATwoRingTwoNodeCluster) {
  const auto status = NewParser()->Parse(ReadFixture("example-handmade.cfgtool.txt"),
                                         ReadFixture("example-handmade.quorumtool.txt"));
  // GoogleTest evaluates the streamed message only when the assertion fails, so error() is not
  // called on a status that holds a value.
  ASSERT_TRUE(status.has_value()) << status.error().Text();
  const Status want{
      .NodeId = "1",
      .RingId = "1.10",
      .Rings = {{.Number = "0", .Address = "192.0.2.1", .Faulty = false},
                {.Number = "1", .Address = "198.51.100.1", .Faulty = true}},
      .QuorumVotes = {.ExpectedVotes = 2, .HighestExpected = 2, .TotalVotes = 2, .Quorum = 1},
      .Quorate = true,
      .Members = {kAlpha, kBeta},
      .Links = {},
  };
  EXPECT_EQ(*status, want);
}

// Captured from Corosync 3.1.7 (knet): its "LINK ID 0 udp" blocks are not in the shape of a ring
// block (upper-case LINK, no "status =" line), so no ring is read; they give the links.
TEST(CorosyncParserTest, ParsesCapturedOutputs) {
  const Member kNode1{.Id = "1", .Name = "node1", .Qdevice = "NR", .Votes = 1, .Local = true};
  const LinkPeer kAbsentPeer{
      .LinkId = "0", .Address = "127.0.0.1", .PeerNodeId = "2", .Connected = false};
  struct Case {
    std::string state;
    Status want;
  };
  // The vote counts stand in the order expected, highest expected, total, quorum. In "noquorum" a
  // total of 1 is below the quorum of 2, so the node is not quorate; in "two_node" the same total
  // of 1 meets a quorum of 1.
  const Case cases[] = {
      {"healthy",
       {.NodeId = "1",
        .RingId = "1.5",
        .Rings = {},
        .QuorumVotes = {1, 1, 1, 1},
        .Quorate = true,
        .Members = {kNode1},
        .Links = {}}},
      {"noquorum",
       {.NodeId = "1",
        .RingId = "1.a",
        .Rings = {},
        .QuorumVotes = {2, 2, 1, 2},
        .Quorate = false,
        .Members = {kNode1},
        .Links = {kAbsentPeer}}},
      {"two_node",
       {.NodeId = "1",
        .RingId = "1.f",
        .Rings = {},
        .QuorumVotes = {2, 2, 1, 1},
        .Quorate = true,
        .Members = {kNode1},
        .Links = {kAbsentPeer}}},
  };
  const auto parser = NewParser();
  for (const auto& c : cases) {
    // The state name picks both fixtures, so a new state needs a cfgtool and a quorumtool file
    // with the same suffix.
    const auto status = parser->Parse(ReadFixture("cfgtool-" + c.state + ".txt"),
                                      ReadFixture("quorumtool-" + c.state + ".txt"));
    ASSERT_TRUE(status.has_value()) << c.state << ": " << status.error().Text();
    EXPECT_EQ(*status, c.want) << c.state;
  }
}

// Parts are looked for in a fixed order, and the first failure ends the parse. Empty output is
// reported as a node ID failure, and with the node ID present but the ring ID absent the ring ID
// is named, even though the quorate line is unusable as well.
TEST(CorosyncParserTest, FailsWithTheFirstMissingPartAndItsContexts) {
  struct Case {
    std::string name;
    std::string quorum;
    // The full text is compared, with one prefix per layer: the part being read, then the value at
    // fault, then the number parser's own message. A byte such as 0xff stays raw in the middle
    // prefix but is written as the four characters \xff inside the quotes of the last one.
    std::string want;
  };
  // A blank line does not end the membership section. In the last case "Some trailing words here"
  // therefore has the shape of a row: "Some" is taken as the node ID and "trailing" as the votes,
  // which is not a number, so the whole parse fails instead of the line being skipped.
  const Case cases[] = {
      {"empty output", "", "node id parsing failed: node ID pattern not found"},
      {"node id not a word", TopWith("Node ID:          1\n", "Node ID: -1\n"),
       "node id parsing failed: node ID pattern not found"},
      {"ring id opens with a parenthesis", TopWith("1.10", "(1.10)"),
       "ring id parsing failed: ring ID pattern not found"},
      {"several parts missing names the first", "Node ID: 1\nQuorate: Maybe\n",
       "ring id parsing failed: ring ID pattern not found"},
      {"quorate neither Yes nor No", TopWith("Yes", "Maybe"),
       "quorate status parsing failed: quorate status pattern not found"},
      {"highest expected missing", TopWith("Highest expected: 2\n", ""),
       "quorum votes parsing failed: quorum votes pattern not found"},
      {"vote lines not adjacent", TopWith("Total votes:", "Flags: 2Node\nTotal votes:"),
       "quorum votes parsing failed: quorum votes pattern not found"},
      {"expected votes one above 2^64-1",
       TopWith("Expected votes:   2", "Expected votes:   18446744073709551616"),
       "quorum votes parsing failed: failed to parse vote value: 18446744073709551616: "
       "strconv.ParseUint: parsing \"18446744073709551616\": value out of range"},
      {"quorum count beyond range",
       TopWith("Quorum:           1", "Quorum:           99999999999999999999"),
       "quorum votes parsing failed: failed to parse vote value: 99999999999999999999: "
       "strconv.ParseUint: parsing \"99999999999999999999\": value out of range"},
      {"header without Qdevice column",
       std::string(kTop) + "Membership information\n----------------------\n"
                           "    Nodeid      Votes Name\n         1          1 alpha\n",
       "member list parsing failed: membership section not found"},
      {"header ends the output", Quorum("").substr(0, Quorum("").size() - 1),
       "member list parsing failed: membership section not found"},
      {"heading not directly followed by the hyphen line",
       std::string(kTop) + "Membership information\n\n----------------------\n"
                           "    Nodeid      Votes    Qdevice Name\n",
       "member list parsing failed: membership section not found"},
      {"votes column not a number", Quorum("         1          x        X,Y alpha\n"),
       "member list parsing failed: member line parsing failed: invalid votes value: x: "
       "strconv.ParseUint: parsing \"x\": invalid syntax"},
      {"signed votes", Quorum("         1         +1        X,Y alpha\n"),
       "member list parsing failed: member line parsing failed: invalid votes value: +1: "
       "strconv.ParseUint: parsing \"+1\": invalid syntax"},
      {"votes with a non-UTF-8 byte", Quorum("         1         1\xff        X,Y alpha\n"),
       "member list parsing failed: member line parsing failed: invalid votes value: 1\xff: "
       "strconv.ParseUint: parsing \"1\\xff\": invalid syntax"},
      {"trailing text after the rows is read as rows",
       Quorum("    1   1   NR alpha\n\nSome trailing words here\n"),
       "member list parsing failed: member line parsing failed: invalid votes value: trailing: "
       "strconv.ParseUint: parsing \"trailing\": invalid syntax"},
  };
  const auto parser = NewParser();
  for (const auto& c : cases) {
    // The cfgtool text holds a complete ring block in each case, so the failure can come from the
    // quorum text alone.
    const auto status = parser->Parse("RING ID 0\n\tid\t= 192.0.2.1\n\tstatus\t= ok\n", c.quorum);
    ASSERT_FALSE(status.has_value()) << c.name;
    EXPECT_EQ(status.error().Text(), c.want) << c.name;
  }
}

// Changes one field of kTop per case but compares all four results, so that a change which spills
// over into a neighbouring field is noticed.
TEST(CorosyncParserTest, ReadsTheQuorumToolFields) {
  struct Case {
    std::string name;
    std::string quorum;
    std::string nodeId;
    std::string ringId;
    bool quorate;
    QuorumVotes votes;
  };
  const QuorumVotes kVotes{2, 2, 2, 1};
  // The quorate flag is read from its own line and not worked out from the votes: with "No" it is
  // false although the total of 2 exceeds the quorum of 1. The heading case shows that the four
  // vote lines may follow any line, as long as they are adjacent to each other.
  const Case cases[] = {
      {"hexadecimal node id kept as printed", TopWith("Node ID:          1", "Node ID: 0x0001"),
       "0x0001", "1.10", true, kVotes},
      {"not quorate", TopWith("Yes", "No"), "1", "1.10", false, kVotes},
      {"ring id trailing blanks dropped", TopWith("1.10", "1.10   "), "1", "1.10", true, kVotes},
      {"ring id trailing point dropped", TopWith("1.10", "1.10."), "1", "1.10", true, kVotes},
      {"ring id inner blank kept", TopWith("1.10", "1/8 x"), "1", "1/8 x", true, kVotes},
      // Byte-wise matching: a stray byte is part of the id, not its end.
      {"ring id with a non-UTF-8 byte",
       TopWith("1.10",
               "1.\xff"
               "2"),
       "1",
       "1.\xff"
       "2",
       true, kVotes},
      {"vote lines after a heading, tab separated",
       TopWith("Expected votes:   2\n", "Votes\nExpected votes:\t\t3\n"),
       "1",
       "1.10",
       true,
       {3, 2, 2, 1}},
      {"largest counts read exactly",
       TopWith("Total votes:      2", "Total votes:      18446744073709551615"),
       "1",
       "1.10",
       true,
       {2, 2, 18446744073709551615ULL, 1}},
  };
  const auto parser = NewParser();
  for (const auto& c : cases) {
    // Empty cfgtool text is accepted, so these cases need no ring or link block.
    const auto status = parser->Parse("", c.quorum);
    ASSERT_TRUE(status.has_value()) << c.name << ": " << status.error().Text();
    EXPECT_EQ(status->NodeId, c.nodeId) << c.name;
    EXPECT_EQ(status->RingId, c.ringId) << c.name;
    EXPECT_EQ(status->Quorate, c.quorate) << c.name;
    EXPECT_EQ(status->QuorumVotes, c.votes) << c.name;
  }
}

TEST(CorosyncParserTest, ReadsMemberRows) {
  struct Case {
    std::string name;
    std::string rows;
    std::vector<Member> want;
  };
  // A line that cannot be matched as a row, such as "---" or "!!", is skipped, unlike one that has
  // the columns of a row but votes that are no number. The local marker counts only one blank
  // after the name; with two blanks the row is still read, as a remote member named "alpha".
  const Case cases[] = {
      {"no rows", "", {}},
      {"blank lines between rows ignored",
       "         1          1        X,Y alpha (local)\n\n\n  2 1 X,Y beta\n",
       {kAlpha, kBeta}},
      {"marker two blanks after the name does not count",
       "         1          1        X,Y alpha  (local)\n",
       {{.Id = "1", .Name = "alpha", .Qdevice = "X,Y", .Votes = 1, .Local = false}}},
      {"flags of a row without a quorum device",
       "  1 1 NR alpha\n  2 3 A,V,NMW beta (local)\n",
       {{.Id = "1", .Name = "alpha", .Qdevice = "NR", .Votes = 1, .Local = false},
        {.Id = "2", .Name = "beta", .Qdevice = "A,V,NMW", .Votes = 3, .Local = true}}},
      // A row short of a column runs into the next line and takes its node id as the name;
      // what is left of that line matches no row.
      {"row missing a column",
       "    1   1   alpha\n    2   1   NR beta\n",
       {{.Id = "1", .Name = "2", .Qdevice = "alpha", .Votes = 1, .Local = false}}},
      {"last row without a line break", "  1 1 X,Y alpha (local)", {kAlpha}},
      {"name with a non-UTF-8 byte",
       "  1 1 X,Y b\xe9ta (local)\n",
       {{.Id = "1", .Name = "b\xe9ta", .Qdevice = "X,Y", .Votes = 1, .Local = true}}},
      {"lines that match no row skipped", "  ---\n  1 1 X,Y alpha (local)\n  !!\n", {kAlpha}},
  };
  const auto parser = NewParser();
  for (const auto& c : cases) {
    const auto status = parser->Parse("", Quorum(c.rows));
    ASSERT_TRUE(status.has_value()) << c.name << ": " << status.error().Text();
    EXPECT_EQ(status->Members, c.want) << c.name;
  }
}

// A ring block is a "RING ID" or "Link ID" header, an id or addr line and a status line, directly
// one after the other. A block that breaks this shape is left out without an error.
TEST(CorosyncParserTest, ReadsRingBlocks) {
  struct Case {
    std::string name;
    std::string cfgtool;
    std::vector<Ring> want;
  };
  // Case matters twice: "LINK ID" opens no ring block, and only upper-case FAULTY marks a ring as
  // faulty. Blanks after the address are kept, unlike those after the ring ID in the quorum text.
  const Case cases[] = {
      {"no output", "", {}},
      {"no ring block", "Printing ring status.\nLocal node ID 1\n", {}},
      {"upper-case LINK not a block", "LINK ID 0\n\taddr\t= 10.0.0.1\n\tstatus\t= FAULTY\n", {}},
      {"Link block with addr line",
       "Link ID 0\n\taddr\t= 10.0.0.1\n\tstatus\t= OK\n",
       {{.Number = "0", .Address = "10.0.0.1", .Faulty = false}}},
      {"FAULTY anywhere in the status",
       "RING ID 3\n  id = 10.0.0.1\n  status = Marking ringid 3 FAULTY now\n",
       {{.Number = "3", .Address = "10.0.0.1", .Faulty = true}}},
      {"lower-case faulty is not faulty",
       "RING ID 0\n  id = 10.0.0.1\n  status = faulty\n",
       {{.Number = "0", .Address = "10.0.0.1", .Faulty = false}}},
      {"address keeps trailing blanks",
       "RING ID 0\n  id = 10.0.0.1  \n  status = ok\n",
       {{.Number = "0", .Address = "10.0.0.1  ", .Faulty = false}}},
      {"address with a non-UTF-8 byte",
       "RING ID 0\n  id = 10.0.0.\xff\n  status = ok\n",
       {{.Number = "0", .Address = "10.0.0.\xff", .Faulty = false}}},
      {"a line between address and status breaks the block",
       "RING ID 0\n  id = 10.0.0.1\n  mtu = 1500\n  status = ok\n",
       {}},
  };
  const auto parser = NewParser();
  for (const auto& c : cases) {
    // The quorum text has to be complete even though only rings are compared, because Parse
    // returns no Status at all when a part of it is absent.
    const auto status = parser->Parse(c.cfgtool, Quorum(""));
    ASSERT_TRUE(status.has_value()) << c.name << ": " << status.error().Text();
    EXPECT_EQ(status->Rings, c.want) << c.name;
  }
}

}  // namespace
}  // namespace morvane::corosync
