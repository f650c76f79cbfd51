/*
 * Runs the collector against shell scripts that print canned crm_mon and cibadmin output, then
 * compares the rendered samples and the error text with exact expected strings. The common path is
 * Run: it writes both scripts, builds a collector on their paths, collects once into a sink and
 * returns the lines together with the error. Small filters then pick out one metric, the fencing
 * metrics or one line per resource entry, so a test can look at a part of a long output. Inputs
 * are either XML written in the test, often wrapped by Status so that the last change can be read,
 * or captured files loaded with Fixture. The order of lines is part of what is checked, because
 * the expected vectors are compared whole.
 */
#include "internal/metrics/collectors/pacemaker/pacemaker.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/metrics/collectors/pacemaker/fake_tools.h"
#include "platform/text/text.h"
#include "support/samples.h"

namespace morvane::pacemaker {
namespace {

using pacemakertest::FakeTools;
using pacemakertest::Fixture;

// Status puts this in front of its content. A collection without a readable last change ends in an
// error, so tests that expect success need it.
constexpr std::string_view kLastChange =
    "<summary><last_change time=\"Tue Jan 30 10:52:56 2024\"/></summary>";
// The sample that kLastChange yields when its time is taken as UTC: 2024-01-30 is day 19752 since
// the epoch, and 19752 * 86400 + 39176 seconds for 10:52:56 gives 1706611976. The rendered line
// ends in " counter", unlike those of the other metrics here; Run has to strip that suffix before
// it cuts off the value.
constexpr std::string_view kLastChangeLine =
    "morvane_pacemaker_config_last_change 1706611976 counter";
// Parses without error but holds no constraints, so it adds no location samples to the expected
// lines.
constexpr std::string_view kEmptyCib = "<cib><configuration/></cib>";

// A status document with a readable last change and `inside`.
std::string Status(std::string_view inside) {
  // The content is passed as an argument, not as part of the format string, so braces in it would
  // be copied as they are.
  return fmt::format("<crm_mon>{}{}</crm_mon>", kLastChange, inside);
}

// The result of one collection. A non-empty error does not mean that lines is empty: samples sent
// before the failing step are kept, as the last rows of FailureTable show.
struct Collection {
  std::vector<std::string> lines;
  std::string error;  // empty on success
};

// GoogleTest builds a new fixture object for each test, so each test gets its own tool directory
// and scripts from one test cannot reach another.
class PacemakerCollectorTest : public ::testing::Test {
 protected:
  // Collects once from two scripts that print the given texts and exit with the given statuses.
  // The scripts have fixed names, so a later call in the same test overwrites them; this is fine
  // because the collector of the earlier call is gone by then. Besides returning the result, each
  // call checks that no series was sent twice, so every test that uses Run checks that too.
  Collection Run(std::string_view crmMon, std::string_view cib, int crmMonStatus = 0,
                 int cibStatus = 0) const {
    auto collector =
        PacemakerCollector::NewCollector(tools_.Tool("crm_mon", crmMon, crmMonStatus),
                                         tools_.Tool("cibadmin", cib, cibStatus), false);
    EXPECT_TRUE(collector) << collector.error().Text();
    testsupport::CollectingSink sink;
    auto result = (*collector)->CollectWithError(sink);
    // The lines are taken whether or not the collection failed, so a test can see what was sent
    // before the error.
    Collection c{testsupport::Lines(sink.samples), result ? "" : result.error().Text()};
    // Two samples of one series would fail the whole scrape.
    std::vector<std::string> series;
    // Iterates over copies, because the suffix is cut off below while c.lines must keep the full
    // text for the caller.
    for (std::string line : c.lines) {
      // " counter" has 8 characters. It must go first, or the last space would be the one before
      // "counter" and the value would stay in the series name.
      if (line.ends_with(" counter")) line.resize(line.size() - 8);
      // The value follows the last space. Searching from the front would be wrong, since label
      // values may hold spaces, such as value="a & b". For example,
      // "morvane_pacemaker_fail_count{node=\"n\",resource=\"a\"} 999999" leaves everything up to
      // the closing brace.
      series.push_back(line.substr(0, line.rfind(' ')));
    }
    // Sorting brings equal series next to each other, which adjacent_find needs. Only this
    // separate vector is sorted, so c.lines keeps the order sent.
    std::sort(series.begin(), series.end());
    // The streamed message is evaluated only when the check fails, and then adjacent_find has
    // found a pair, so the dereference never touches end().
    EXPECT_EQ(std::adjacent_find(series.begin(), series.end()), series.end())
        << "repeated series " << *std::adjacent_find(series.begin(), series.end());
    return c;
  }

  // The lines of one metric, in the order sent.
  static std::vector<std::string> Of(const Collection& c, std::string_view metric) {
    std::vector<std::string> lines;
    // The metric is named without the common prefix, for example "nodes" or "fail_count".
    const std::string prefix = "morvane_pacemaker_" + std::string(metric);
    for (const auto& line : c.lines) {
      // Asking for the character after the name makes the match exact: "{" opens the labels, and a
      // space precedes the value of a metric without labels, such as config_last_change. A bare
      // prefix test would also accept longer names that begin the same way.
      if (line.starts_with(prefix + "{") || line.starts_with(prefix + " ")) lines.push_back(line);
    }
    return lines;
  }

  // The lines of the fencing metrics, in the order sent.
  static std::vector<std::string> Fencing(const Collection& c) {
    // Selects by the shared "fence_" part of the name, so the result mixes the four fencing
    // metrics and shows how they are grouped by target. Neither fail_count nor
    // failed_operation_timestamp_seconds matches.
    std::vector<std::string> lines;
    for (const auto& line : c.lines) {
      if (line.starts_with("morvane_pacemaker_fence_")) lines.push_back(line);
    }
    return lines;
  }

  // Owns the directory in which the scripts live. Its destructor removes the directory, so a tool
  // path is valid only as long as the fixture object.
  FakeTools tools_;
};

// A bad path has to be reported by NewCollector itself, before any collection. The first case puts
// the bad path in the crm_mon position and the second in the cibadmin position, so both arguments
// are covered, as are both kinds of error.
TEST_F(PacemakerCollectorTest, ChecksBothToolsAtConstruction) {
  const std::string crmMon = tools_.Tool("crm_mon", "");
  const std::string plain = tools_.Path("plain");
  // A file created through a stream gets no execute permission, unlike those written by Tool,
  // which sets mode 0755. The path therefore exists but cannot be run, which separates the second
  // error from the first.
  std::ofstream(plain) << "";
  struct Case {
    std::string crmMon, cib, error;
  };
  const Case cases[] = {
      {tools_.Path("missing"), crmMon,
       "could not initialize 'pacemaker' collector: '" + tools_.Path("missing") +
           "' does not exist"},
      {crmMon, plain,
       "could not initialize 'pacemaker' collector: '" + plain + "' is not executable"},
  };
  for (const auto& c : cases) {
    auto collector = PacemakerCollector::NewCollector(c.crmMon, c.cib, true);
    // This must be an ASSERT, since the next line reads the error, which exists only if
    // construction failed.
    ASSERT_FALSE(collector);
    EXPECT_EQ(collector.error().Text(), c.error);
  }
  // One executable serves for both paths. It prints nothing, so construction cannot depend on what
  // the tools output.
  auto collector = PacemakerCollector::NewCollector(crmMon, crmMon, true);
  ASSERT_TRUE(collector);
  EXPECT_EQ((*collector)->GetSubsystem(), "pacemaker");
}

// Pins the name, the label names with their order, and the help text of each metric. Both paths
// come from the same script "t", as its output plays no part here.
TEST_F(PacemakerCollectorTest, DescribesEveryMetricInOrder) {
  auto collector =
      PacemakerCollector::NewCollector(tools_.Tool("t", ""), tools_.Tool("t", ""), false);
  ASSERT_TRUE(collector);
  testsupport::CollectingDescSink sink;
  (*collector)->Describe(sink);
  std::vector<std::string> got;
  for (const prom::Desc* d : sink.descs) {
    // Flattens a description to "name [label,label] help", so one string comparison covers all
    // three. A metric without variable labels shows as "[]".
    got.push_back(
        fmt::format("{} [{}] {}", d->FqName(), fmt::join(d->VariableLabels(), ","), d->Help()));
    EXPECT_TRUE(d->ConstLabels().empty());
  }
  // This is the order of description, which is not the order of the samples: nodes come first
  // here, while a collection sends the two cluster flags first.
  const std::vector<std::string> want = {
      "morvane_pacemaker_nodes [node,type,status] The status of each node in the cluster; 1 "
      "means the node is in that status, 0 otherwise",
      "morvane_pacemaker_node_attributes [node,name,value] Metadata attributes of each node; "
      "value is always 1",
      "morvane_pacemaker_resources [node,resource,role,managed,status,agent,group,clone] The "
      "status of each resource in the cluster; 1 means the resource is in that status, 0 "
      "otherwise",
      "morvane_pacemaker_stonith_enabled [] Whether or not stonith is enabled",
      "morvane_pacemaker_maintenance_mode_enabled [] Whether or not cluster wide "
      "maintenance-mode is enabled",
      "morvane_pacemaker_fail_count [node,resource] The Fail count number per node and resource "
      "id",
      "morvane_pacemaker_migration_threshold [node,resource] The migration_threshold number per "
      "node and resource id",
      "morvane_pacemaker_config_last_change [] The timestamp of the last change of the cluster "
      "configuration",
      "morvane_pacemaker_location_constraints [constraint,node,resource,role] Resource location "
      "constraints. The value indicates the score.",
      "morvane_pacemaker_fence_last_success_timestamp_seconds [target] Unix time of the latest "
      "successful fencing of the node in the fencing history",
      "morvane_pacemaker_fence_last_failure_timestamp_seconds [target] Unix time of the latest "
      "failed fencing of the node in the fencing history",
      "morvane_pacemaker_fence_failed_events [target] Failed fencing actions of the node in the "
      "fencing history",
      "morvane_pacemaker_fence_pending [target] Whether a fencing of the node is pending; 1 means "
      "pending",
      "morvane_pacemaker_failed_operation_timestamp_seconds "
      "[node,resource,operation,interval,exit_code,exit_reason] Unix time of the last failure of "
      "a resource operation on a node",
  };
  EXPECT_EQ(got, want);
}

// Compares a complete collection, so a missing, extra or moved sample fails the test, not only a
// wrong value.
TEST_F(PacemakerCollectorTest, SendsEverySampleInOrder) {
  const auto c =
      Run(Fixture("pacemaker/crm_mon-handmade.xml"), Fixture("pacemaker/cibadmin-handmade.xml"));
  EXPECT_EQ(c.error, "");
  // The cluster flags come first, then nodes, node attributes, resources, fail counts, migration
  // thresholds, location constraints and finally the last change. Each node gives nine lines and
  // each resource entry five, one per status, including those that are 0. The flags of node1
  // alternate 1, 0, 1 and those of node2 are the exact opposite, so each flag is seen with both
  // values and a mix-up of two neighbouring statuses would show.
  const std::vector<std::string> want = {
      "morvane_pacemaker_stonith_enabled 1",
      "morvane_pacemaker_maintenance_mode_enabled 0",
      R"(morvane_pacemaker_nodes{node="node1",type="member",status="online"} 1)",
      R"(morvane_pacemaker_nodes{node="node1",type="member",status="standby"} 0)",
      R"(morvane_pacemaker_nodes{node="node1",type="member",status="standby_onfail"} 1)",
      R"(morvane_pacemaker_nodes{node="node1",type="member",status="maintenance"} 0)",
      R"(morvane_pacemaker_nodes{node="node1",type="member",status="pending"} 1)",
      R"(morvane_pacemaker_nodes{node="node1",type="member",status="unclean"} 0)",
      R"(morvane_pacemaker_nodes{node="node1",type="member",status="shutdown"} 1)",
      R"(morvane_pacemaker_nodes{node="node1",type="member",status="expected_up"} 0)",
      R"(morvane_pacemaker_nodes{node="node1",type="member",status="dc"} 1)",
      R"(morvane_pacemaker_nodes{node="node2",type="remote",status="online"} 0)",
      R"(morvane_pacemaker_nodes{node="node2",type="remote",status="standby"} 1)",
      R"(morvane_pacemaker_nodes{node="node2",type="remote",status="standby_onfail"} 0)",
      R"(morvane_pacemaker_nodes{node="node2",type="remote",status="maintenance"} 1)",
      R"(morvane_pacemaker_nodes{node="node2",type="remote",status="pending"} 0)",
      R"(morvane_pacemaker_nodes{node="node2",type="remote",status="unclean"} 1)",
      R"(morvane_pacemaker_nodes{node="node2",type="remote",status="shutdown"} 0)",
      R"(morvane_pacemaker_nodes{node="node2",type="remote",status="expected_up"} 1)",
      R"(morvane_pacemaker_nodes{node="node2",type="remote",status="dc"} 0)",
      R"(morvane_pacemaker_node_attributes{node="node1",name="site",value="a & b"} 1)",
      R"(morvane_pacemaker_node_attributes{node="node1",name="rack",value="7"} 1)",
      R"(morvane_pacemaker_resources{node="node1",resource="ip",role="started",managed="false",status="active",agent="ocf:heartbeat:IPaddr2",group="",clone=""} 1)",
      R"(morvane_pacemaker_resources{node="node1",resource="ip",role="started",managed="false",status="orphaned",agent="ocf:heartbeat:IPaddr2",group="",clone=""} 0)",
      R"(morvane_pacemaker_resources{node="node1",resource="ip",role="started",managed="false",status="blocked",agent="ocf:heartbeat:IPaddr2",group="",clone=""} 1)",
      R"(morvane_pacemaker_resources{node="node1",resource="ip",role="started",managed="false",status="failed",agent="ocf:heartbeat:IPaddr2",group="",clone=""} 1)",
      R"(morvane_pacemaker_resources{node="node1",resource="ip",role="started",managed="false",status="failure_ignored",agent="ocf:heartbeat:IPaddr2",group="",clone=""} 0)",
      R"(morvane_pacemaker_resources{node="node2",resource="db",role="promoted",managed="true",status="active",agent="ocf:pacemaker:Stateful",group="",clone="ms"} 1)",
      R"(morvane_pacemaker_resources{node="node2",resource="db",role="promoted",managed="true",status="orphaned",agent="ocf:pacemaker:Stateful",group="",clone="ms"} 1)",
      R"(morvane_pacemaker_resources{node="node2",resource="db",role="promoted",managed="true",status="blocked",agent="ocf:pacemaker:Stateful",group="",clone="ms"} 0)",
      R"(morvane_pacemaker_resources{node="node2",resource="db",role="promoted",managed="true",status="failed",agent="ocf:pacemaker:Stateful",group="",clone="ms"} 0)",
      R"(morvane_pacemaker_resources{node="node2",resource="db",role="promoted",managed="true",status="failure_ignored",agent="ocf:pacemaker:Stateful",group="",clone="ms"} 1)",
      R"(morvane_pacemaker_resources{node="",resource="fs",role="stopped",managed="true",status="active",agent="ocf:heartbeat:Filesystem",group="g1",clone=""} 0)",
      R"(morvane_pacemaker_resources{node="",resource="fs",role="stopped",managed="true",status="orphaned",agent="ocf:heartbeat:Filesystem",group="g1",clone=""} 0)",
      R"(morvane_pacemaker_resources{node="",resource="fs",role="stopped",managed="true",status="blocked",agent="ocf:heartbeat:Filesystem",group="g1",clone=""} 0)",
      R"(morvane_pacemaker_resources{node="",resource="fs",role="stopped",managed="true",status="failed",agent="ocf:heartbeat:Filesystem",group="g1",clone=""} 0)",
      R"(morvane_pacemaker_resources{node="",resource="fs",role="stopped",managed="true",status="failure_ignored",agent="ocf:heartbeat:Filesystem",group="g1",clone=""} 0)",
      R"(morvane_pacemaker_fail_count{node="node1",resource="ip"} inf)",
      R"(morvane_pacemaker_fail_count{node="node1",resource="fs"} 0)",
      R"(morvane_pacemaker_migration_threshold{node="node1",resource="ip"} 3)",
      R"(morvane_pacemaker_migration_threshold{node="node1",resource="fs"} 1000000)",
      R"(morvane_pacemaker_location_constraints{constraint="loc-inf",node="node1",resource="ip",role="Started"} inf)",
      R"(morvane_pacemaker_location_constraints{constraint="loc-bare",node="node2",resource="db",role=""} 0)",
      std::string(kLastChangeLine),
  };
  EXPECT_EQ(c.lines, want);
}

// Flags that are absent from a node element have to count as 0 and still produce their samples.
TEST_F(PacemakerCollectorTest, ReportsNodeFlags) {
  const auto two = Run(Status("<nodes><node name=\"n1\" online=\"true\" is_dc=\"true\" "
                              "type=\"member\"/><node name=\"n2\"/></nodes>"),
                       kEmptyCib);
  const auto nodes = Of(two, "nodes");
  // Two nodes with nine statuses each. It is an ASSERT because nodes[9] is read further down.
  ASSERT_EQ(nodes.size(), 18u);
  std::vector<std::string> ones;
  for (const auto& line : nodes) {
    // Looks at the value alone: the labels end in "}", so " 1" at the end of a line can only be a
    // sample value of 1.
    if (line.ends_with(" 1")) ones.push_back(line);
  }
  EXPECT_EQ(ones, (std::vector<std::string>{
                      R"(morvane_pacemaker_nodes{node="n1",type="member",status="online"} 1)",
                      R"(morvane_pacemaker_nodes{node="n1",type="member",status="dc"} 1)"}));
  // Index 9 is the first line of the second node, after the nine of n1. The n2 element has no type
  // attribute, which gives an empty label and does not drop the node.
  EXPECT_EQ(nodes[9], R"(morvane_pacemaker_nodes{node="n2",type="",status="online"} 0)");

  // Neither nodes nor cluster options: no node sample, both cluster flags 0, no error.
  const auto none = Run(Status(""), kEmptyCib);
  EXPECT_EQ(none.error, "");
  EXPECT_EQ(none.lines, (std::vector<std::string>{"morvane_pacemaker_stonith_enabled 0",
                                                  "morvane_pacemaker_maintenance_mode_enabled 0",
                                                  std::string(kLastChangeLine)}));
}

// The resource, node and clone (or group) of each "active" sample, one per reported entry.
std::vector<std::string> ReportedEntries(const std::vector<std::string>& lines) {
  std::vector<std::string> entries;
  for (const auto& line : lines) {
    // A resource entry produces five samples that differ only in status. Keeping the "active" one,
    // whatever its value, gives one line per entry, including entries that are not active.
    if (line.find("status=\"active\"") == std::string::npos) continue;
    auto label = [&](std::string_view name) {
      // Finds name=" and steps over it: for "node" in {node="node1",...} that is 4 characters plus
      // 2 for the equals sign and the quote, which lands on the n of node1. The label must be
      // present in the line, which holds for the resources metric; the result of find is not
      // checked.
      const auto at = line.find(std::string(name) + "=\"") + name.size() + 2;
      return line.substr(at, line.find('"', at) - at);
    };
    // Leaves out the managed and agent labels, so entries that differ only in those would look the
    // same here. An empty label leaves nothing after its mark, as in "t@ group= clone= role=".
    entries.push_back(fmt::format("{}@{} group={} clone={} role={}", label("resource"),
                                  label("node"), label("group"), label("clone"), label("role")));
  }
  return entries;
}

// A Prometheus series is identified by its labels, so entries whose labels are all equal must be
// merged, while any difference in node, clone, group or role keeps them apart. The input has 15
// resource elements, of which 9 remain.
TEST_F(PacemakerCollectorTest, ReportsEachSeriesOnce) {
  const auto c =
      Run(Status("<resources>"
                 // Equal top-level entries: one.
                 "<resource id=\"t\"/><resource id=\"t\"/>"
                 // Three equal instances placed nowhere: one.
                 "<clone id=\"c1\"><resource id=\"r\" role=\"Stopped\"/><resource id=\"r\" "
                 "role=\"Stopped\"/><resource id=\"r\" role=\"Stopped\"/></clone>"
                 // Instances on two nodes and one placed nowhere: each; a second instance on node1
                 // would repeat its series: skipped.
                 "<clone id=\"c2\"><resource id=\"r\"><node name=\"node1\"/></resource>"
                 "<resource id=\"r\"><node name=\"node2\"/></resource>"
                 "<resource id=\"r\" failed=\"true\"><node name=\"node1\"/></resource>"
                 "<resource id=\"r\" role=\"Stopped\"/></clone>"
                 // Another clone, the same instance as in c1: its own series. A role of its own
                 // makes another series; a flag alone does not, and the first entry wins.
                 "<clone id=\"c3\"><resource id=\"r\" role=\"Stopped\"/>"
                 "<resource id=\"r\" role=\"Stopped\" failed=\"true\" nodes_running_on=\"1\"/>"
                 "<resource id=\"r\" role=\"Starting\"/></clone>"
                 // Group entries likewise; the last node child names the node.
                 "<group id=\"g\"><resource id=\"m\" role=\"Started\"/><resource id=\"m\" "
                 "role=\"Started\"/><resource id=\"n\"><node name=\"a\"/><node name=\"b\"/>"
                 "</resource></group>"
                 "</resources>"),
          kEmptyCib);
  EXPECT_EQ(c.error, "");
  // The entries keep document order. Roles come out in lower case, "Stopped" as "stopped", and a
  // missing role stays empty. For n, which lists the nodes a and b, the last one is reported.
  EXPECT_EQ(ReportedEntries(c.lines), (std::vector<std::string>{
                                          "t@ group= clone= role=",
                                          "r@ group= clone=c1 role=stopped",
                                          "r@node1 group= clone=c2 role=",
                                          "r@node2 group= clone=c2 role=",
                                          "r@ group= clone=c2 role=stopped",
                                          "r@ group= clone=c3 role=stopped",
                                          "r@ group= clone=c3 role=starting",
                                          "m@ group=g clone= role=started",
                                          "n@b group=g clone= role=",
                                      }));
  // Nine entries with five statuses each. This also shows that a merged entry adds no stray status
  // lines of its own.
  EXPECT_EQ(Of(c, "resources").size(), 45u);
  // The first entry of c3 wins: its instance has not failed.
  EXPECT_TRUE(
      std::find(
          c.lines.begin(), c.lines.end(),
          R"(morvane_pacemaker_resources{node="",resource="r",role="stopped",managed="false",status="failed",agent="",group="",clone="c3"} 0)") !=
      c.lines.end());
}

// A fail count of 1000000 or more is reported as infinity, while a migration threshold keeps its
// number whatever its size. The values sit on both sides of the limit: 999999 stays, 1000000 and
// 5000000 become inf, and the negative -5 passes through unchanged.
TEST_F(PacemakerCollectorTest, MapsFailCountsButNotThresholds) {
  const auto c = Run(Status("<node_history><node name=\"n\">"
                            "<resource_history id=\"a\" fail-count=\"999999\" "
                            "migration-threshold=\"1000000\"/>"
                            "<resource_history id=\"b\" fail-count=\"1000000\" "
                            "migration-threshold=\"2000000\"/>"
                            "<resource_history id=\"c\" fail-count=\"5000000\"/>"
                            "<resource_history id=\"d\" fail-count=\"-5\" "
                            "migration-threshold=\"-1\"/>"
                            "</node></node_history>"),
                     kEmptyCib);
  EXPECT_EQ(
      Of(c, "fail_count"),
      (std::vector<std::string>{R"(morvane_pacemaker_fail_count{node="n",resource="a"} 999999)",
                                R"(morvane_pacemaker_fail_count{node="n",resource="b"} inf)",
                                R"(morvane_pacemaker_fail_count{node="n",resource="c"} inf)",
                                R"(morvane_pacemaker_fail_count{node="n",resource="d"} -5)"}));
  // The same 1000000 that is inf as a fail count stays a plain number here. Resource c has no
  // threshold attribute and reports 0; its sample is still sent.
  EXPECT_EQ(Of(c, "migration_threshold"),
            (std::vector<std::string>{
                R"(morvane_pacemaker_migration_threshold{node="n",resource="a"} 1000000)",
                R"(morvane_pacemaker_migration_threshold{node="n",resource="b"} 2000000)",
                R"(morvane_pacemaker_migration_threshold{node="n",resource="c"} 0)",
                R"(morvane_pacemaker_migration_threshold{node="n",resource="d"} -1)"}));
}

// Checks how the text of a score becomes a number, including text that is no score at all.
TEST_F(PacemakerCollectorTest, ReadsLocationScores) {
  struct Case {
    std::string score;
    std::string value;
  };
  // Only the exact spellings INFINITY and -INFINITY give infinities; +INFINITY and the lower-case
  // form count as unreadable and give 0. Otherwise the whole text must be an integer with an
  // optional sign, so blanks, a fraction or a lone minus give 0 as well. An integer too large for
  // 64 bits is held at the limit: 99999999999999999999 gives the same 9.223372036854776e+18 as
  // 9223372036854775807. A trailing x makes even that one unreadable, so the result is 0 and not
  // the limit.
  const Case cases[] = {
      {"INFINITY", "inf"},
      {"-INFINITY", "-inf"},
      {"100", "100"},
      {"-50", "-50"},
      {"+7", "7"},
      {"-0", "0"},
      {"+INFINITY", "0"},
      {"infinity", "0"},
      {"", "0"},
      {"abc", "0"},
      {" 5", "0"},
      {"5 ", "0"},
      {"-", "0"},
      {"1.5", "0"},
      {"9223372036854775807", "9.223372036854776e+18"},
      {"99999999999999999999", "9.223372036854776e+18"},
      {"-99999999999999999999", "-9.223372036854776e+18"},
      {"99999999999999999999x", "0"},
  };
  std::string constraints;
  std::vector<std::string> want;
  // Puts all scores into one CIB, so a single collection covers them and shows that an unreadable
  // score does not disturb its neighbours.
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The index makes each constraint id, and so each series, distinct. With equal ids the
    // repeated-series check in Run would fail.
    constraints += fmt::format(
        "<rsc_location id=\"c{}\" rsc=\"r\" node=\"n\" role=\"Promoted\" "
        "score=\"{}\"/>",
        i, cases[i].score);
    // Doubled braces are how fmt writes literal ones, so the text keeps the label braces and only
    // the two single pairs are filled in.
    want.push_back(
        fmt::format("morvane_pacemaker_location_constraints{{constraint=\"c{}\","
                    "node=\"n\",resource=\"r\",role=\"Promoted\"}} {}",
                    i, cases[i].value));
  }
  const auto c = Run(Status(""), "<cib><configuration><constraints>" + constraints +
                                     "</constraints></configuration></cib>");
  // An unreadable score is reported as 0 and is not an error of the collection.
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(Of(c, "location_constraints"), want);
}

// The time text names no zone, so the expected numbers hold only if it is read as UTC, whatever
// zone the test machine is set to.
TEST_F(PacemakerCollectorTest, ReadsTheLastChangeAsUTC) {
  struct Case {
    std::string time;
    std::string line;
  };
  // Besides the usual form, a one-digit day may be padded with a second space or not, and the case
  // of day and month names does not matter: both 2015 spellings give 1420448587.
  const Case cases[] = {
      {"Tue Jan 30 10:52:56 2024", std::string(kLastChangeLine)},
      {"Mon Jan  5 09:03:07 2015", "morvane_pacemaker_config_last_change 1420448587 counter"},
      {"mon jan 5 09:03:07 2015", "morvane_pacemaker_config_last_change 1420448587 counter"},
  };
  for (const auto& c : cases) {
    // Builds its own document because Status already contains a last_change with a fixed time.
    const auto got = Run(
        "<crm_mon><summary><last_change time=\"" + c.time + "\"/></summary></crm_mon>", kEmptyCib);
    EXPECT_EQ(got.error, "") << c.time;
    EXPECT_EQ(Of(got, "config_last_change"), std::vector<std::string>{c.line}) << c.time;
  }
}

// What one collection sends and returns when each step fails.
TEST_F(PacemakerCollectorTest, FailureTable) {
  const std::string status = Fixture("pacemaker/crm_mon-handmade.xml");
  const std::string cib = Fixture("pacemaker/cibadmin-handmade.xml");
  // The tail of these messages is taken from ParseAsctime at run time, so the test pins the
  // wrapping text and not the wording of the parser.
  const std::string badDate = "could not record CIB last change: could not parse date: ";
  struct Case {
    std::string name;
    std::string crmMon;
    int crmMonStatus;
    std::string cib;
    int cibStatus;
    std::string error;
    // How many samples were sent before the error, which tells at what stage the collection
    // stopped.
    size_t samples;
  };
  // If either tool fails or its output cannot be parsed, nothing is sent, not even the samples of
  // a crm_mon document that was read well before cibadmin failed. The exit status counts even when
  // the output is complete, as in the first row. An unreadable last change is noticed only at the
  // end, so all other samples are out by then: 2 cluster flags, 9 lines for the one node and 2
  // location constraints make 13, and without a node 4.
  const Case cases[] = {
      {"crm_mon fails", status, 1, cib, 0,
       "crm_mon parser error: error while executing crm_mon: exit status 1", 0},
      {"crm_mon prints nothing", "", 0, cib, 0,
       "crm_mon parser error: error while parsing crm_mon XML output: EOF", 0},
      {"crm_mon prints a bad boolean", "<crm_mon><nodes><node online=\"yes\"/></nodes></crm_mon>",
       0, cib, 0,
       "crm_mon parser error: error while parsing crm_mon XML output: line 1: attribute online "
       "of node: invalid boolean \"yes\"",
       0},
      {"cibadmin fails", status, 0, cib, 102,
       "cibadmin parser error: error while executing cibadmin: exit status 102", 0},
      {"cibadmin is cut short", status, 0, "<cib><configuration>", 0,
       "cibadmin parser error: could not parse cibadmin status from XML: XML syntax error on "
       "line 1: unexpected EOF",
       0},
      {"no last change", "<crm_mon><nodes><node name=\"n\"/></nodes></crm_mon>", 0, cib, 0,
       badDate + text::ParseAsctime("").error().Text(), 2 + 9 + 2},
      {"another date format",
       "<crm_mon><summary><last_change time=\"2024-01-30 10:52:56Z\"/></summary></crm_mon>", 0, cib,
       0, badDate + text::ParseAsctime("2024-01-30 10:52:56Z").error().Text(), 2 + 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case lists each status next to its tool's output, while Run takes both outputs first and
    // then both statuses.
    const auto got = Run(c.crmMon, c.cib, c.crmMonStatus, c.cibStatus);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.lines.size(), c.samples);
    // A last change that cannot be read must leave no sample at all, not one with a value of 0.
    EXPECT_TRUE(Of(got, "config_last_change").empty());
  }
}

// Runs captures from two Pacemaker versions through the same expectations, since they write times
// and exit texts differently but must lead to the same metrics.
TEST_F(PacemakerCollectorTest, ReportsFencingHistoryAndFailedOperations) {
  const std::string cib = Fixture("pacemaker/cibadmin-healthy.xml");
  struct Case {
    std::string fixture;
    std::vector<std::string> want;
  };
  // The failed count and the pending flag are sent for each target in the history, even when they
  // are 0. The two timestamps appear only if such an event exists: there is no last failure line
  // until a fencing has failed, and an earlier success stays visible beside later failures.
  const Case cases[] = {
      // A node fenced after a partition, then fencing refused ten times, then one pending.
      {"pacemaker/crm_mon-2.1-fenced.xml",
       {R"(morvane_pacemaker_fence_last_success_timestamp_seconds{target="node3"} 1797369781)",
        R"(morvane_pacemaker_fence_failed_events{target="node3"} 0)",
        R"(morvane_pacemaker_fence_pending{target="node3"} 0)"}},
      {"pacemaker/crm_mon-2.1-fence-failing.xml",
       {R"(morvane_pacemaker_fence_last_success_timestamp_seconds{target="node3"} 1797369781)",
        R"(morvane_pacemaker_fence_last_failure_timestamp_seconds{target="node3"} 1797369832)",
        R"(morvane_pacemaker_fence_failed_events{target="node3"} 10)",
        R"(morvane_pacemaker_fence_pending{target="node3"} 0)"}},
      {"pacemaker/crm_mon-2.1-fence-pending.xml",
       {R"(morvane_pacemaker_fence_last_success_timestamp_seconds{target="node3"} 1797369781)",
        R"(morvane_pacemaker_fence_failed_events{target="node3"} 0)",
        R"(morvane_pacemaker_fence_pending{target="node3"} 1)"}},
      // The same on Pacemaker 3.0.0, which writes microseconds.
      {"pacemaker/crm_mon-3.0-fenced.xml",
       {R"(morvane_pacemaker_fence_last_success_timestamp_seconds{target="node3"} 1797370307.701116)",
        R"(morvane_pacemaker_fence_failed_events{target="node3"} 0)",
        R"(morvane_pacemaker_fence_pending{target="node3"} 0)"}},
      {"pacemaker/crm_mon-3.0-fence-failing.xml",
       {R"(morvane_pacemaker_fence_last_success_timestamp_seconds{target="node3"} 1797370307.701116)",
        R"(morvane_pacemaker_fence_last_failure_timestamp_seconds{target="node3"} 1797370359.189116)",
        R"(morvane_pacemaker_fence_failed_events{target="node3"} 10)",
        R"(morvane_pacemaker_fence_pending{target="node3"} 0)"}},
      {"pacemaker/crm_mon-3.0-fence-pending.xml",
       {R"(morvane_pacemaker_fence_last_success_timestamp_seconds{target="node3"} 1797370307.701116)",
        R"(morvane_pacemaker_fence_failed_events{target="node3"} 0)",
        R"(morvane_pacemaker_fence_pending{target="node3"} 1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto got = Run(Fixture(c.fixture), cib);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(Fencing(got), c.want);
    // The failed monitor simulated before the partition stays in every later capture; 2.1.5 calls
    // its exit "error", 3.0.0 "Error occurred", and both give exit code 1.
    const std::string failedAt =
        c.fixture.find("-2.1-") != std::string::npos ? "1797369766" : "1797370291";
    // The raw string ends with a brace and a space, so appending failedAt completes the line.
    // Comparing the whole vector also makes sure that this is the only failed operation in the
    // capture.
    EXPECT_EQ(
        Of(got, "failed_operation_timestamp_seconds"),
        std::vector<std::string>{
            R"(morvane_pacemaker_failed_operation_timestamp_seconds{node="node2",resource="dummy",operation="asyncmon",interval="0",exit_code="1",exit_reason="Simulated failure"} )" +
            failedAt});
  }

  // The one-node lab's failures: the resource is the key without "_<task>_<interval>".
  const auto failed =
      Run(Fixture("pacemaker/crm_mon-failed.xml"), Fixture("pacemaker/cibadmin-failed.xml"));
  // The labels task and interval come from their own attributes, and the resource is what precedes
  // them in the key. Resource names with hyphens, such as grp1-b, come through whole.
  EXPECT_EQ(
      Of(failed, "failed_operation_timestamp_seconds"),
      (std::vector<std::string>{
          R"(morvane_pacemaker_failed_operation_timestamp_seconds{node="node1",resource="dummy1",operation="monitor",interval="10000",exit_code="7",exit_reason=""} 1797303235)",
          R"(morvane_pacemaker_failed_operation_timestamp_seconds{node="node1",resource="grp1-b",operation="asyncmon",interval="0",exit_code="1",exit_reason="Simulated failure"} 1797303228)",
          R"(morvane_pacemaker_failed_operation_timestamp_seconds{node="node1",resource="dummy-failstart",operation="start",interval="0",exit_code="1",exit_reason=""} 1797303228)",
          R"(morvane_pacemaker_failed_operation_timestamp_seconds{node="node1",resource="dummy-block",operation="monitor",interval="5000",exit_code="7",exit_reason=""} 1797303234)",
      }));
  // Failed resource operations must not turn up as fencing failures of the node.
  EXPECT_TRUE(Fencing(failed).empty());
}

// A time that cannot be read must cost only the sample that needs it: the collection goes on
// without an error and the event still counts.
TEST_F(PacemakerCollectorTest, SkipsUnreadableTimesAndRepeatedFailures) {
  // The third event of target a uses the asctime form, which is not accepted here; had it been
  // read, its 20:30:00 would have been the latest success. The two web failures have equal labels
  // and differ only in time. The key "odd-key" does not end in "_stop_0", and the time "never"
  // cannot be read.
  const auto got = Run(Status(R"(
      <fence_history>
        <fence_event target="a" status="success" completed="2026-12-15 20:18:34Z"/>
        <fence_event target="a" status="success" completed="2026-12-15 20:21:24.813051Z"/>
        <fence_event target="a" status="success" completed="Tue Dec 15 20:30:00 2026"/>
        <fence_event target="b" status="failed" completed="yesterday"/>
        <fence_event target="c" status="failed"/>
        <fence_event target="c" status="pending"/>
      </fence_history>
      <failures>
        <failure op_key="web_monitor_20000" node="n1" task="monitor" interval="20000" exitcode="7"
                 last-rc-change="2026-12-15 20:21:24.813051Z"/>
        <failure op_key="web_monitor_20000" node="n1" task="monitor" interval="20000" exitcode="7"
                 last-rc-change="2026-12-15 20:25:00Z"/>
        <failure op_key="odd-key" node="n1" task="stop" interval="0" exitcode="1"
                 last-rc-change="2026-12-15 20:18:34Z"/>
        <failure op_key="db_start_0" node="n2" task="start" interval="0" exitcode="1"
                 last-rc-change="never"/>
      </failures>)"),
                       kEmptyCib);
  EXPECT_EQ(got.error, "");
  // Target a reports the later of its two readable successes, 20:21:24.813051, with the fraction
  // kept. Targets b and c each count one failure but have no last failure line, because the time
  // is unreadable in one and absent in the other. Target c is also pending, so one target can have
  // both at once.
  EXPECT_EQ(
      Fencing(got),
      (std::vector<std::string>{
          R"(morvane_pacemaker_fence_last_success_timestamp_seconds{target="a"} 1797366084.813051)",
          R"(morvane_pacemaker_fence_failed_events{target="a"} 0)",
          R"(morvane_pacemaker_fence_pending{target="a"} 0)",
          R"(morvane_pacemaker_fence_failed_events{target="b"} 1)",
          R"(morvane_pacemaker_fence_pending{target="b"} 0)",
          R"(morvane_pacemaker_fence_failed_events{target="c"} 1)",
          R"(morvane_pacemaker_fence_pending{target="c"} 1)",
      }));
  // For web the first entry wins although the second is later; sending both would repeat the
  // series. With no suffix to remove, the whole of "odd-key" becomes the resource. The db failure
  // has no usable time and is left out, since the time is the value of the sample.
  EXPECT_EQ(
      Of(got, "failed_operation_timestamp_seconds"),
      (std::vector<std::string>{
          R"(morvane_pacemaker_failed_operation_timestamp_seconds{node="n1",resource="web",operation="monitor",interval="20000",exit_code="7",exit_reason=""} 1797366084.813051)",
          R"(morvane_pacemaker_failed_operation_timestamp_seconds{node="n1",resource="odd-key",operation="stop",interval="0",exit_code="1",exit_reason=""} 1797365914)",
      }));
}

// Collect returns nothing, unlike CollectWithError, so a failure shows only as missing samples.
// The document has no last_change, which makes the collection fail at its final step.
TEST_F(PacemakerCollectorTest, CollectDropsTheError) {
  auto collector = PacemakerCollector::NewCollector(
      tools_.Tool("crm_mon",
                  "<crm_mon><summary><cluster_options stonith-enabled=\"1\"/>"
                  "</summary></crm_mon>"),
      tools_.Tool("cibadmin", kEmptyCib), false);
  ASSERT_TRUE(collector);
  testsupport::CollectingSink sink;
  (*collector)->Collect(sink);
  // Both cluster flags were sent before the failure and stay in the sink. The attribute value "1"
  // counts as true, and the missing maintenance option as 0.
  EXPECT_EQ(testsupport::Lines(sink.samples),
            (std::vector<std::string>{"morvane_pacemaker_stonith_enabled 1",
                                      "morvane_pacemaker_maintenance_mode_enabled 0"}));
}

// Compares whole lines, so a line with the right labels but another value does not count as found.
bool Has(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The captured outputs of a real cluster.
TEST_F(PacemakerCollectorTest, ReportsCapturedClusters) {
  const auto failed =
      Run(Fixture("pacemaker/crm_mon-failed.xml"), Fixture("pacemaker/cibadmin-failed.xml"));
  EXPECT_EQ(failed.error, "");
  // A list of all fail counts, so resources that never failed must appear with 0. The failed start
  // of dummy-failstart shows as inf, while dummy-block has a count of 1.
  EXPECT_EQ(Of(failed, "fail_count"),
            (std::vector<std::string>{
                R"(morvane_pacemaker_fail_count{node="node1",resource="dummy1"} 1)",
                R"(morvane_pacemaker_fail_count{node="node1",resource="dummy2"} 0)",
                R"(morvane_pacemaker_fail_count{node="node1",resource="grp1-a"} 0)",
                R"(morvane_pacemaker_fail_count{node="node1",resource="grp1-b"} 2)",
                R"(morvane_pacemaker_fail_count{node="node1",resource="cl-rsc"} 0)",
                R"(morvane_pacemaker_fail_count{node="node1",resource="stateful-rsc"} 0)",
                R"(morvane_pacemaker_fail_count{node="node1",resource="dummy-failstart"} inf)",
                R"(morvane_pacemaker_fail_count{node="node1",resource="dummy-block"} 1)",
            }));
  // Spot checks in place of a full list: one resource can be failed and blocked at the same time,
  // each as its own sample with value 1.
  for (
      const std::string_view line : {
          R"(morvane_pacemaker_resources{node="node1",resource="dummy-block",role="started",managed="false",status="failed",agent="ocf:pacemaker:Dummy",group="",clone=""} 1)",
          R"(morvane_pacemaker_resources{node="node1",resource="dummy-block",role="started",managed="false",status="blocked",agent="ocf:pacemaker:Dummy",group="",clone=""} 1)",
          R"(morvane_pacemaker_migration_threshold{node="node1",resource="dummy1"} 3)",
      }) {
    EXPECT_TRUE(Has(failed.lines, line)) << line;
  }

  const auto variety =
      Run(Fixture("pacemaker/crm_mon-variety.xml"), Fixture("pacemaker/cibadmin-variety.xml"));
  EXPECT_EQ(variety.error, "");
  // Covers forms the handmade fixture may not show: instances of a unique clone keep their :0 and
  // :1 suffixes and are separate resources, and a stopped group member has an empty node label and
  // value 0 for active.
  for (
      const std::string_view line : {
          R"(morvane_pacemaker_resources{node="node1",resource="stateful-rsc",role="unpromoted",managed="true",status="active",agent="ocf:pacemaker:Stateful",group="",clone="ms-stateful"} 1)",
          R"(morvane_pacemaker_resources{node="node1",resource="cl-unique-rsc:0",role="started",managed="true",status="active",agent="ocf:pacemaker:Dummy",group="",clone="cl-unique"} 1)",
          R"(morvane_pacemaker_resources{node="node1",resource="cl-unique-rsc:1",role="started",managed="true",status="active",agent="ocf:pacemaker:Dummy",group="",clone="cl-unique"} 1)",
          R"(morvane_pacemaker_resources{node="",resource="grp1-a",role="stopped",managed="true",status="active",agent="ocf:pacemaker:Dummy",group="grp1",clone=""} 0)",
          R"(morvane_pacemaker_resources{node="node1",resource="dummy2",role="started",managed="false",status="active",agent="ocf:heartbeat:Dummy",group="",clone=""} 1)",
          R"(morvane_pacemaker_node_attributes{node="node1",name="foo",value="bar"} 1)",
          R"(morvane_pacemaker_node_attributes{node="node1",name="lab-transient",value="42"} 1)",
          "morvane_pacemaker_config_last_change 1797303285 counter",
      }) {
    EXPECT_TRUE(Has(variety.lines, line)) << line;
  }
  // Constraints are sent in a fixed order with the role as written, so "Started" keeps its capital
  // here while the resources metric uses lower case. A constraint without a role gets an empty
  // label.
  EXPECT_EQ(
      Of(variety, "location_constraints"),
      (std::vector<std::string>{
          R"(morvane_pacemaker_location_constraints{constraint="loc-dummy1-inf",node="node1",resource="dummy1",role=""} inf)",
          R"(morvane_pacemaker_location_constraints{constraint="loc-dummy2-100",node="node1",resource="dummy2",role=""} 100)",
          R"(morvane_pacemaker_location_constraints{constraint="loc-banned-neginf",node="node1",resource="dummy-banned",role=""} -inf)",
          R"(morvane_pacemaker_location_constraints{constraint="cli-ban-grp1-on-node1",node="node1",resource="grp1",role="Started"} -inf)",
      }));
  // Eleven reported entries with five statuses each.
  EXPECT_EQ(Of(variety, "resources").size(), 5u * 11);

  // Without quorum every anonymous clone instance is listed twice, placed nowhere: once each.
  const auto noquorum =
      Run(Fixture("pacemaker/crm_mon-noquorum.xml"), Fixture("pacemaker/cibadmin-noquorum.xml"));
  EXPECT_EQ(noquorum.error, "");
  // Both nodes are still listed without quorum, with nine statuses each.
  EXPECT_EQ(Of(noquorum, "nodes").size(), 18u);
  // The texts use the format of ReportedEntries. Nothing follows the @ because the stopped
  // instances have no node.
  for (const std::string_view entry : {"cl-rsc@ group= clone=cl-dummy role=stopped",
                                       "stateful-rsc@ group= clone=ms-stateful role=stopped"}) {
    const auto entries = ReportedEntries(noquorum.lines);
    // Counts instead of calling Has, which would also be satisfied by a repeated entry.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), entry), 1) << entry;
  }
  // With a peer down the instance on node1 and the one placed nowhere are both reported.
  const auto twoNode =
      Run(Fixture("pacemaker/crm_mon-two_node.xml"), Fixture("pacemaker/cibadmin-healthy.xml"));
  EXPECT_EQ(twoNode.error, "");
  const auto entries = ReportedEntries(twoNode.lines);
  // The two instances differ in node and role, so merging equal entries must not drop either of
  // them.
  EXPECT_TRUE(Has(entries, "cl-rsc@node1 group= clone=cl-dummy role=started"));
  EXPECT_TRUE(Has(entries, "cl-rsc@ group= clone=cl-dummy role=stopped"));

  // Maintenance of the whole cluster shows in its own flag, while maintenance of one node, in the
  // next capture, shows in that node's status sample. Both are checked because they are separate
  // inputs with similar names.
  const auto maintenance = Run(Fixture("pacemaker/crm_mon-maintenance.xml"),
                               Fixture("pacemaker/cibadmin-maintenance.xml"));
  EXPECT_TRUE(Has(maintenance.lines, "morvane_pacemaker_maintenance_mode_enabled 1"));
  const auto nodeMaintenance = Run(Fixture("pacemaker/crm_mon-node-maintenance.xml"),
                                   Fixture("pacemaker/cibadmin-node-maintenance.xml"));
  EXPECT_TRUE(Has(nodeMaintenance.lines,
                  R"(morvane_pacemaker_nodes{node="node1",type="member",status="maintenance"} 1)"));
  const auto standby =
      Run(Fixture("pacemaker/crm_mon-standby.xml"), Fixture("pacemaker/cibadmin-standby.xml"));
  EXPECT_TRUE(Has(standby.lines,
                  R"(morvane_pacemaker_nodes{node="node1",type="member",status="standby"} 1)"));
  // Goes through pointers so that the three collections are not copied into the list.
  for (const auto* c : {&maintenance, &nodeMaintenance, &standby}) EXPECT_EQ(c->error, "");
}

}  // namespace
}  // namespace morvane::pacemaker
