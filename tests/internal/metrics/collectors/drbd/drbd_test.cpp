/*
 * Runs the collector against a shell script that takes the place of drbdsetup and a temporary
 * directory of split brain marker files, then compares the sample lines, the error text and the
 * log. A collection turns the markers into samples first, then runs the tool and parses its JSON,
 * and then sends volumes followed by connections. That order is why split brain samples survive a
 * failing tool. The fixture class owns the directory and redirects the process-wide logger into a
 * string, which tests with several collections clear between cases.
 */
#include "internal/metrics/collectors/drbd/drbd.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/logger/logger.h"
#include "pkg/logger/output.h"
#include "support/samples.h"

namespace morvane::drbd {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The fallback path is relative, so without the variable the tests must run in the directory that
// holds tests/. A variable set to empty text counts as set and gives a path that starts at the
// root.
std::string Fixture(const std::string& name) {
  const char* dir = std::getenv("MORVANE_TESTDATA");
  return std::string(dir != nullptr ? dir : "tests/testdata") + "/drbd/" + name;
}

// Every entry of the process-wide logger, at debug level, while the test runs.
class CapturedLog final : public logger::Output {
 public:
  // The string is borrowed, not owned. It has to outlive the logger's use of this output.
  explicit CapturedLog(std::string* text) : text_(text) {}
  // Appends the entry as it comes and reports all bytes as written, so the logger sees neither an
  // error nor a short write.
  errors::Result<size_t> Write(std::string_view bytes) override {
    text_->append(bytes);
    return bytes.size();
  }

 private:
  std::string* text_;
};

// Gives each test a fresh directory and an empty log, plus helpers that build a tool script, make
// a collector and run one collection. The usual order is markers and script first, then New, then
// Collect, because New refuses a tool path that is not an executable file.
class DrbdCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and the test name keep tests that run at the same time in separate processes
    // out of each other's directories.
    dir_ = fs::temp_directory_path() /
           ("drbd-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "splitbrain");
    // From here on entries land in log_ as "level=... msg=..." lines. The tests compare this text
    // literally, so the format matters. Debug level is needed because some of the entries they
    // look for, such as the one about a resource without connections, are debug entries.
    logger::Default().Redirect(std::make_unique<CapturedLog>(&log_), logger::Format::kText, false);
    logger::Default().SetLevel(logger::Level::kDebug);
  }
  void TearDown() override {
    // The logger is shared by the process while its output writes into log_, a member of this
    // fixture. It has to be set up anew before the fixture is destroyed, or a later entry would be
    // written through a dangling pointer.
    logger::InitDefaultLog();
    fs::remove_all(dir_);
  }

  // A fake drbdsetup that prints the file `output` and exits with `exitStatus`, but only when
  // called with exactly the arguments "status" and "--json".
  std::string Drbdsetup(const std::string& output, int exitStatus = 0) {
    // The script has the same path on each call within a test, so a second call replaces the first
    // script, also for a collector made earlier with that path.
    const std::string path = (dir_ / "drbdsetup").string();
    // The stream is a temporary that closes at the end of the statement. The script is thus fully
    // written before it is run, and no handle is left open for writing, which on Linux would keep
    // it from being executed. Wrong arguments end it with status 64 and no output. The output path
    // is put in single quotes and so must not contain one.
    std::ofstream(path) << "#!/bin/sh\n"
                        << "[ $# -eq 2 ] && [ \"$1\" = status ] && [ \"$2\" = --json ] || exit 64\n"
                        << "cat '" << output << "'\n"
                        << "exit " << exitStatus << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // A fake drbdsetup that prints `json`.
  std::string DrbdsetupPrinting(const std::string& json, int exitStatus = 0) {
    const std::string output = (dir_ / "status.json").string();
    // The JSON goes through a file and is not placed in the script, so its quotes and backslashes
    // need no shell escaping.
    std::ofstream(output, std::ios::binary) << json;
    return Drbdsetup(output, exitStatus);
  }

  std::string SplitBrainDir() const { return (dir_ / "splitbrain").string(); }
  // Creates an empty marker; only its name carries information. The directory must exist, since a
  // stream that cannot open its file fails without a word.
  void Marker(const std::string& name) const { std::ofstream(dir_ / "splitbrain" / name) << ""; }

  // Makes a collector for the given tool and the fixture's marker directory. On failure it records
  // the error and returns nullptr, so callers check the pointer with ASSERT_NE before they use it.
  std::unique_ptr<DrbdCollector> New(const std::string& drbdsetup) const {
    auto collector = DrbdCollector::NewCollector(drbdsetup, SplitBrainDir(), true);
    EXPECT_TRUE(collector.has_value()) << collector.error().Text();
    return collector ? std::move(*collector) : nullptr;
  }

  // One collection: the sample lines and the error text (empty on success).
  static std::pair<std::vector<std::string>, std::string> Collect(const DrbdCollector& collector) {
    testsupport::CollectingSink sink;
    // Samples sent before a failure stay in the sink, so the caller gets them together with the
    // error text. The failure tests rely on this to see what a broken collection still delivers.
    const auto result = collector.CollectWithError(sink);
    return {testsupport::Lines(sink.samples), result ? "" : result.error().Text()};
  }

  // The lines of the connection and resync state families, and the lines of all the others.
  static std::pair<std::vector<std::string>, std::vector<std::string>> SplitStateFamilies(
      const std::vector<std::string>& lines) {
    std::pair<std::vector<std::string>, std::vector<std::string>> split;
    for (const auto& line : lines) {
      // The opening brace ends each prefix, so a whole family name is matched and not just the
      // start of a longer one. A family not listed here lands in the second list, where the exact
      // comparisons of the other tests would notice it. Both lists keep the order of the input.
      const bool state = line.starts_with("morvane_drbd_suspended{") ||
                         line.starts_with("morvane_drbd_connection_state{") ||
                         line.starts_with("morvane_drbd_replication_state{") ||
                         line.starts_with("morvane_drbd_out_of_sync_bytes{");
      (state ? split.first : split.second).push_back(line);
    }
    return split;
  }

  // The log lines whose level is not debug.
  std::vector<std::string> NotableLog() const {
    std::vector<std::string> lines;
    std::istringstream in(log_);
    for (std::string line; std::getline(in, line);) {
      // Works line by line on the text since the last clear. The blank after the level makes sure
      // that the word is exactly "debug"; warnings and errors are both kept, in the order they
      // were written.
      if (!line.starts_with("level=debug ")) lines.push_back(line);
    }
    return lines;
  }

  // Holds the script, the JSON it prints and the "splitbrain" subdirectory with the markers.
  // TearDown removes all of it.
  fs::path dir_;
  // Grows with each entry and is not emptied by New or Collect, so a loop that checks the log per
  // case has to clear it itself.
  std::string log_;
};

// All volumes of all resources come first, then the peer devices of all connections. A volume
// gives eight lines and a peer device six, so four volumes, five peer devices and one split brain
// line make 4 * 8 + 5 * 6 + 1 = 63 lines.
TEST_F(DrbdCollectorTest, ReportsVolumesThenPeerDevices) {
  // The sample for this marker carries the resource r0 alone; the 1 after the last hyphen does not
  // appear in it.
  Marker("drbd-split-brain-detected-r0-1");
  const auto collector = New(Drbdsetup(Fixture("status-handmade.json")));
  ASSERT_NE(collector, nullptr);
  EXPECT_EQ(collector->GetSubsystem(), "drbd");

  const auto [all, error] = Collect(*collector);
  EXPECT_EQ(error, "");
  // The state families are sent in the same collection but are compared in
  // ReportsConnectionAndResyncStates, so they are set aside here.
  const auto lines = SplitStateFamilies(all).second;
  // ElementsAre checks number, order and text of the lines, so a new family or a changed sending
  // order has to be entered here as well.
  EXPECT_THAT(
      lines,
      ElementsAre(
          // Split brain first, before drbdsetup runs.
          R"(morvane_drbd_split_brain{resource="r0"} 1)",
          // Two volumes of r0: disk states lower-cased, roles as printed.
          R"(morvane_drbd_resources{resource="r0",role="Primary",volume="0",disk_state="uptodate"} 1)",
          R"(morvane_drbd_written{resource="r0",volume="0"} 1048576)",
          R"(morvane_drbd_read{resource="r0",volume="0"} 2584)",
          R"(morvane_drbd_al_writes{resource="r0",volume="0"} 17)",
          R"(morvane_drbd_bm_writes{resource="r0",volume="0"} 3)",
          R"(morvane_drbd_upper_pending{resource="r0",volume="0"} 0)",
          R"(morvane_drbd_lower_pending{resource="r0",volume="0"} 1)",
          R"(morvane_drbd_quorum{resource="r0",volume="0"} 1)",
          R"(morvane_drbd_resources{resource="r0",role="Primary",volume="1",disk_state="uptodate"} 1)",
          R"(morvane_drbd_written{resource="r0",volume="1"} 4096)",
          R"(morvane_drbd_read{resource="r0",volume="1"} 120)",
          R"(morvane_drbd_al_writes{resource="r0",volume="1"} 2)",
          R"(morvane_drbd_bm_writes{resource="r0",volume="1"} 0)",
          R"(morvane_drbd_upper_pending{resource="r0",volume="1"} 2)",
          R"(morvane_drbd_lower_pending{resource="r0",volume="1"} 0)",
          R"(morvane_drbd_quorum{resource="r0",volume="1"} 1)",
          // A diskless client without quorum.
          R"(morvane_drbd_resources{resource="r1-client",role="Secondary",volume="0",disk_state="diskless"} 1)",
          R"(morvane_drbd_written{resource="r1-client",volume="0"} 0)",
          R"(morvane_drbd_read{resource="r1-client",volume="0"} 0)",
          R"(morvane_drbd_al_writes{resource="r1-client",volume="0"} 0)",
          R"(morvane_drbd_bm_writes{resource="r1-client",volume="0"} 0)",
          R"(morvane_drbd_upper_pending{resource="r1-client",volume="0"} 0)",
          R"(morvane_drbd_lower_pending{resource="r1-client",volume="0"} 0)",
          R"(morvane_drbd_quorum{resource="r1-client",volume="0"} 0)",
          // An outdated resource without connections: its volume is still reported.
          R"(morvane_drbd_resources{resource="r2",role="Secondary",volume="0",disk_state="outdated"} 1)",
          R"(morvane_drbd_written{resource="r2",volume="0"} 0)",
          R"(morvane_drbd_read{resource="r2",volume="0"} 0)",
          R"(morvane_drbd_al_writes{resource="r2",volume="0"} 0)",
          R"(morvane_drbd_bm_writes{resource="r2",volume="0"} 0)",
          R"(morvane_drbd_upper_pending{resource="r2",volume="0"} 0)",
          R"(morvane_drbd_lower_pending{resource="r2",volume="0"} 0)",
          R"(morvane_drbd_quorum{resource="r2",volume="0"} 1)",
          // r0 to node 2: one volume in sync, one syncing.
          R"(morvane_drbd_connections{resource="r0",peer_node_id="2",peer_role="Secondary",volume="0",peer_disk_state="uptodate"} 1)",
          R"(morvane_drbd_connections_sync{resource="r0",peer_node_id="2",volume="0"} 100)",
          R"(morvane_drbd_connections_received{resource="r0",peer_node_id="2",volume="0"} 0)",
          R"(morvane_drbd_connections_sent{resource="r0",peer_node_id="2",volume="0"} 1048576)",
          R"(morvane_drbd_connections_pending{resource="r0",peer_node_id="2",volume="0"} 0)",
          R"(morvane_drbd_connections_unacked{resource="r0",peer_node_id="2",volume="0"} 0)",
          R"(morvane_drbd_connections{resource="r0",peer_node_id="2",peer_role="Secondary",volume="1",peer_disk_state="inconsistent"} 1)",
          R"(morvane_drbd_connections_sync{resource="r0",peer_node_id="2",volume="1"} 42.17)",
          R"(morvane_drbd_connections_received{resource="r0",peer_node_id="2",volume="1"} 0)",
          R"(morvane_drbd_connections_sent{resource="r0",peer_node_id="2",volume="1"} 884736)",
          R"(morvane_drbd_connections_pending{resource="r0",peer_node_id="2",volume="1"} 3)",
          R"(morvane_drbd_connections_unacked{resource="r0",peer_node_id="2",volume="1"} 5)",
          // r0 to node 3, which is not connected.
          R"(morvane_drbd_connections{resource="r0",peer_node_id="3",peer_role="Unknown",volume="0",peer_disk_state="dunknown"} 1)",
          R"(morvane_drbd_connections_sync{resource="r0",peer_node_id="3",volume="0"} 0)",
          R"(morvane_drbd_connections_received{resource="r0",peer_node_id="3",volume="0"} 0)",
          R"(morvane_drbd_connections_sent{resource="r0",peer_node_id="3",volume="0"} 0)",
          R"(morvane_drbd_connections_pending{resource="r0",peer_node_id="3",volume="0"} 0)",
          R"(morvane_drbd_connections_unacked{resource="r0",peer_node_id="3",volume="0"} 0)",
          R"(morvane_drbd_connections{resource="r0",peer_node_id="3",peer_role="Unknown",volume="1",peer_disk_state="dunknown"} 1)",
          R"(morvane_drbd_connections_sync{resource="r0",peer_node_id="3",volume="1"} 0)",
          R"(morvane_drbd_connections_received{resource="r0",peer_node_id="3",volume="1"} 0)",
          R"(morvane_drbd_connections_sent{resource="r0",peer_node_id="3",volume="1"} 0)",
          R"(morvane_drbd_connections_pending{resource="r0",peer_node_id="3",volume="1"} 0)",
          R"(morvane_drbd_connections_unacked{resource="r0",peer_node_id="3",volume="1"} 0)",
          // The diskless client reads from its primary peer.
          R"(morvane_drbd_connections{resource="r1-client",peer_node_id="2",peer_role="Primary",volume="0",peer_disk_state="uptodate"} 1)",
          R"(morvane_drbd_connections_sync{resource="r1-client",peer_node_id="2",volume="0"} 100)",
          R"(morvane_drbd_connections_received{resource="r1-client",peer_node_id="2",volume="0"} 512)",
          R"(morvane_drbd_connections_sent{resource="r1-client",peer_node_id="2",volume="0"} 0)",
          R"(morvane_drbd_connections_pending{resource="r1-client",peer_node_id="2",volume="0"} 0)",
          R"(morvane_drbd_connections_unacked{resource="r1-client",peer_node_id="2",volume="0"} 0)"));
  EXPECT_THAT(log_,
              HasSubstr("level=debug msg=\"no connections found for resource\" resource=r2\n"));
  // A resource without peers is a normal state and is noted at debug level, so a successful
  // collection leaves nothing at warning or above.
  EXPECT_THAT(NotableLog(), IsEmpty());
}

TEST_F(DrbdCollectorTest, ConnectionsAreSkippedQuietlyOnlyWhenThePeerListIsEmpty) {
  struct Case {
    std::string json;
    std::vector<std::string> wantLines;
    int wantNoConnectionEntries;
  };
  // A resource whose "connections" key is absent is treated like one with an empty list, and both
  // are logged once. "[]" holds no resource and so logs nothing. The last case shows what absent
  // fields become: empty text for role and disk state and 0 for the numbers, while the peer node
  // ID of -1 is passed on as printed.
  const Case cases[] = {
      {"[]", {}, 0},
      {R"([{"name": "r0"}])", {}, 1},
      {R"([{"name": "r0", "connections": []}])", {}, 1},
      // A connection without peer devices sends nothing and logs nothing.
      {R"([{"name": "r0", "connections": [{"peer-node-id": 2}]}])", {}, 0},
      // drbdsetup writes the peer devices under "peer_devices"; "peer-devices" is not read.
      {R"([{"name": "r0", "connections": [{"peer-node-id": 2, "peer-devices": [{"volume": 0}]}]}])",
       {},
       0},
      {R"([{"name": "r0", "connections": [{"peer-node-id": -1, "peer_devices": [{"volume": 7}]}]}])",
       {R"(morvane_drbd_connections{resource="r0",peer_node_id="-1",peer_role="",volume="7",peer_disk_state=""} 1)",
        R"(morvane_drbd_connections_sync{resource="r0",peer_node_id="-1",volume="7"} 0)",
        R"(morvane_drbd_connections_received{resource="r0",peer_node_id="-1",volume="7"} 0)",
        R"(morvane_drbd_connections_sent{resource="r0",peer_node_id="-1",volume="7"} 0)",
        R"(morvane_drbd_connections_pending{resource="r0",peer_node_id="-1",volume="7"} 0)",
        R"(morvane_drbd_connections_unacked{resource="r0",peer_node_id="-1",volume="7"} 0)"},
       0},
  };
  for (const auto& c : cases) {
    // The log keeps growing across the cases, and without this the entries of earlier cases would
    // be counted again.
    log_.clear();
    const auto collector = New(DrbdsetupPrinting(c.json));
    ASSERT_NE(collector, nullptr);
    const auto [all, error] = Collect(*collector);
    EXPECT_EQ(error, "") << c.json;
    EXPECT_EQ(SplitStateFamilies(all).second, c.wantLines) << c.json;
    int entries = 0;
    // The step of one moves the search past the start of the match just found. Without it find
    // would return the same position again and the loop would not end.
    for (size_t at = 0;
         (at = log_.find("no connections found for resource", at)) != std::string::npos; ++at) {
      ++entries;
    }
    EXPECT_EQ(entries, c.wantNoConnectionEntries) << c.json;
    EXPECT_THAT(NotableLog(), IsEmpty()) << c.json;
  }
}

// The suspended line of each resource comes first. Then each connection gives its own state,
// followed by the replication state and the out of sync bytes of each of its volumes.
TEST_F(DrbdCollectorTest, ReportsConnectionAndResyncStates) {
  struct Case {
    std::string fixture;  // a file of tests/testdata/drbd, or the JSON itself
    std::vector<std::string> want;
  };
  // States are sent in lower case, so "Connecting" in the JSON becomes "connecting". The last case
  // has no "suspended" field and still gives a line with the value 0. It has no peer devices
  // either, so the two lines per volume are absent.
  const Case cases[] = {
      // Disconnected by hand or after a split brain, I/O frozen by the fencing policy.
      {"status-standalone.json",
       {R"(morvane_drbd_suspended{resource="r0"} 1)",
        R"(morvane_drbd_connection_state{resource="r0",peer_node_id="2",state="standalone"} 1)",
        R"(morvane_drbd_replication_state{resource="r0",peer_node_id="2",volume="0",state="off"} 1)",
        R"(morvane_drbd_out_of_sync_bytes{resource="r0",peer_node_id="2",volume="0"} 536870912)"}},
      // The resync target: one volume syncing, one paused behind it.
      {"status-resync.json",
       {R"(morvane_drbd_suspended{resource="r0"} 0)",
        R"(morvane_drbd_connection_state{resource="r0",peer_node_id="1",state="connected"} 1)",
        R"(morvane_drbd_replication_state{resource="r0",peer_node_id="1",volume="0",state="synctarget"} 1)",
        R"(morvane_drbd_out_of_sync_bytes{resource="r0",peer_node_id="1",volume="0"} 268435456)",
        R"(morvane_drbd_replication_state{resource="r0",peer_node_id="1",volume="1",state="pausedsynct"} 1)",
        R"(morvane_drbd_out_of_sync_bytes{resource="r0",peer_node_id="1",volume="1"} 2147414016)"}},
      // The source of a resync, a connecting peer, a client and a resource without peers.
      {"status-handmade.json",
       {R"(morvane_drbd_suspended{resource="r0"} 0)",
        R"(morvane_drbd_suspended{resource="r1-client"} 0)",
        R"(morvane_drbd_suspended{resource="r2"} 0)",
        R"(morvane_drbd_connection_state{resource="r0",peer_node_id="2",state="connected"} 1)",
        R"(morvane_drbd_replication_state{resource="r0",peer_node_id="2",volume="0",state="established"} 1)",
        R"(morvane_drbd_out_of_sync_bytes{resource="r0",peer_node_id="2",volume="0"} 0)",
        R"(morvane_drbd_replication_state{resource="r0",peer_node_id="2",volume="1",state="syncsource"} 1)",
        R"(morvane_drbd_out_of_sync_bytes{resource="r0",peer_node_id="2",volume="1"} 1241444352)",
        R"(morvane_drbd_connection_state{resource="r0",peer_node_id="3",state="connecting"} 1)",
        R"(morvane_drbd_replication_state{resource="r0",peer_node_id="3",volume="0",state="off"} 1)",
        R"(morvane_drbd_out_of_sync_bytes{resource="r0",peer_node_id="3",volume="0"} 1073672192)",
        R"(morvane_drbd_replication_state{resource="r0",peer_node_id="3",volume="1",state="off"} 1)",
        R"(morvane_drbd_out_of_sync_bytes{resource="r0",peer_node_id="3",volume="1"} 2147414016)",
        R"(morvane_drbd_connection_state{resource="r1-client",peer_node_id="2",state="connected"} 1)",
        R"(morvane_drbd_replication_state{resource="r1-client",peer_node_id="2",volume="0",state="established"} 1)",
        R"(morvane_drbd_out_of_sync_bytes{resource="r1-client",peer_node_id="2",volume="0"} 0)"}},
      // A connection without peer devices still has a state.
      {R"([{"name": "r0", "connections": [{"peer-node-id": 2, "connection-state": "Connecting"}]}])",
       {R"(morvane_drbd_suspended{resource="r0"} 0)",
        R"(morvane_drbd_connection_state{resource="r0",peer_node_id="2",state="connecting"} 1)"}},
  };
  for (const auto& c : cases) {
    // Text that opens with "[" is taken as the JSON itself and anything else as a fixture name.
    // JSON that is not an array could therefore not be given in this table.
    const auto collector = New(c.fixture.starts_with("[") ? DrbdsetupPrinting(c.fixture)
                                                          : Drbdsetup(Fixture(c.fixture)));
    ASSERT_NE(collector, nullptr);
    const auto [all, error] = Collect(*collector);
    EXPECT_EQ(error, "") << c.fixture;
    EXPECT_EQ(SplitStateFamilies(all).first, c.want) << c.fixture;
  }
}

TEST_F(DrbdCollectorTest, SplitBrainMarkersGiveOneSamplePerResource) {
  struct Case {
    std::vector<std::string> markers;
    std::vector<std::string> wantLines;
    // The files are listed in the byte order of their names, not in the order of `markers`:
    // "r.1-0" comes before "r0" because '.' sorts before '0'.
    std::vector<std::string> wantWarnedFiles;
  };
  // For "drbd-split-brain-detected-my-res-0" the part after the prefix is "my-res-0", and the cut
  // at its last hyphen leaves "my-res". Two files of r0 with different numbers share one sample,
  // since equal label sets must not be sent twice in a collection. "a-1" sorts before "a_b-0"
  // because '-' is a lower byte than '_'.
  const Case cases[] = {
      {{}, {}, {}},
      {{"drbd-split-brain-detected-r0-0", "drbd-split-brain-detected-r0-1"},
       {R"(morvane_drbd_split_brain{resource="r0"} 1)"},
       {}},
      // The resource runs to the last hyphen.
      {{"drbd-split-brain-detected-my-res-0"},
       {R"(morvane_drbd_split_brain{resource="my-res"} 1)"},
       {}},
      // Byte order of the names, not creation order; files of other names are not looked at.
      {{"drbd-split-brain-detected-a_b-0", "drbd-split-brain-detected-b-0",
        "drbd-split-brain-detected-a-1", "split-brain-r9-0"},
       {R"(morvane_drbd_split_brain{resource="a"} 1)",
        R"(morvane_drbd_split_brain{resource="a_b"} 1)",
        R"(morvane_drbd_split_brain{resource="b"} 1)"},
       {}},
      // Names without both parts, or with other characters, are warned about and skipped.
      {{"drbd-split-brain-detected-r0", "drbd-split-brain-detected-r.1-0",
        "drbd-split-brain-detected-r2-0"},
       {R"(morvane_drbd_split_brain{resource="r2"} 1)"},
       {"drbd-split-brain-detected-r.1-0", "drbd-split-brain-detected-r0"}},
  };
  for (const auto& c : cases) {
    // Markers of the previous case would otherwise still be there and add their resources to this
    // one.
    fs::remove_all(SplitBrainDir());
    fs::create_directories(SplitBrainDir());
    for (const auto& name : c.markers) Marker(name);
    log_.clear();

    // An empty resource list makes the tool's part of the collection silent, so the lines can be
    // compared whole, without splitting off the state families.
    const auto collector = New(DrbdsetupPrinting("[]"));
    ASSERT_NE(collector, nullptr);
    const auto [lines, error] = Collect(*collector);
    EXPECT_EQ(error, "");
    EXPECT_EQ(lines, c.wantLines) << ::testing::PrintToString(c.markers);
    std::vector<std::string> wantLog;
    for (const auto& name : c.wantWarnedFiles) {
      // The warning names the file with its directory, so the expected text is built from the same
      // path that New passes to the collector.
      wantLog.push_back(
          "level=warning msg=\"split brain file name did not match expected pattern\" file=" +
          SplitBrainDir() + "/" + name);
    }
    EXPECT_EQ(NotableLog(), wantLog);
  }
}

TEST_F(DrbdCollectorTest, MissingSplitBrainDirectoryIsNoError) {
  // SetUp has created the directory, so it is removed again. Its absence then counts as having no
  // markers: no error, no sample and no entry above debug level.
  fs::remove_all(SplitBrainDir());
  const auto collector = New(DrbdsetupPrinting("[]"));
  ASSERT_NE(collector, nullptr);
  const auto [lines, error] = Collect(*collector);
  EXPECT_EQ(error, "");
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_THAT(NotableLog(), IsEmpty());
}

// Each failure appears twice, in different words: the returned error begins with the step that
// failed, while the log entry holds the step in its message and the bare cause in its error field.
TEST_F(DrbdCollectorTest, FailuresKeepTheSplitBrainSamples) {
  struct Case {
    std::string json;
    int exitStatus;
    std::string wantError;
    std::string wantLog;
  };
  // In the first case the script prints valid JSON before it exits with 1, and the volume in it is
  // still not reported: a failed command's output is not used. In the other two the path to the
  // bad field is part of the error, such as "resource 0: devices[0]: volume".
  const Case cases[] = {
      {R"([{"name": "r0", "devices": [{"volume": 0}]}])", 1,
       "drbdsetup command failed: exit status 1",
       R"(level=error msg="drbdsetup command failed" error="exit status 1")"},
      {R"([{"name": "r0", "devices": [{"volume": 1.5}]}])", 0,
       "status parsing failed: resource 0: devices[0]: volume: want an integer, got 1.5",
       R"(level=error msg="failed to parse DRBD status" error="resource 0: devices[0]: volume: want an integer, got 1.5")"},
      {R"([{"name": "r0", "devices": [{"volume": 0, "written": "1"}]}])", 0,
       "status parsing failed: resource 0: devices[0]: written: want an integer, got string",
       R"(level=error msg="failed to parse DRBD status" error="resource 0: devices[0]: written: want an integer, got string")"},
  };
  // One marker serves all cases, since nothing in the loop clears the directory.
  Marker("drbd-split-brain-detected-r0-0");
  for (const auto& c : cases) {
    log_.clear();
    const auto collector = New(DrbdsetupPrinting(c.json, c.exitStatus));
    ASSERT_NE(collector, nullptr);
    const auto [lines, error] = Collect(*collector);
    EXPECT_EQ(error, c.wantError);
    // The marker's sample is the only one left. A parse failure sends nothing from the JSON, not
    // even for the resource that holds the bad field.
    EXPECT_THAT(lines, ElementsAre(R"(morvane_drbd_split_brain{resource="r0"} 1)"));
    EXPECT_THAT(NotableLog(), ElementsAre(c.wantLog));
  }
}

TEST_F(DrbdCollectorTest, DrbdsetupRemovedAfterStartUpFailsEachScrape) {
  const std::string tool = DrbdsetupPrinting("[]");
  const auto collector = New(tool);
  ASSERT_NE(collector, nullptr);
  // The collector checks the tool when it is made but runs it by path at each collection, so
  // removing it in between surfaces as a failed command and not as a failed construction.
  fs::remove(tool);
  const auto [lines, error] = Collect(*collector);
  EXPECT_THAT(lines, IsEmpty());
  // Only the prefix and the tool path are fixed here; the wording in between is left open.
  EXPECT_THAT(error, HasSubstr("drbdsetup command failed: "));
  EXPECT_THAT(error, HasSubstr(tool));
}

TEST_F(DrbdCollectorTest, CollectLogsTheErrorAsAWarning) {
  // "{}" is valid JSON but not the array that is wanted, so the command succeeds and the parse
  // fails.
  const auto collector = New(DrbdsetupPrinting("{}"));
  ASSERT_NE(collector, nullptr);
  testsupport::CollectingSink sink;
  // Collect, unlike CollectWithError, is not asked for an error here: the failure is read from the
  // log, where it ends up as a warning that names the subsystem.
  collector->Collect(sink);
  EXPECT_THAT(sink.samples, IsEmpty());
  // One joined string also checks that the three entries follow each other directly and in this
  // order.
  EXPECT_THAT(log_, HasSubstr("level=debug msg=\"Collecting DRBD metrics...\"\n"
                              "level=debug msg=\"Starting DRBD metrics collection...\"\n"
                              "level=debug msg=\"Checking for DRBD split brain files...\"\n"));
  // The same failure is logged twice: an error with the bare cause, and then a warning whose error
  // text has the prefix "status parsing failed:".
  EXPECT_THAT(
      NotableLog(),
      ElementsAre(
          R"(level=error msg="failed to parse DRBD status" error="want an array of resources, got object")",
          R"(level=warning msg="collector scrape failed" error="status parsing failed: want an array of resources, got object" subsystem=drbd)"));
}

// Pins name, help text and label order of all nineteen gauges. The order differs from that of the
// samples: split brain is described after the connection gauges although its samples are sent
// first.
TEST_F(DrbdCollectorTest, DescribesEveryGaugeInOrder) {
  const auto collector = New(DrbdsetupPrinting("[]"));
  ASSERT_NE(collector, nullptr);
  testsupport::CollectingDescSink sink;
  collector->Describe(sink);
  std::vector<std::string> described;
  for (const auto* desc : sink.descs) {
    EXPECT_THAT(desc->ConstLabels(), IsEmpty());
    std::string labels;
    // Each label gets a leading blank, so the text reads "name | help | resource volume". Label
    // order is compared too, because label values are matched to names by position.
    for (const auto& label : desc->VariableLabels()) labels += " " + label;
    described.push_back(desc->FqName() + " | " + desc->Help() + " |" + labels);
  }
  EXPECT_THAT(
      described,
      ElementsAre(
          "morvane_drbd_resources | The DRBD resources; 1 line per name, per volume | resource "
          "role volume disk_state",
          "morvane_drbd_written | KiB written to DRBD; 1 line per res, per volume | resource "
          "volume",
          "morvane_drbd_read | KiB read from DRBD; 1 line per res, per volume | resource volume",
          "morvane_drbd_al_writes | Writes to activity log; 1 line per res, per volume | resource "
          "volume",
          "morvane_drbd_bm_writes | Writes to bitmap; 1 line per res, per volume | resource volume",
          "morvane_drbd_upper_pending | Upper pending; 1 line per res, per volume | resource "
          "volume",
          "morvane_drbd_lower_pending | Lower pending; 1 line per res, per volume | resource "
          "volume",
          "morvane_drbd_quorum | Quorum status per resource and per volume | resource volume",
          "morvane_drbd_connections | The DRBD resource connections; 1 line per per resource, per "
          "peer_node_id | resource peer_node_id peer_role volume peer_disk_state",
          "morvane_drbd_connections_sync | The in sync percentage value for DRBD resource "
          "connections | resource peer_node_id volume",
          "morvane_drbd_connections_received | KiB received per connection | resource peer_node_id "
          "volume",
          "morvane_drbd_connections_sent | KiB sent per connection | resource peer_node_id volume",
          "morvane_drbd_connections_pending | Pending bytes per connection | resource peer_node_id "
          "volume",
          "morvane_drbd_connections_unacked | Unacked bytes per connection | resource peer_node_id "
          "volume",
          "morvane_drbd_split_brain | Split brain status per resource | resource",
          "morvane_drbd_suspended | Whether I/O on the resource is suspended; 1 means suspended | "
          "resource",
          "morvane_drbd_connection_state | The state of each connection to a peer; value is 1 | "
          "resource peer_node_id state",
          "morvane_drbd_replication_state | The replication state of each volume to a peer; value "
          "is 1 | resource peer_node_id volume state",
          "morvane_drbd_out_of_sync_bytes | Bytes of the volume out of sync with the peer | "
          "resource peer_node_id volume"));
}

TEST_F(DrbdCollectorTest, NewCollectorChecksOnlyDrbdsetup) {
  const std::string missing = (dir_ / "missing").string();
  const std::string plain = (dir_ / "plain").string();
  // The file exists but is made without an execute bit below, which tells the "is not executable"
  // case apart from the "does not exist" one.
  std::ofstream(plain) << "";
  ::chmod(plain.c_str(), 0644);
  struct Case {
    std::string drbdsetup;
    std::string wantError;
  };
  // A directory usually has its execute bits set, so it has to be recognised by its type; a test
  // of the mode alone would let it pass. The messages carry the path as it was given.
  const Case cases[] = {
      {missing, "could not initialize 'drbd' collector: '" + missing + "' does not exist"},
      {dir_.string(),
       "could not initialize 'drbd' collector: '" + dir_.string() + "' is a directory"},
      {plain, "could not initialize 'drbd' collector: '" + plain + "' is not executable"},
  };
  for (const auto& c : cases) {
    const auto collector = DrbdCollector::NewCollector(c.drbdsetup, SplitBrainDir(), true);
    ASSERT_FALSE(collector.has_value()) << c.drbdsetup;
    EXPECT_EQ(collector.error().Text(), c.wantError);
  }
  // The marker directory named here does not exist, yet the collector is made. This fits the
  // collection, which treats an absent directory as one without markers, so the directory may also
  // appear later.
  EXPECT_TRUE(DrbdCollector::NewCollector(DrbdsetupPrinting("[]"), missing, false).has_value());
}

}  // namespace
}  // namespace morvane::drbd
