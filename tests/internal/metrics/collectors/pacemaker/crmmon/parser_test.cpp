/*
 * Checks how crm_mon's XML is decoded into a Root record, down to exact error texts, and how
 * crmMonParser runs the tool and reports its failures. Fixtures and fragments wrapped by Doc go
 * through Decode; Dump then flattens the record into lines to compare, and DecodeError gives the
 * outcome as one string where a document should be refused. LargeDoc builds input big enough for
 * the decoder to split, which is held against a decoding of the same text read whole. The parser
 * test writes fake tools and runs them.
 */
#include "internal/metrics/collectors/pacemaker/crmmon/parser.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/metrics/collectors/pacemaker/fake_tools.h"

namespace morvane::pacemaker::crmmon {
namespace {

using pacemakertest::FakeTools;
using pacemakertest::Fixture;

// Flags are written with {:d} as 0 or 1. The line has no indent of its own; callers put two spaces
// before it for a resource inside a clone or group, so the same resource at top level gives a
// different line.
std::string DumpResource(const Resource& r) {
  std::string line = fmt::format(
      "resource {} agent={} role={} active={:d} orphaned={:d} blocked={:d} managed={:d} "
      "failed={:d} ignored={:d} on={}",
      r.Id, r.Agent, r.Role, r.Active, r.Orphaned, r.Blocked, r.Managed, r.Failed, r.FailureIgnored,
      r.NodesRunningOn);
  // The node part is left out when the resource has no node, which keeps that case apart from a
  // node with missing attributes: one with only the name x gives "node=x//0".
  if (r.Node) line += fmt::format(" node={}/{}/{:d}", r.Node->Name, r.Node->Id, r.Node->Cached);
  return line;
}

// Every field of the record, one line per entry, for whole-record comparisons.
std::vector<std::string> Dump(const Root& root) {
  const Summary& s = root.Summary;
  // Both lines are written even for an empty document, so a whole-record comparison starts with
  // them, and a missing version gives "version " with its trailing space. The three resource
  // numbers are the total, the disabled and the blocked ones: 7/1/2 means 7, 1 and 2.
  std::vector<std::string> lines = {
      "version " + root.Version,
      fmt::format("summary nodes={} change={} resources={}/{}/{} stonith={:d} maintenance={:d}",
                  s.Nodes.Number, s.LastChange.Time, s.Resources.Number, s.Resources.Disabled,
                  s.Resources.Blocked, s.ClusterOptions.StonithEnabled,
                  s.ClusterOptions.MaintenanceMode)};
  for (const Node& n : root.Nodes) {
    lines.push_back(fmt::format(
        "node {} id={} online={:d} standby={:d} onfail={:d} maintenance={:d} pending={:d} "
        "unclean={:d} shutdown={:d} expected_up={:d} dc={:d} running={} type={}",
        n.Name, n.Id, n.Online, n.Standby, n.StandbyOnFail, n.Maintenance, n.Pending, n.Unclean,
        n.Shutdown, n.ExpectedUp, n.DC, n.ResourcesRunning, n.Type));
  }
  // Node attributes, like the history below, sit in lists of their own that repeat the node's
  // name. They are dumped as they stand, not joined with root.Nodes, so a node listed twice shows
  // up twice.
  for (const auto& n : root.NodeAttributes.Nodes) {
    lines.push_back("attributes " + n.Name);
    for (const auto& a : n.Attributes) lines.push_back("  " + a.Name + "=" + a.Value);
  }
  for (const auto& n : root.NodeHistory.Nodes) {
    lines.push_back("history " + n.Name);
    for (const auto& h : n.ResourceHistory) {
      lines.push_back(
          fmt::format("  {} threshold={} fails={}", h.Name, h.MigrationThreshold, h.FailCount));
    }
  }
  // These are the resources directly at top level; members of clones and groups follow under their
  // owners.
  for (const Resource& r : root.Resources) lines.push_back(DumpResource(r));
  for (const Clone& c : root.Clones) {
    lines.push_back(
        fmt::format("clone {} multi={:d} managed={:d} failed={:d} ignored={:d} "
                    "unique={:d}",
                    c.Id, c.MultiState, c.Managed, c.Failed, c.FailureIgnored, c.Unique));
    for (const Resource& r : c.Resources) lines.push_back("  " + DumpResource(r));
  }
  for (const Group& g : root.Groups) {
    lines.push_back("group " + g.Id);
    for (const Resource& r : g.Resources) lines.push_back("  " + DumpResource(r));
  }
  for (const FenceEvent& f : root.FenceHistory) {
    lines.push_back(
        fmt::format("fence {} {} {} completed={}", f.Target, f.Action, f.Status, f.Completed));
  }
  // The reason is written without quotes and may contain spaces, so "reason=Simulated failure
  // at=..." is the reason "Simulated failure" followed by the time.
  for (const Failure& f : root.Failures) {
    lines.push_back(fmt::format("failure {} node={} task={} interval={} exit={} reason={} at={}",
                                f.OpKey, f.Node, f.Task, f.Interval, f.ExitCode, f.ExitReason,
                                f.LastRcChange));
  }
  return lines;
}

// Wraps fragments into a status document.
std::string Doc(std::string_view inside) {
  return fmt::format("<crm_mon>{}</crm_mon>", inside);
}

// Turns either outcome into one string, "decoded" standing for success. A test can then compare it
// directly, and a document that decodes by mistake shows up as a mismatch instead of an access to
// an error that is not there.
std::string DecodeError(std::string_view xml) {
  auto root = Decode(xml);
  return root ? "decoded" : root.error().Text();
}

// The two nodes have opposite values in all nine flags, and the flags alternate along each line.
// Mixing up two neighbouring flags would therefore change both lines.
TEST(DecodeTest, ReadsEveryField) {
  auto root = Decode(Fixture("pacemaker/crm_mon-handmade.xml"));
  ASSERT_TRUE(root) << root.error().Text();
  const std::vector<std::string> want = {
      "version 2.1.5",
      "summary nodes=2 change=Tue Jan 30 10:52:56 2024 resources=7/1/2 stonith=1 maintenance=0",
      "node node1 id=1 online=1 standby=0 onfail=1 maintenance=0 pending=1 unclean=0 "
      "shutdown=1 expected_up=0 dc=1 running=3 type=member",
      "node node2 id=2 online=0 standby=1 onfail=0 maintenance=1 pending=0 unclean=1 "
      "shutdown=0 expected_up=1 dc=0 running=0 type=remote",
      "attributes node1",
      "  site=a & b",
      "  rack=7",
      "history node1",
      "  ip threshold=3 fails=1000000",
      "  fs threshold=1000000 fails=0",
      "resource ip agent=ocf:heartbeat:IPaddr2 role=Started active=1 orphaned=0 blocked=1 "
      "managed=0 failed=1 ignored=0 on=1 node=node1/1/1",
      "clone ms multi=1 managed=1 failed=0 ignored=1 unique=0",
      "  resource db agent=ocf:pacemaker:Stateful role=Promoted active=1 orphaned=1 blocked=0 "
      "managed=1 failed=0 ignored=1 on=2 node=node2/2/0",
      "group g1",
      "  resource fs agent=ocf:heartbeat:Filesystem role=Stopped active=0 orphaned=0 blocked=0 "
      "managed=1 failed=0 ignored=0 on=0",
  };
  EXPECT_EQ(Dump(*root), want);
}

// Surrounding white space is dropped and the short and capitalised forms are taken. The last row
// shows that this happens after references are resolved, as &#9; is a tab. An empty or absent
// attribute is false, not an error.
TEST(DecodeTest, ReadsBooleansByTheirSyntaxes) {
  struct Case {
    std::string attribute;  // the online attribute as written, or empty for none
    bool want;
  };
  const Case cases[] = {{"online=\"true\"", true},   {"online=\"1\"", true},
                        {"online=\" True \"", true}, {"online=\"F\"", false},
                        {"online=\"\"", false},      {"", false},
                        {"online=\"&#9;t\"", true}};
  for (const auto& c : cases) {
    auto root = Decode(Doc("<nodes><node name=\"n\" " + c.attribute + "/></nodes>"));
    ASSERT_TRUE(root) << c.attribute << ": " << root.error().Text();
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(root->Nodes.size(), 1u);
    EXPECT_EQ(root->Nodes[0].Online, c.want) << c.attribute;
  }
  EXPECT_EQ(DecodeError(Doc("\n<nodes><node online=\"yes\"/></nodes>")),
            "line 2: attribute online of node: invalid boolean \"yes\"");
}

// Spaces around a number and a minus sign are fine, so " -3 " gives -3, and an absent attribute
// gives 0. Pacemaker's infinity is accepted as the number 1000000 but not as the word INFINITY,
// which fails the document. The node n2 has no entries and still gets its own history line.
TEST(DecodeTest, ReadsIntegersStrictly) {
  auto root =
      Decode(Doc("<node_history><node name=\"n1\">"
                 "<resource_history id=\"a\" fail-count=\"1000000\" migration-threshold=\" -3 \"/>"
                 "<resource_history id=\"b\"/>"
                 "</node><node name=\"n2\"/></node_history>"));
  ASSERT_TRUE(root) << root.error().Text();
  EXPECT_EQ(Dump(*root), (std::vector<std::string>{"version ",
                                                   "summary nodes=0 change= resources=0/0/0 "
                                                   "stonith=0 maintenance=0",
                                                   "history n1", "  a threshold=-3 fails=1000000",
                                                   "  b threshold=0 fails=0", "history n2"}));
  EXPECT_EQ(DecodeError(Doc("<node_history><node><resource_history fail-count=\"INFINITY\"/>"
                            "</node></node_history>")),
            "line 1: attribute fail-count of resource_history: invalid integer \"INFINITY\"");
}

// Each document has a single bad value, in a different part of the record, and that is enough to
// refuse it. Only the refusal is checked, not the text. The value of nodes_running_on consists of
// digits alone but lies beyond the signed 64-bit range, so overflow has to be an error as well.
TEST(DecodeTest, ValidatesFieldsThatNothingUses) {
  const std::string docs[] = {
      Doc("<summary><nodes_configured number=\"two\"/></summary>"),
      Doc("<summary><resources_configured blocked=\"1.0\"/></summary>"),
      Doc("<nodes><node resources_running=\"INFINITY\"/></nodes>"),
      Doc("<resources><clone unique=\"maybe\"/></resources>"),
      Doc("<resources><resource><node cached=\"yes\"/></resource></resources>"),
      Doc("<resources><resource nodes_running_on=\"99999999999999999999\"/></resources>"),
  };
  for (const auto& doc : docs) EXPECT_NE(DecodeError(doc), "decoded") << doc;
  // Elements outside the record are not looked at.
  EXPECT_EQ(DecodeError(Doc("<summary><last_update online=\"x\"/></summary>"
                            "<bans><node online=\"x\"/></bans>"
                            "<nodes><other online=\"x\"/></nodes>")),
            "decoded");
}

// A resource counts only as a direct child of resources, or of a clone or group directly in it.
// Those in a group within a clone, in a bundle, in an unknown element or outside resources are
// dropped without an error, so of the eight ids given to resources only four reach the dump.
TEST(DecodeTest, KeepsTheStructureOfResources) {
  auto root =
      Decode(Doc("<resources>"
                 "<resource id=\"two-nodes\"><node name=\"a\" id=\"1\" cached=\"true\"/>"
                 "<node name=\"b\"/></resource>"
                 "<resource id=\"no-node\"/>"
                 "<clone id=\"c\"><resource id=\"in-clone\"/>"
                 "<group id=\"g-in-clone\"><resource id=\"in-group-in-clone\"/></group></clone>"
                 "<bundle id=\"bundle\"><resource id=\"in-bundle\"/></bundle>"
                 "<group id=\"g\"><resource id=\"in-group\"><node name=\"x\"/></resource></group>"
                 "<other><resource id=\"deeper\"/></other>"
                 "</resources>"
                 "<resource id=\"outside-resources\"/>"));
  ASSERT_TRUE(root) << root.error().Text();
  const std::vector<std::string> want = {
      "version ",
      "summary nodes=0 change= resources=0/0/0 stonith=0 maintenance=0",
      // The last node child wins; attributes it lacks keep the earlier values.
      "resource two-nodes agent= role= active=0 orphaned=0 blocked=0 managed=0 failed=0 "
      "ignored=0 on=0 node=b/1/1",
      "resource no-node agent= role= active=0 orphaned=0 blocked=0 managed=0 failed=0 ignored=0 "
      "on=0",
      "clone c multi=0 managed=0 failed=0 ignored=0 unique=0",
      "  resource in-clone agent= role= active=0 orphaned=0 blocked=0 managed=0 failed=0 "
      "ignored=0 on=0",
      "group g",
      "  resource in-group agent= role= active=0 orphaned=0 blocked=0 managed=0 failed=0 "
      "ignored=0 on=0 node=x//0",
  };
  EXPECT_EQ(Dump(*root), want);
}

// Single records are filled in place: the second summary only sets maintenance-mode to false, so
// stonith stays 1 and the change time stays "first". Lists grow instead, in document order and
// without joining equal names, which is why "attributes n1" appears twice with one attribute each.
TEST(DecodeTest, MergesRepeatedRecordsAndAppendsRepeatedLists) {
  auto root = Decode(
      "<status version=\"1\">"
      "<summary><cluster_options stonith-enabled=\"true\" maintenance-mode=\"true\"/>"
      "<last_change time=\"first\"/></summary>"
      "<summary><cluster_options maintenance-mode=\"false\"/></summary>"
      "<nodes><node name=\"n1\"/></nodes><nodes><node name=\"n2\"/></nodes>"
      "<node_attributes><node name=\"n1\"><attribute name=\"a\" value=\"1\"/></node>"
      "</node_attributes>"
      "<node_attributes><node name=\"n1\"><attribute name=\"b\" value=\"2\"/></node>"
      "</node_attributes>"
      "</status>");
  ASSERT_TRUE(root) << root.error().Text();
  const std::vector<std::string> want = {
      "version 1",
      "summary nodes=0 change=first resources=0/0/0 stonith=1 maintenance=0",
      "node n1 id= online=0 standby=0 onfail=0 maintenance=0 pending=0 unclean=0 shutdown=0 "
      "expected_up=0 dc=0 running=0 type=",
      "node n2 id= online=0 standby=0 onfail=0 maintenance=0 pending=0 unclean=0 shutdown=0 "
      "expected_up=0 dc=0 running=0 type=",
      "attributes n1",
      "  a=1",
      "attributes n1",
      "  b=2",
  };
  EXPECT_EQ(Dump(*root), want);
}

// A status document of some 400 KB, large enough to be decoded in two parts, with entries of
// every list before and after the node history, where it is split.
std::string LargeDoc(std::string_view afterHistory) {
  // The {0} numbers every name and id, so the copy made with 1 before the history and the one made
  // with 2 after it can be told apart in the result: n1, r1 and g1 against n2, r2 and g2.
  const std::string lists =
      "<nodes><node name=\"n{0}\" online=\"true\"/></nodes>"
      "<resources><resource id=\"r{0}\" role=\"Started\"><node name=\"n{0}\"/></resource>"
      "<clone id=\"c{0}\"><resource id=\"cr{0}\"/></clone>"
      "<group id=\"g{0}\"><resource id=\"gr{0}\"/></group></resources>"
      "<node_attributes><node name=\"n{0}\"><attribute name=\"a\" value=\"{0}\"/></node>"
      "</node_attributes>"
      "<fence_history><fence_event target=\"n{0}\" status=\"success\"/></fence_history>"
      "<failures><failure op_key=\"r{0}_start_0\" node=\"n{0}\"/></failures>\n";
  // The format string is built at run time, so it needs fmt::runtime; fmt otherwise wants a
  // constant it can check while compiling.
  std::string doc = "<crm_mon version=\"2\"><summary><last_change time=\"t\"/></summary>\n" +
                    fmt::format(fmt::runtime(lists), 1) + "<node_history>\n";
  // The 40 nodes with 100 entries of about 130 bytes each carry the document past the size that
  // the test asserts. The fail count is the node's number, so an entry shows which node it was
  // read under.
  for (int node = 0; node < 40; ++node) {
    doc += fmt::format("<node name=\"n{}\">\n", node);
    for (int i = 0; i < 100; ++i) {
      doc += fmt::format(
          "<resource_history id=\"r{}\" migration-threshold=\"3\" fail-count=\"{}\">"
          "<operation_history call=\"1\" task=\"monitor\"/></resource_history>\n",
          i, node);
    }
    doc += "</node>\n";
  }
  // The caller's fragment goes last but still inside the root element, so it is read after the
  // history and after the second copy of the lists.
  return doc + "</node_history>\n" + fmt::format(fmt::runtime(lists), 2) +
         std::string(afterHistory) + "</crm_mon>\n";
}

// Splitting must not be visible from outside: the same record and the same errors have to come out
// as from a whole decoding.
TEST(DecodeTest, DecodesALargeDocumentAsWholeInTwoParts) {
  // A DOCTYPE keeps a document from being split: the same document, read whole.
  const auto whole = [](const std::string& doc) { return Decode("<!DOCTYPE crm_mon>" + doc); };
  const std::string doc = LargeDoc("");
  // If LargeDoc shrank, the document might no longer be split and the comparison below would hold
  // for the wrong reason, so the size is checked first.
  ASSERT_GT(doc.size(), size_t{400} << 10);
  auto apart = Decode(doc);
  // The text with the DOCTYPE in front is a temporary that is gone when the lambda returns, so the
  // record must hold its own strings for the comparisons below to work.
  auto wholly = whole(doc);
  ASSERT_TRUE(apart) << apart.error().Text();
  ASSERT_TRUE(wholly) << wholly.error().Text();
  EXPECT_EQ(Dump(*apart), Dump(*wholly));
  // Equal dumps would not show a mistake that both ways share, so some entries are pinned by
  // value: the second copy of the lists and the very last history entry, node 39 with a fail count
  // of 39.
  ASSERT_EQ(apart->Nodes.size(), 2u);
  EXPECT_EQ(apart->Nodes[1].Name, "n2");
  ASSERT_EQ(apart->NodeHistory.Nodes.size(), 40u);
  EXPECT_EQ(apart->NodeHistory.Nodes[39].ResourceHistory[99].FailCount, 39);
  ASSERT_EQ(apart->Groups.size(), 2u);
  EXPECT_EQ(apart->Groups[1].Resources[0].Id, "gr2");

  // A summary after the history decides as it would in a whole decoding.
  const std::string summaryLater =
      LargeDoc("<summary><cluster_options stonith-enabled=\"true\"/></summary>");
  auto later = Decode(summaryLater);
  ASSERT_TRUE(later) << later.error().Text();
  EXPECT_EQ(Dump(*later), Dump(*whole(summaryLater)));
  // The later summary has no last_change, so the time read before the split has to survive when
  // the parts are joined, while the stonith flag comes from behind it.
  EXPECT_EQ(later->Summary.LastChange.Time, "t");
  EXPECT_TRUE(later->Summary.ClusterOptions.StonithEnabled);

  // A failure after the split is named on its line in the document.
  const std::string broken = LargeDoc("\n<nodes>\n<node online=\"maybe\"/></nodes>");
  // Lines count from 1, hence the newlines before the bad value plus one. Computing the number
  // keeps the test right when LargeDoc changes.
  const auto line = std::count(broken.begin(), broken.begin() + broken.find("maybe"), '\n') + 1;
  EXPECT_EQ(DecodeError(broken),
            fmt::format("line {}: attribute online of node: invalid boolean \"maybe\"", line));
  // The DOCTYPE is added without a newline, so it does not shift the lines and both ways must give
  // the same text.
  EXPECT_EQ(DecodeError(broken), whole(broken).error().Text());
}

// The root element may have any name, and reading ends with it: the crm_mon element that follows
// is ignored, so node m does not appear and the version is 9.
TEST(DecodeTest, ReadsOnlyTheFirstElementOfWhatever) {
  auto root = Decode(
      "<?xml version=\"1.0\"?>\n<anything version=\"9\"><nodes><node name=\"n\"/>"
      "</nodes></anything>\n<crm_mon><nodes><node name=\"m\"/></nodes></crm_mon>");
  ASSERT_TRUE(root) << root.error().Text();
  ASSERT_EQ(root->Nodes.size(), 1u);
  EXPECT_EQ(root->Nodes[0].Name, "n");
  EXPECT_EQ(root->Version, "9");

  // Three failures that have nothing to do with a field: no root element at all, input that ends
  // inside a tag and is reported on its last line, and a declared encoding other than UTF-8, which
  // is refused although the document is well formed.
  EXPECT_EQ(DecodeError(""), "EOF");
  EXPECT_EQ(DecodeError("<crm_mon>\n<nodes>\n<node name=\"n1\""),
            "XML syntax error on line 3: unexpected EOF");
  EXPECT_EQ(DecodeError("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><crm_mon/>"),
            "line 1: declared encoding \"ISO-8859-1\" is not UTF-8");
}

// The captured outputs of a real crm_mon.
TEST(DecodeTest, ReadsCapturedOutputs) {
  auto failed = Decode(Fixture("pacemaker/crm_mon-failed.xml"));
  ASSERT_TRUE(failed) << failed.error().Text();
  EXPECT_EQ(failed->Version, "2.1.5");
  EXPECT_EQ(failed->Summary.Resources.Blocked, 1);
  std::vector<std::string> history;
  for (const auto& node : failed->NodeHistory.Nodes) {
    for (const auto& h : node.ResourceHistory) {
      // Zero counts are left out, so the expected list names just the resources with failures, in
      // document order.
      if (h.FailCount != 0)
        history.push_back(fmt::format("{} {} {}", node.Name, h.Name, h.FailCount));
    }
  }
  EXPECT_EQ(history,
            (std::vector<std::string>{"node1 dummy1 1", "node1 grp1-b 2",
                                      "node1 dummy-failstart 1000000", "node1 dummy-block 1"}));
  // The checks in the loop run only if the resource is found; without this flag the test would
  // pass when it is missing.
  bool sawBlocked = false;
  for (const Resource& r : failed->Resources) {
    if (r.Id != "dummy-block") continue;
    sawBlocked = true;
    EXPECT_TRUE(r.Failed && r.Blocked && !r.Managed);
    EXPECT_EQ(r.Role, "Started");
  }
  EXPECT_TRUE(sawBlocked);

  auto variety = Decode(Fixture("pacemaker/crm_mon-variety.xml"));
  ASSERT_TRUE(variety) << variety.error().Text();
  const auto lines = Dump(*variety);
  // Lines are looked up whole, not as substrings, so the leading spaces matter: "  foo=bar" has to
  // be a nested line. Where in the dump a line stands is not checked.
  for (const std::string want : {
           "summary nodes=1 change=Tue Dec 15 02:54:45 2026 resources=11/1/0 stonith=0 "
           "maintenance=0",
           "node node1 id=1 online=1 standby=0 onfail=0 maintenance=0 pending=0 unclean=0 "
           "shutdown=0 expected_up=1 dc=1 running=7 type=member",
           "  foo=bar",
           "  lab-transient=42",
           "  dummy1 threshold=3 fails=0",
           "clone ms-stateful multi=1 managed=1 failed=0 ignored=0 unique=0",
           "  resource stateful-rsc agent=ocf:pacemaker:Stateful role=Unpromoted active=1 "
           "orphaned=0 blocked=0 managed=1 failed=0 ignored=0 on=1 node=node1/1/1",
           "clone cl-unique multi=0 managed=1 failed=0 ignored=0 unique=1",
           "  resource cl-unique-rsc:1 agent=ocf:pacemaker:Dummy role=Started active=1 "
           "orphaned=0 blocked=0 managed=1 failed=0 ignored=0 on=1 node=node1/1/1",
           "group grp1",
       }) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
  }
  // Looking up single lines would not notice extra entries, so the sizes of the lists are checked
  // as well.
  EXPECT_EQ(variety->Resources.size(), 5u);
  EXPECT_EQ(variety->Clones.size(), 3u);
  EXPECT_EQ(variety->Groups.size(), 1u);

  // The "down" document decodes here, so the parser test that gives the same document with exit
  // status 102 can only fail because of the status.
  for (const char* state :
       {"healthy", "maintenance", "node-maintenance", "standby", "noquorum", "two_node", "down"}) {
    auto root = Decode(Fixture(std::string("pacemaker/crm_mon-") + state + ".xml"));
    EXPECT_TRUE(root) << state << ": " << root.error().Text();
  }
}

TEST(DecodeTest, ReadsFencingHistoryAndFailures) {
  struct Case {
    std::string fixture;
    std::vector<std::string> want;  // the fencing and failure lines of the dump
  };
  // Shared by the two 2.1 rows; the 3.0 row spells out its own line because its failure has
  // another time.
  const std::string simulated =
      "failure dummy_asyncmon_0 node=node2 task=asyncmon interval=0 exit=1 reason=Simulated "
      "failure at=2026-12-15 21:22:46Z";
  // A pending action has no completion time, so its line ends in "completed=", and it stands
  // before the finished one. Times are kept as text, whether they have whole seconds or a
  // fraction. The healthy cluster has neither list and gives no lines.
  const Case cases[] = {
      {"pacemaker/crm_mon-2.1-fenced.xml",
       {"fence node3 reboot success completed=2026-12-15 21:23:01Z", simulated}},
      {"pacemaker/crm_mon-2.1-fence-pending.xml",
       {"fence node3 reboot pending completed=",
        "fence node3 reboot success completed=2026-12-15 21:23:01Z", simulated}},
      {"pacemaker/crm_mon-3.0-fence-pending.xml",
       {"fence node3 reboot pending completed=",
        "fence node3 reboot success completed=2026-12-15 21:31:47.701116Z",
        "failure dummy_asyncmon_0 node=node2 task=asyncmon interval=0 exit=1 reason=Simulated "
        "failure at=2026-12-15 21:31:31Z"}},
      {"pacemaker/crm_mon-healthy.xml", {}},
  };
  for (const Case& c : cases) {
    auto root = Decode(Fixture(c.fixture));
    ASSERT_TRUE(root) << c.fixture << ": " << root.error().Text();
    std::vector<std::string> got;
    for (const std::string& line : Dump(*root)) {
      // The prefixes start at the first column, so indented lines of the dump cannot match,
      // whatever their names.
      if (line.starts_with("fence ") || line.starts_with("failure ")) got.push_back(line);
    }
    EXPECT_EQ(got, c.want) << c.fixture;
  }
  // Elements of the same names elsewhere in the document are not history.
  auto nested = Decode(
      Doc("<nodes><fence_history><fence_event target=\"x\"/></fence_history></nodes>"
          "<failures><failure op_key=\"a_stop_0\" exitcode=\"not a number\"/><other/></failures>"));
  ASSERT_TRUE(nested) << nested.error().Text();
  EXPECT_TRUE(nested->FenceHistory.empty());
  ASSERT_EQ(nested->Failures.size(), 1u);
  // The exit code is kept as text, so a value that is no number passes here, while in an integer
  // field it would fail the document. The unknown element next to the failure adds no entry, hence
  // the size of 1.
  EXPECT_EQ(nested->Failures[0].ExitCode, "not a number");
}

TEST(ParseTest, RunsCrmMonAndReportsItsFailures) {
  const FakeTools tools;
  auto ok = crmMonParser(tools.Tool("crm_mon", Fixture("pacemaker/crm_mon-healthy.xml"))).Parse();
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->Nodes.size(), 1u);

  // The tool gets exactly the two arguments.
  const std::string echo = tools.Path("echo-args");
  // The script puts its argument count and first two arguments into the version. The count would
  // give away a third argument even though it is not printed. The root is called r, which works
  // because its name is not checked.
  std::ofstream(echo) << "#!/bin/sh\nprintf '<r version=\"%s\"/>' \"$#:$1:$2\"\n";
  ::chmod(echo.c_str(), 0755);
  auto args = crmMonParser(echo).Parse();
  ASSERT_TRUE(args) << args.error().Text();
  EXPECT_EQ(args->Version, "2:-X:--inactive");

  struct Case {
    std::string path;
    std::string error;
  };
  // With a nonzero status, a good document and the broken "<<<" give the same kind of error,
  // naming only the status. The rows without a status fail in decoding, where the decoder's text,
  // line number included, follows the parser's prefix.
  const Case cases[] = {
      // A failing status wins over a well-formed output, which is not even decoded.
      {tools.Tool("down", Fixture("pacemaker/crm_mon-down.xml"), 102),
       "error while executing crm_mon: exit status 102"},
      {tools.Tool("garbage-and-fail", "<<<", 1), "error while executing crm_mon: exit status 1"},
      {tools.Tool("empty", ""), "error while parsing crm_mon XML output: EOF"},
      {tools.Tool("bad-integer",
                  "<crm_mon><node_history><node><resource_history "
                  "migration-threshold=\"INFINITY\"/></node></node_history>"
                  "</crm_mon>"),
       "error while parsing crm_mon XML output: line 1: attribute migration-threshold of "
       "resource_history: invalid integer \"INFINITY\""},
  };
  for (const auto& c : cases) {
    auto root = crmMonParser(c.path).Parse();
    ASSERT_FALSE(root) << c.path;
    EXPECT_EQ(root.error().Text(), c.error);
  }
  // Nothing is written at this path, so the failure is that the tool cannot be started. It shares
  // its prefix with a bad exit status, and the reason after it is not pinned.
  auto missing = crmMonParser(tools.Path("missing")).Parse();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Text().starts_with("error while executing crm_mon: "))
      << missing.error().Text();
}

}  // namespace
}  // namespace morvane::pacemaker::crmmon
