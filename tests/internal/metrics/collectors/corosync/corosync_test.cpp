/*
 * Runs CorosyncCollector against shell scripts that take the place of its three command line
 * tools, so real processes, exit statuses and standard error go through a collection. The fixture
 * writes the scripts, New builds a collector from their paths, and Collect turns one collection
 * into sample lines and an error text. Paths are checked at construction but the tools run during
 * the collection, so a test can break one in between. The expected lists also fix the order of
 * samples: rings, ring errors, quorate, votes, members, then links.
 */
#include "internal/metrics/collectors/corosync/corosync.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/metrics/collectors/corosync/fixtures.h"
#include "pkg/logger/logger.h"
#include "pkg/logger/output.h"
#include "pkg/logger/support.h"
#include "support/samples.h"

namespace morvane::corosync {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testdata::ReadFixture;

// The worked two-ring, two-node example, as one collection sends it.
const std::vector<std::string> kExampleLines = {
    R"(morvane_corosync_rings{ring_id="1.10",node_id="1",number="0",address="192.0.2.1"} 1)",
    R"(morvane_corosync_rings{ring_id="1.10",node_id="1",number="1",address="198.51.100.1"} 0)",
    "morvane_corosync_ring_errors 1",
    "morvane_corosync_quorate 1",
    R"(morvane_corosync_quorum_votes{type="expected_votes"} 2)",
    R"(morvane_corosync_quorum_votes{type="highest_expected"} 2)",
    R"(morvane_corosync_quorum_votes{type="total_votes"} 2)",
    R"(morvane_corosync_quorum_votes{type="quorum"} 1)",
    R"(morvane_corosync_member_votes{node_id="1",node="alpha",local="true"} 1)",
    R"(morvane_corosync_member_votes{node_id="2",node="beta",local="false"} 1)",
};

// Fake corosync tools: shell scripts that print a given text and exit with a given status, but
// only when called with the one argument the collector must pass.
class CorosyncCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corosync-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // Tests in one process reuse the same path, so the scripts and texts of one must be gone before
  // the next begins.
  void TearDown() override { fs::remove_all(dir_); }

  // Writes an executable script and returns its path. The texts go into files of their own that
  // the script prints with cat, so quotes, backslashes and bytes that are not UTF-8 need no shell
  // quoting. A second call with the same name overwrites the script and its texts, which the table
  // tests rely on to set up each row.
  std::string Tool(const std::string& name, const std::string& argument, const std::string& output,
                   int exitStatus = 0, const std::string& errorOutput = "") {
    const fs::path text = dir_ / (name + ".out");
    const fs::path errorText = dir_ / (name + ".err");
    std::ofstream(text, std::ios::binary) << output;
    std::ofstream(errorText, std::ios::binary) << errorOutput;
    const std::string path = (dir_ / name).string();
    // The shell joins the arguments with spaces before comparing, so "-m stats" also matches -m
    // and stats passed as two arguments. On a mismatch the script prints nothing and exits with
    // 64.
    std::ofstream(path) << "#!/bin/sh\n"
                        << "[ \"$*\" = '" << argument << "' ] || exit 64\n"
                        << "cat '" << text.string() << "'\n"
                        << "cat '" << errorText.string() << "' >&2\n"
                        << "exit " << exitStatus << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  std::string CfgTool(const std::string& output, int exitStatus = 0) {
    return Tool("corosync-cfgtool", "-s", output, exitStatus);
  }
  // Only this helper takes text for standard error, because the collector quotes that text when
  // the quorum output cannot be parsed.
  std::string QuorumTool(const std::string& output, int exitStatus = 0,
                         const std::string& errorOutput = "") {
    return Tool("corosync-quorumtool", "-p", output, exitStatus, errorOutput);
  }

  std::string CmapTool(const std::string& output, int exitStatus = 0) {
    return Tool("corosync-cmapctl", "-m stats", output, exitStatus);
  }

  // The collector of these tools; without a map tool, one that prints no statistics.
  std::unique_ptr<CorosyncCollector> New(const std::string& cfgtool, const std::string& quorumtool,
                                         std::string cmaptool = "") {
    if (cmaptool.empty()) cmaptool = CmapTool("");
    auto collector = CorosyncCollector::NewCollector(cfgtool, quorumtool, cmaptool, true);
    // An ASSERT macro returns without a value and cannot be used in a function that returns one.
    // The failure is recorded here and a null pointer returned, so callers must assert that the
    // result is not null before using it.
    EXPECT_TRUE(collector.has_value()) << collector.error().Text();
    return collector ? std::move(*collector) : nullptr;
  }

  // One collection: the sample lines, and the error text (empty on success).
  static std::pair<std::vector<std::string>, std::string> Collect(
      const CorosyncCollector& collector) {
    testsupport::CollectingSink sink;
    const auto result = collector.CollectWithError(sink);
    // Samples sent before a failure are returned along with the error, so a test can tell a
    // collection that stopped halfway from one that sent nothing.
    return {testsupport::Lines(sink.samples), result ? "" : result.error().Text()};
  }

  fs::path dir_;
};

TEST_F(CorosyncCollectorTest, SendsTheExampleMetricsInOrder) {
  const auto collector = New(CfgTool(ReadFixture("example-handmade.cfgtool.txt")),
                             QuorumTool(ReadFixture("example-handmade.quorumtool.txt")));
  ASSERT_NE(collector, nullptr);
  EXPECT_EQ(collector->GetSubsystem(), "corosync");
  const auto [lines, error] = Collect(*collector);
  EXPECT_EQ(error, "");
  // Ring 1 is faulty and has the value 0, which makes the ring error count 1.
  EXPECT_EQ(lines, kExampleLines);
}

TEST_F(CorosyncCollectorTest, DescribesEveryMetricMemberVotesBeforeQuorumVotes) {
  // Tools that print nothing are enough here, since describing the metrics needs no successful
  // collection.
  const auto collector = New(CfgTool(""), QuorumTool(""));
  ASSERT_NE(collector, nullptr);
  testsupport::CollectingDescSink sink;
  collector->Describe(sink);
  std::vector<std::string> described;
  for (const auto* desc : sink.descs) {
    EXPECT_THAT(desc->ConstLabels(), IsEmpty());
    // Joins name, help text and label names into one string, so a single ordered comparison covers
    // all three. Label order counts as well, because label values are passed by position.
    described.push_back(desc->FqName() + " | " + desc->Help() + " | " +
                        ::testing::PrintToString(desc->VariableLabels()));
  }
  EXPECT_THAT(
      described,
      ElementsAre(
          R"(morvane_corosync_quorate | Whether or not the cluster is quorate | {})",
          R"(morvane_corosync_rings | The status of each Corosync ring; 1 means healthy, 0 means faulty. | { "ring_id", "node_id", "number", "address" })",
          R"(morvane_corosync_ring_errors | The total number of faulty corosync rings | {})",
          R"(morvane_corosync_member_votes | How many votes each member node has contributed with to the current quorum | { "node_id", "node", "local" })",
          R"(morvane_corosync_quorum_votes | Cluster quorum votes; one line per type | { "type" })",
          R"(morvane_corosync_link_connected | Whether this node reaches a peer node over a Corosync link; 1 means connected, 0 means not connected. | { "link_id", "address", "peer_node_id" })",
          R"(morvane_corosync_link_down_total | How many times the knet link to a peer node went down | { "link_id", "peer_node_id" })",
          R"(morvane_corosync_link_latency_seconds | The average latency of the knet link to a peer node | { "link_id", "peer_node_id" })"));
}

// Holds for the configuration and quorum tools as long as the quorum output can be parsed. The map
// tool is treated differently: a status other than 0 from it is an error.
TEST_F(CorosyncCollectorTest, ExitStatusesAreNotExamined) {
  const std::string cfg = ReadFixture("example-handmade.cfgtool.txt");
  const std::string quorum = ReadFixture("example-handmade.quorumtool.txt");
  // The example without its two ring lines. The ring error count is still sent, now as 0, and the
  // lines from index 3 onwards come from the quorum tool and stay the same.
  const std::vector<std::string> withoutRings = {
      "morvane_corosync_ring_errors 0",
      kExampleLines[3],
      kExampleLines[4],
      kExampleLines[5],
      kExampleLines[6],
      kExampleLines[7],
      kExampleLines[8],
      kExampleLines[9],
  };
  struct Case {
    std::string name;
    std::string cfgOutput;
    int cfgStatus;
    int quorumStatus;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"both fail with complete output", cfg, 1, 2, kExampleLines},
      {"cfgtool fails printing nothing", "", 1, 0, withoutRings},
      {"cfgtool prints no ring block", "Local node ID 1, transport knet\n", 0, 0, withoutRings},
  };
  for (const auto& c : cases) {
    const auto collector =
        New(CfgTool(c.cfgOutput, c.cfgStatus), QuorumTool(quorum, c.quorumStatus));
    ASSERT_NE(collector, nullptr) << c.name;
    const auto [lines, error] = Collect(*collector);
    EXPECT_EQ(error, "") << c.name;
    EXPECT_EQ(lines, c.want) << c.name;
  }
}

// A quorum tool that exited non-zero is named in the error with its status and the first line
// of its standard error; its standard error never reaches the parser.
TEST_F(CorosyncCollectorTest, ParserErrorsSendNoSampleAndNameTheFailedQuorumTool) {
  const std::string cfg = ReadFixture("example-handmade.cfgtool.txt");
  const std::string quorum = ReadFixture("example-handmade.quorumtool.txt");
  std::string noQuorate = quorum;
  // Both labels are 8 characters long, so only the quorate line becomes unrecognisable and the
  // rest of the output still parses.
  noQuorate.replace(noQuorate.find("Quorate:"), 8, "Quorum?:");
  // Empty quorum output is reported as a missing node id, not as a missing quorate line.
  const std::string noNodeId = "node id parsing failed: node ID pattern not found";
  struct Case {
    std::string name;
    std::string quorumOutput;
    int quorumStatus;
    std::string quorumErrorOutput;
    std::string want;
  };
  // The error is built from the tool with its status, then the quoted line of standard error, then
  // the parser's message. In the second row the leading empty line is skipped and the blanks and
  // carriage return are trimmed, which leaves "first words". When standard error is empty, that
  // part is dropped together with its colon.
  const Case cases[] = {
      {"Corosync down, as captured", "", 1, ReadFixture("quorumtool-down.stderr.txt"),
       "corosync-quorumtool -p: exit status 1: Cannot initialize CMAP service: corosync parser "
       "error: " +
           noNodeId},
      {"only the first line of standard error, without its blanks", "", 3,
       "\n  first words  \r\nsecond line\n",
       "corosync-quorumtool -p: exit status 3: first words: corosync parser error: " + noNodeId},
      {"nothing on standard error", "", 1, "",
       "corosync-quorumtool -p: exit status 1: corosync parser error: " + noNodeId},
      {"exit status 0 names no tool", "", 0, "Cannot initialize CMAP service\n",
       "corosync parser error: " + noNodeId},
      {"quorum tool output without the quorate line", noQuorate, 0, "",
       "corosync parser error: quorate status parsing failed: quorate status pattern not found"},
      // Had the parser seen standard error after the output, this line would be a member row.
      {"complete output, failed, noisy", quorum, 2, "3 1 NR gamma\n", ""},
  };
  for (const auto& c : cases) {
    const auto collector =
        New(CfgTool(cfg), QuorumTool(c.quorumOutput, c.quorumStatus, c.quorumErrorOutput));
    ASSERT_NE(collector, nullptr) << c.name;
    const auto [lines, error] = Collect(*collector);
    EXPECT_EQ(error, c.want) << c.name;
    if (c.want.empty()) {
      // Status 2 and a noisy standard error do no harm when the output itself is complete.
      EXPECT_EQ(lines, kExampleLines) << c.name;
    } else {
      // The cfgtool output is good in each row, yet not even a ring line may be sent: the quorum
      // output has to parse before the first sample goes out.
      EXPECT_THAT(lines, IsEmpty()) << c.name;
    }
  }
}

// A tool that did not run, or was killed, printed no status: an empty cfgtool output must not
// pass for a node without rings.
TEST_F(CorosyncCollectorTest, AToolGoneOrKilledFailsTheCollection) {
  // These repeat the paths that Tool builds, because the rows need them before the scripts are
  // written.
  const std::string cfg = (dir_ / "corosync-cfgtool").string();
  const std::string quorum = (dir_ / "corosync-quorumtool").string();
  struct Case {
    std::string name;
    std::function<void()> fault;
    std::string want;
  };
  // A removed tool fails to start, while the killed one starts and then ends by a signal, so the
  // messages differ. Overwriting the script keeps its permission bits, so it can still be
  // executed, and $$ is the shell's own process id.
  const Case cases[] = {
      {"cfgtool removed after construction", [&] { fs::remove(cfg); },
       cfg + " -s failed: fork/exec " + cfg + ": no such file or directory"},
      {"quorum tool removed after construction", [&] { fs::remove(quorum); },
       quorum + " -p failed: fork/exec " + quorum + ": no such file or directory"},
      {"cfgtool killed", [&] { std::ofstream(cfg) << "#!/bin/sh\nkill -KILL $$\n"; },
       cfg + " -s failed: signal: killed"},
  };
  for (const auto& c : cases) {
    // Writing both tools again for each row undoes the fault of the row before.
    const auto collector = New(CfgTool(ReadFixture("example-handmade.cfgtool.txt")),
                               QuorumTool(ReadFixture("example-handmade.quorumtool.txt")));
    ASSERT_NE(collector, nullptr) << c.name;
    // The fault must come after construction, which would otherwise reject the missing file with
    // an error of its own.
    c.fault();
    const auto [lines, error] = Collect(*collector);
    EXPECT_EQ(error, c.want) << c.name;
    EXPECT_THAT(lines, IsEmpty()) << c.name;
  }
}

TEST_F(CorosyncCollectorTest, ReportsTheCapturedLostQuorum) {
  // As captured: the quorum tool exits with status 2 when the cluster has no quorum, and
  // Corosync 3 prints no ring block but a link block, where the absent peer is disconnected.
  const auto collector = New(CfgTool(ReadFixture("cfgtool-noquorum.txt")),
                             QuorumTool(ReadFixture("quorumtool-noquorum.txt"), 2));
  ASSERT_NE(collector, nullptr);
  const auto [lines, error] = Collect(*collector);
  EXPECT_EQ(error, "");
  // Only 1 of the 2 votes needed for quorum is present, in line with the quorate value 0. There
  // are no knet statistics, because the default map tool prints none.
  EXPECT_THAT(
      lines,
      ElementsAre(
          "morvane_corosync_ring_errors 0", "morvane_corosync_quorate 0",
          R"(morvane_corosync_quorum_votes{type="expected_votes"} 2)",
          R"(morvane_corosync_quorum_votes{type="highest_expected"} 2)",
          R"(morvane_corosync_quorum_votes{type="total_votes"} 1)",
          R"(morvane_corosync_quorum_votes{type="quorum"} 2)",
          R"(morvane_corosync_member_votes{node_id="1",node="node1",local="true"} 1)",
          R"(morvane_corosync_link_connected{link_id="0",address="127.0.0.1",peer_node_id="2"} 0)"));
}

TEST_F(CorosyncCollectorTest, ServesToolBytesThatAreNotUTF8Escaped) {
  std::string quorum = ReadFixture("example-handmade.quorumtool.txt");
  // In UTF-8 the byte E9 must be followed by continuation bytes, and the letter t is not one. The
  // byte is therefore invalid and has to appear in the label as the four characters \xe9.
  quorum.replace(quorum.find("beta"), 4, "b\xe9ta");
  // This cfgtool text holds only the ring's number, address and status, so the ring_id 1.10 and
  // node_id 1 expected below come from the quorum tool.
  const auto collector =
      New(CfgTool("RING ID 0\n\tid\t= 10.0.0.\xff\n\tstatus\t= ring 0 active with no faults\n"),
          QuorumTool(quorum));
  ASSERT_NE(collector, nullptr);
  const auto [lines, error] = Collect(*collector);
  EXPECT_EQ(error, "");
  EXPECT_THAT(
      lines,
      ::testing::Contains(
          R"(morvane_corosync_rings{ring_id="1.10",node_id="1",number="0",address="10.0.0.\xff"} 1)"));
  EXPECT_THAT(lines,
              ::testing::Contains(
                  R"(morvane_corosync_member_votes{node_id="2",node="b\xe9ta",local="false"} 1)"));
}

TEST_F(CorosyncCollectorTest, SendsVoteCountsAsTheNearestDouble) {
  std::string quorum = ReadFixture("example-handmade.quorumtool.txt");
  // The new count is 2^53 + 1, which a double cannot hold. It lies halfway between
  // 9007199254740992 and 9007199254740994, and rounding to even picks the lower one. The 19 is the
  // length of the text searched for and must change with it.
  quorum.replace(quorum.find("Total votes:      2"), 19, "Total votes:      9007199254740993");
  const auto collector = New(CfgTool(""), QuorumTool(quorum));
  ASSERT_NE(collector, nullptr);
  testsupport::CollectingSink sink;
  ASSERT_TRUE(collector->CollectWithError(sink).has_value());
  // With no rings or links there are 8 samples: ring errors, quorate, four vote counts and two
  // members. Total votes is the third vote count, which puts it at index 4.
  ASSERT_EQ(sink.samples.size(), 8u);
  EXPECT_EQ(sink.samples[4].labelValues(), std::vector<std::string_view>{"total_votes"});
  EXPECT_EQ(sink.samples[4].value(), 9007199254740992.0);
}

TEST_F(CorosyncCollectorTest, ReportsKnetLinksToOtherNodes) {
  // Node 1 of three, link 1 to node 2 cut: knet counts it down a second time.
  const auto collector = New(CfgTool(ReadFixture("cfgtool-three-link-cut.txt")),
                             QuorumTool(ReadFixture("quorumtool-three-healthy.txt")),
                             CmapTool(ReadFixture("cmapctl-stats-link-cut.txt")));
  ASSERT_NE(collector, nullptr);
  const auto [lines, error] = Collect(*collector);
  EXPECT_EQ(error, "");
  // Keeps only the two metrics taken from the knet statistics, in the order they were sent.
  std::vector<std::string> knet;
  for (const auto& line : lines) {
    if (line.starts_with("morvane_corosync_link_down_total") ||
        line.starts_with("morvane_corosync_link_latency_seconds")) {
      knet.push_back(line);
    }
  }
  // Ordered by peer node and then by link, with the down count before the latency. The cut link, 1
  // to node 2, is the only one with a count of 2. The word counter at the end of a line marks the
  // sample type, and gauges carry no such mark.
  EXPECT_THAT(
      knet, ElementsAre(
                R"(morvane_corosync_link_down_total{link_id="0",peer_node_id="2"} 1 counter)",
                R"(morvane_corosync_link_latency_seconds{link_id="0",peer_node_id="2"} 0.000104)",
                R"(morvane_corosync_link_down_total{link_id="1",peer_node_id="2"} 2 counter)",
                R"(morvane_corosync_link_latency_seconds{link_id="1",peer_node_id="2"} 8.6e-05)",
                R"(morvane_corosync_link_down_total{link_id="0",peer_node_id="3"} 1 counter)",
                R"(morvane_corosync_link_latency_seconds{link_id="0",peer_node_id="3"} 0.000233)",
                R"(morvane_corosync_link_down_total{link_id="1",peer_node_id="3"} 1 counter)",
                R"(morvane_corosync_link_latency_seconds{link_id="1",peer_node_id="3"} 0.000167)"));
  // The cut link must also be reported as not connected, in a metric that the filter above leaves
  // out.
  EXPECT_TRUE(
      std::find(
          lines.begin(), lines.end(),
          R"(morvane_corosync_link_connected{link_id="1",address="169.254.78.1",peer_node_id="2"} 0)") !=
      lines.end());
}

// Unlike a quorum output that cannot be parsed, a failure here leaves the earlier samples in
// place, because the map tool's result is only needed for the samples sent last.
TEST_F(CorosyncCollectorTest, AFailingMapToolFailsTheCollectionAfterTheOtherSamples) {
  const std::string cfg = ReadFixture("cfgtool-three-link-cut.txt");
  const std::string quorum = ReadFixture("quorumtool-three-healthy.txt");
  struct Case {
    std::string name;
    std::string output;
    int status;
    std::string want;
  };
  // The second row exits with 0 but prints a word where a number belongs, so a bad value fails the
  // collection just as a bad status does. Its message names the key and quotes the value.
  const Case cases[] = {
      {"exit status", "", 1, "corosync-cmapctl -m stats failed: exit status 1"},
      {"unreadable count", "stats.knet.node2.link0.down_count (u32) = many\n", 0,
       "knet statistics parser error: stats.knet.node2.link0.down_count: want an unsigned "
       "integer, got \"many\""},
  };
  for (const auto& c : cases) {
    const auto collector = New(CfgTool(cfg), QuorumTool(quorum), CmapTool(c.output, c.status));
    ASSERT_NE(collector, nullptr) << c.name;
    const auto [lines, error] = Collect(*collector);
    EXPECT_EQ(error, c.want) << c.name;
    // Quorum, votes, members and the six links to the two peers stay sent.
    EXPECT_EQ(lines.size(), 1u + 1 + 4 + 3 + 4) << c.name;
  }
  // Corosync 2 prints rings: the map tool is not run, so it cannot fail the collection.
  const auto rings =
      New(CfgTool(ReadFixture("example-handmade.cfgtool.txt")),
          QuorumTool(ReadFixture("example-handmade.quorumtool.txt")), CmapTool("", 1));
  ASSERT_NE(rings, nullptr);
  const auto [lines, error] = Collect(*rings);
  EXPECT_EQ(error, "");
  // The map tool would exit with 1 here, so an error or a changed list would show that it had been
  // run.
  EXPECT_EQ(lines, kExampleLines);
}

TEST_F(CorosyncCollectorTest, ConstructionChecksTheThreeToolsConfigurationToolFirst) {
  const std::string cfg = CfgTool("");
  const std::string quorum = QuorumTool("");
  const std::string cmap = CmapTool("");
  const std::string missing = (dir_ / "missing").string();
  const std::string directory = dir_.string();
  struct Case {
    std::string cfgtool;
    std::string quorumtool;
    std::string cmaptool;
    std::string want;
  };
  // In the third row both the configuration tool and the quorum tool are bad, and only the
  // configuration tool is reported, which fixes the order of the checks. The other rows have one
  // bad path each, so together they show that each of the three tools is checked.
  const Case cases[] = {
      {cfg, missing, cmap,
       "could not initialize 'corosync' collector: '" + missing + "' does not exist"},
      {missing, quorum, cmap,
       "could not initialize 'corosync' collector: '" + missing + "' does not exist"},
      {directory, missing, cmap,
       "could not initialize 'corosync' collector: '" + directory + "' is a directory"},
      {cfg, quorum, missing,
       "could not initialize 'corosync' collector: '" + missing + "' does not exist"},
  };
  for (const auto& c : cases) {
    // Calls the factory directly, because New records a test failure when construction fails.
    const auto collector =
        CorosyncCollector::NewCollector(c.cfgtool, c.quorumtool, c.cmaptool, true);
    ASSERT_FALSE(collector.has_value()) << c.want;
    EXPECT_EQ(collector.error().Text(), c.want);
  }
}

// Collect returns nothing, so the log is the only place where its caller can learn of the failure.
// Empty quorum output serves as the cause.
TEST_F(CorosyncCollectorTest, CollectLogsAFailedScrapeAsAWarning) {
  const auto failing = New(CfgTool(""), QuorumTool(""));
  ASSERT_NE(failing, nullptr);
  testsupport::CollectingSink sink;
  std::string log;
  logger::Default().Redirect(std::make_unique<logger::testing::StringOutput>(log),
                             logger::Format::kText, false);
  // The first expected line is logged at debug level and would be missing at a higher one.
  logger::Default().SetLevel(logger::Level::kDebug);
  failing->Collect(sink);
  // The default logger outlives the test while its output writes into the local string, so it is
  // set up again before that string goes out of scope.
  logger::InitDefaultLog();

  EXPECT_THAT(sink.samples, IsEmpty());
  // The warning carries the same error text that CollectWithError gives for empty quorum output
  // with status 0, and names the subsystem in a field of its own.
  EXPECT_EQ(log,
            "level=debug msg=\"Collecting corosync metrics...\"\n"
            "level=warning msg=\"collector scrape failed\" error=\"corosync parser error: node id "
            "parsing failed: node ID pattern not found\" subsystem=corosync\n");
}

}  // namespace
}  // namespace morvane::corosync
