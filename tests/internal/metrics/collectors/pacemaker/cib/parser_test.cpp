/*
 * Checks how a CIB document, Pacemaker's cluster configuration in XML, is decoded into a Root
 * record, and how cibAdminParser runs its tool and reports failures. Decode is given fixtures and
 * inline XML, and Dump turns the record into lines so that one vector comparison covers it. The
 * parser test instead writes small scripts through FakeTools, runs them and looks at the record or
 * error that comes back.
 */
#include "internal/metrics/collectors/pacemaker/cib/parser.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/metrics/collectors/pacemaker/fake_tools.h"

namespace morvane::pacemaker::cib {
namespace {

using pacemakertest::FakeTools;
using pacemakertest::Fixture;

// Appends to the caller's lines, so the attributes land under whichever entry was pushed just
// before; call it right after that entry. The kind word keeps instance and meta attributes apart,
// as both have the same type. Absent fields leave gaps: an nvpair with only the name "a" gives "
// meta  a=".
void DumpAttributes(std::vector<std::string>& lines, std::string_view kind,
                    const std::vector<Attribute>& list) {
  for (const auto& a : list)
    lines.push_back(fmt::format("  {} {} {}={}", kind, a.Id, a.Name, a.Value));
}

// Serves standalone primitives and the one held by a clone or master. The indent applies to the
// primitive's own line only; its attributes and operations start with two spaces either way.
void DumpPrimitive(std::vector<std::string>& lines, std::string_view indent, const Primitive& p) {
  lines.push_back(
      fmt::format("{}primitive {} {}:{}:{}", indent, p.Id, p.Class, p.Provider, p.Type));
  DumpAttributes(lines, "instance", p.InstanceAttributes);
  DumpAttributes(lines, "meta", p.MetaAttributes);
  for (const auto& op : p.Operations) {
    lines.push_back(fmt::format("  op {} {} role={} interval={} timeout={}", op.Id, op.Name,
                                op.Role, op.Interval, op.Timeout));
  }
}

// Every field of the record, one line per entry.
std::vector<std::string> Dump(const Root& root) {
  // Lines come in the fixed order of the code below, not in document order, and expected lists
  // have to follow it.
  const Configuration& c = root.Configuration;
  std::vector<std::string> lines;
  DumpAttributes(lines, "property", c.CrmConfig.ClusterProperties);
  for (const auto& n : c.Nodes) {
    lines.push_back(fmt::format("node {} {}", n.Id, n.Uname));
    DumpAttributes(lines, "instance", n.InstanceAttributes);
  }
  for (const auto& p : c.Resources.Primitives) DumpPrimitive(lines, "", p);
  // Masters and clones have the same shape, so one loop writes both, masters first. The loop
  // variable is a const char*, hence the string_view: a plain == would compare addresses.
  for (const auto* kind : {"master", "clone"}) {
    const auto& list =
        std::string_view(kind) == "master" ? c.Resources.Masters : c.Resources.Clones;
    for (const auto& clone : list) {
      lines.push_back(fmt::format("{} {}", kind, clone.Id));
      DumpAttributes(lines, "meta", clone.MetaAttributes);
      // A clone holds its primitive by value, so this line is written even when none was read, as
      // "  primitive  ::".
      DumpPrimitive(lines, "  ", clone.Primitive);
    }
  }
  for (const auto& l : c.Constraints.RscLocations) {
    lines.push_back(fmt::format("location {} node={} rsc={} role={} score={}", l.Id, l.Node,
                                l.Resource, l.Role, l.Score));
  }
  return lines;
}

// The value "lab <1>" can only be written escaped in XML, so that line also shows that references
// in attributes are resolved. The location loc-bare dumps with an empty role and score rather than
// with defaults.
TEST(DecodeTest, ReadsEveryField) {
  auto root = Decode(Fixture("pacemaker/cibadmin-handmade.xml"));
  ASSERT_TRUE(root) << root.error().Text();
  const std::vector<std::string> want = {
      "  property o1 stonith-enabled=true",
      "  property o2 cluster-name=lab <1>",
      "node 1 node1",
      "  instance n1-site site=a",
      "node 2 node2",
      "primitive ip ocf:heartbeat:IPaddr2",
      "  instance ip-addr ip=10.0.0.1",
      "  meta ip-mt migration-threshold=3",
      "  op ip-mon monitor role=Started interval=10s timeout=20s",
      "master ms-db",
      "  meta ms-max promoted-max=1",
      "  primitive db ocf:pacemaker:Stateful",
      "clone cl-group",
      "  primitive  ::",
      "location loc-inf node=node1 rsc=ip role=Started score=INFINITY",
      "location loc-bare node=node2 rsc=db role= score=",
  };
  EXPECT_EQ(Dump(*root), want);
}

// A clone has room for one primitive, so a second element is read over the first. Its type
// replaces Dummy with Other, the id it lacks stays "p", and its meta attribute is appended,
// leaving both a and b.
TEST(DecodeTest, MergesARepeatedPrimitiveOfAClone) {
  auto root = Decode(
      "<cib><configuration><resources><clone id=\"c\">"
      "<primitive id=\"p\" type=\"Dummy\"><meta_attributes><nvpair name=\"a\"/></meta_attributes>"
      "</primitive>"
      "<primitive type=\"Other\"><meta_attributes><nvpair name=\"b\"/></meta_attributes>"
      "</primitive>"
      "</clone></resources></configuration></cib>");
  ASSERT_TRUE(root) << root.error().Text();
  EXPECT_EQ(Dump(*root), (std::vector<std::string>{"clone c", "  primitive p ::Other",
                                                   "  meta  a=", "  meta  b="}));
}

// Reading ends with the root element, so the garbage behind it, stray "<" included, does no harm.
// Scores are kept as text, which is why "+INFINITY" keeps its sign, and &#233; becomes the two
// UTF-8 bytes C3 A9.
TEST(DecodeTest, FailsOnlyOnMalformedXML) {
  auto odd = Decode(
      "<cib><configuration><constraints>"
      "<rsc_location id=\"x\" score=\"+INFINITY\" role=\"&#233;\"/>"
      "</constraints></configuration></cib> trailing garbage <");
  ASSERT_TRUE(odd) << odd.error().Text();
  EXPECT_EQ(Dump(*odd),
            (std::vector<std::string>{"location x node= rsc= role=\xC3\xA9 score=+INFINITY"}));

  for (const auto& [doc, error] : std::vector<std::pair<std::string, std::string>>{
           {"", "EOF"},
           {"<cib>\n<configuration><constraints><rsc_loc",
            "XML syntax error on line 2: unexpected EOF"},
           {"<cib><configuration></cib>", "XML syntax error on line 1: mismatched tag"},
       }) {
    auto root = Decode(doc);
    ASSERT_FALSE(root) << doc;
    EXPECT_EQ(root.error().Text(), error);
  }
}

TEST(DecodeTest, ReadsCapturedOutputs) {
  auto variety = Decode(Fixture("pacemaker/cibadmin-variety.xml"));
  ASSERT_TRUE(variety) << variety.error().Text();
  const Configuration& c = variety->Configuration;
  std::vector<std::string> locations;
  for (const auto& l : c.Constraints.RscLocations) {
    // The role is empty for the first three locations, which shows as two spaces in a row in the
    // expected text.
    locations.push_back(fmt::format("{} {} {} {} {}", l.Id, l.Node, l.Resource, l.Role, l.Score));
  }
  EXPECT_EQ(locations, (std::vector<std::string>{
                           "loc-dummy1-inf node1 dummy1  INFINITY",
                           "loc-dummy2-100 node1 dummy2  100",
                           "loc-banned-neginf node1 dummy-banned  -INFINITY",
                           "cli-ban-grp1-on-node1 node1 grp1 Started -INFINITY",
                       }));
  EXPECT_EQ(c.CrmConfig.ClusterProperties.size(), 8u);
  EXPECT_EQ(c.Resources.Primitives.size(), 5u);  // the group's two are not among them
  // The size is asserted, not just expected, because the next checks index into the list and would
  // run past the end of a shorter one.
  ASSERT_EQ(c.Resources.Clones.size(), 3u);
  EXPECT_EQ(c.Resources.Clones[1].Primitive.Operations.size(), 2u);
  EXPECT_EQ(c.Resources.Clones[1].Primitive.Operations[0].Role, "Promoted");
  ASSERT_EQ(c.Nodes.size(), 1u);
  ASSERT_EQ(c.Nodes[0].InstanceAttributes.size(), 1u);  // status attributes are not read
  EXPECT_EQ(c.Nodes[0].InstanceAttributes[0].Value, "bar");

  // For these captures it is enough that they decode; the state in the message tells which one did
  // not.
  for (const char* state :
       {"healthy", "failed", "maintenance", "node-maintenance", "standby", "noquorum"}) {
    auto root = Decode(Fixture(std::string("pacemaker/cibadmin-") + state + ".xml"));
    EXPECT_TRUE(root) << state << ": " << root.error().Text();
  }
}

TEST(ParseTest, RunsCibadminAndReportsItsFailures) {
  const FakeTools tools;
  const std::string echo = tools.Path("echo-args");
  // The script returns its argument count and first two arguments as the id of a location, so the
  // command line can be read from the decoded record. The stream is a temporary that is closed at
  // the end of this statement; running a script still open for writing can fail. The chmod then
  // makes it executable.
  std::ofstream(echo) << "#!/bin/sh\nprintf '<cib><configuration><constraints><rsc_location "
                         "id=\"%s\"/></constraints></configuration></cib>' \"$#:$1:$2\"\n";
  ::chmod(echo.c_str(), 0755);
  auto ok = cibAdminParser(echo).Parse();
  ASSERT_TRUE(ok) << ok.error().Text();
  ASSERT_EQ(ok->Configuration.Constraints.RscLocations.size(), 1u);
  EXPECT_EQ(ok->Configuration.Constraints.RscLocations[0].Id, "2:--query:--local");

  struct Case {
    std::string path;
    std::string error;
  };
  // The first row has a valid document but exit status 102, and the status decides. The other rows
  // give no status and fail in decoding, so their text has the other prefix, followed by the
  // decoder's own error.
  const Case cases[] = {
      {tools.Tool("down", Fixture("pacemaker/cibadmin-healthy.xml"), 102),
       "error while executing cibadmin: exit status 102"},
      {tools.Tool("empty", ""), "could not parse cibadmin status from XML: EOF"},
      {tools.Tool("cut", "<cib><configuration>"),
       "could not parse cibadmin status from XML: XML syntax error on line 1: unexpected EOF"},
  };
  for (const auto& c : cases) {
    auto root = cibAdminParser(c.path).Parse();
    ASSERT_FALSE(root) << c.path;
    EXPECT_EQ(root.error().Text(), c.error);
  }
  // No script is written at this path, so the tool cannot be started. Only the prefix is compared;
  // the reason behind it is left open.
  auto missing = cibAdminParser(tools.Path("missing")).Parse();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Text().starts_with("error while executing cibadmin: "))
      << missing.error().Text();
}

}  // namespace
}  // namespace morvane::pacemaker::cib
