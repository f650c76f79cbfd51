// The demo cluster as `make demo` shows it: the real binary in the sandbox with the demo scenario,
// one scrape, and the samples checked against what the scenario's tool outputs say.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/exporter_process.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The device stands both in sample labels and in the expected sbd command lines, so it must match
// the demo scenario's spelling exactly.
constexpr char kSbdDevice[] = "/dev/disk/by-id/scsi-36001405e8b7c3d1a4f2945b6c0d7e1f2";

// Sample lines of a text exposition: series (name and labels as written) -> value as written.
std::map<std::string, std::string> Samples(const std::string& body) {
  // Both sides stay text, so a later comparison also covers how a number is written, 1e+06 and not
  // 1000000.
  std::map<std::string, std::string> samples;
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) {
    // HELP and TYPE lines start with a hash sign. An empty line has no blank to split at, and
    // without this check it would add an empty series.
    if (line.empty() || line[0] == '#') continue;
    // The split is at the last blank, since label values can hold blanks themselves:
    // exit_reason="PostgreSQL is not running" would be cut apart at the first one. This works
    // while no timestamp follows the value.
    const size_t blank = line.rfind(' ');
    // A series that appears twice keeps its last value and counts once.
    samples[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return samples;
}

// A series without labels has no brace; find then gives npos and substr returns the whole name, as
// for morvane_corosync_quorate.
std::string Family(const std::string& series) {
  return series.substr(0, series.find('{'));
}

// One exporter and one scrape for the whole suite: every test reads the same answer.
class DemoScenario : public ::testing::Test {
 protected:
  // Runs once before the first test: it starts the exporter, waits until it listens and scrapes
  // it. Failures are kept in startError_ instead of asserted here, and SetUp turns them into a
  // failure of each test with the reason in it.
  static void SetUpTestSuite() {
    // The process id keeps runs at the same time from sharing one file.
    calls_ = fs::temp_directory_path() / ("demo-calls-" + std::to_string(::getpid()));
    // A leftover file from an earlier process with the same id would add foreign calls to the
    // list. When there is no such file, remove just returns false.
    fs::remove(calls_);
    ::setenv("SANDBOX_CALLS", calls_.c_str(), 1);
    ExporterProcess::Options options;
    options.scenario = "demo";
    exporter_ = std::make_unique<ExporterProcess>(options);
    ::unsetenv("SANDBOX_CALLS");
    if (!exporter_->WaitListening()) {
      startError_ = "the exporter did not start: " + exporter_->Stderr();
      // samples_ stays empty on this path; exporter_ is already set, so the teardown can still
      // signal it and wait.
      return;
    }
    const HttpResponse response = exporter_->Get("/metrics");
    // The body is parsed even after another status, but SetUp then stops the tests before they
    // read it.
    if (response.status != 200)
      startError_ = "GET /metrics: status " + std::to_string(response.status);
    samples_ = Samples(response.body);
  }

  // Stopping is a check too: SIGTERM must lead to exit status 0. EXPECT is used because a fatal
  // assertion would return early and skip the reset and the removal of the call list.
  static void TearDownTestSuite() {
    exporter_->Signal(SIGTERM);
    EXPECT_EQ(exporter_->Wait(), 0) << exporter_->Stderr();
    // The failure message above reads Stderr() from the object, so the reset has to come after it.
    exporter_.reset();
    fs::remove(calls_);
  }

  // A fatal failure in SetUp keeps the test body from running, so a failed start shows as its
  // cause rather than as missing samples.
  void SetUp() override { ASSERT_EQ(startError_, ""); }

  // GoogleTest makes a new fixture object for each test, so what the suite shares has to be
  // static.
  static inline fs::path calls_;
  static inline std::unique_ptr<ExporterProcess> exporter_;
  // Empty means the exporter started and answered with status 200.
  static inline std::string startError_;
  // Filled once in SetUpTestSuite; the tests only read it, so their order does not matter for it.
  static inline std::map<std::string, std::string> samples_;
};

// Counts series and ignores values: a family whose only sample is 0, like
// morvane_pacemaker_fence_pending, still counts as 1.
TEST_F(DemoScenario, EveryFamilyHasTheSamplesTheClusterDescribes) {
  const std::map<std::string, int> want = {
      {"morvane_scrape_duration_seconds", 1},
      {"morvane_scrape_success", 1},
      // the four components, each running
      {"morvane_scrape_collector_enabled", 4},
      {"morvane_scrape_collector_success", 4},
      {"morvane_scrape_collector_duration_seconds", 4},
      {"morvane_exporter_build_info", 1},
      {"process_cpu_seconds_total", 1},
      {"process_resident_memory_bytes", 1},
      {"process_virtual_memory_bytes", 1},
      {"process_start_time_seconds", 1},
      {"process_open_fds", 1},
      {"process_max_fds", 1},
      // two nodes, nine status flags each
      {"morvane_pacemaker_nodes", 18},
      // alpha: two promotion scores, pingd, rack; bravo: one promotion score, pingd, rack
      {"morvane_pacemaker_node_attributes", 7},
      // 14 resource entries (fencing, 2 ping, 2 + 2 DRBD, 3 + 3 in groups, smtp-relay), 5 each
      {"morvane_pacemaker_resources", 70},
      {"morvane_pacemaker_stonith_enabled", 1},
      {"morvane_pacemaker_maintenance_mode_enabled", 1},
      // resource histories: 8 on alpha, 7 on bravo
      {"morvane_pacemaker_fail_count", 15},
      {"morvane_pacemaker_migration_threshold", 15},
      {"morvane_pacemaker_config_last_change", 1},
      {"morvane_pacemaker_location_constraints", 5},
      // bravo fenced after two refused attempts; three failed operations
      {"morvane_pacemaker_fence_last_success_timestamp_seconds", 1},
      {"morvane_pacemaker_fence_last_failure_timestamp_seconds", 1},
      {"morvane_pacemaker_fence_failed_events", 1},
      {"morvane_pacemaker_fence_pending", 1},
      {"morvane_pacemaker_failed_operation_timestamp_seconds", 3},
      {"morvane_corosync_quorate", 1},
      {"morvane_corosync_rings", 2},
      {"morvane_corosync_ring_errors", 1},
      {"morvane_corosync_quorum_votes", 4},
      {"morvane_corosync_member_votes", 2},
      // two DRBD resources, one volume and one peer each
      {"morvane_drbd_resources", 2},
      {"morvane_drbd_written", 2},
      {"morvane_drbd_read", 2},
      {"morvane_drbd_al_writes", 2},
      {"morvane_drbd_bm_writes", 2},
      {"morvane_drbd_upper_pending", 2},
      {"morvane_drbd_lower_pending", 2},
      {"morvane_drbd_quorum", 2},
      {"morvane_drbd_connections", 2},
      {"morvane_drbd_connections_sync", 2},
      {"morvane_drbd_connections_received", 2},
      {"morvane_drbd_connections_sent", 2},
      {"morvane_drbd_connections_pending", 2},
      {"morvane_drbd_connections_unacked", 2},
      {"morvane_drbd_split_brain", 1},
      {"morvane_drbd_suspended", 2},
      {"morvane_drbd_connection_state", 2},
      {"morvane_drbd_replication_state", 2},
      {"morvane_drbd_out_of_sync_bytes", 2},
      {"morvane_sbd_devices", 1},
      {"morvane_sbd_timeouts", 2},
      // two allocated slots
      {"morvane_sbd_slot_message", 2},
  };
  std::map<std::string, int> got;
  // operator[] starts a new family at 0, so the first series of a family brings it to 1.
  for (const auto& [series, value] : samples_) ++got[Family(series)];
  // Comparing whole maps fails on a missing family and on an unexpected one, so a new metric or a
  // changed scenario needs its row above.
  EXPECT_EQ(got, want);
}

// Checks chosen samples by exact series text and exact value text. Series not listed here are
// covered by the count test above, by number only.
TEST_F(DemoScenario, SamplesTellTheClustersStory) {
  // One operand of each + below has to be a std::string, since two character arrays can not be
  // joined that way.
  const std::string sbd = kSbdDevice;
  // The key is the series as one string, so labels must stand in the order the exporter writes
  // them, alphabetical in these rows, and empty ones such as clone="" must be written out.
  // Timestamps are seconds since 1970 in exponent form: the two fence times, 1.797302469e+09 and
  // 1.797302447e+09, are 22 seconds apart, which matches 02:41:09 and 02:40:47.
  const std::vector<std::pair<std::string, std::string>> want = {
      {R"(morvane_scrape_success{collector="morvane"})", "1"},
      // alpha is the DC, bravo a plain online member
      {R"(morvane_pacemaker_nodes{node="alpha",status="dc",type="member"})", "1"},
      {R"(morvane_pacemaker_nodes{node="bravo",status="dc",type="member"})", "0"},
      {R"(morvane_pacemaker_nodes{node="bravo",status="online",type="member"})", "1"},
      {R"(morvane_pacemaker_node_attributes{name="rack",node="bravo",value="B4"})", "1"},
      {R"(morvane_pacemaker_stonith_enabled)", "1"},
      {R"(morvane_pacemaker_maintenance_mode_enabled)", "0"},
      // the promotable DRBD clone: promoted on alpha, unpromoted on bravo
      {R"(morvane_pacemaker_resources{agent="ocf:linbit:drbd",clone="ms-drbd-db",group="",managed="true",node="alpha",resource="drbd-db",role="promoted",status="active"})",
       "1"},
      {R"(morvane_pacemaker_resources{agent="ocf:linbit:drbd",clone="ms-drbd-db",group="",managed="true",node="bravo",resource="drbd-db",role="unpromoted",status="active"})",
       "1"},
      {R"(morvane_pacemaker_resources{agent="ocf:heartbeat:pgsql",clone="",group="g-db",managed="true",node="alpha",resource="pgsql-db",role="started",status="active"})",
       "1"},
      // smtp-relay: blocked after its monitor failed on bravo
      {R"(morvane_pacemaker_resources{agent="systemd:postfix",clone="",group="",managed="false",node="bravo",resource="smtp-relay",role="started",status="failed"})",
       "1"},
      {R"(morvane_pacemaker_resources{agent="systemd:postfix",clone="",group="",managed="false",node="bravo",resource="smtp-relay",role="started",status="blocked"})",
       "1"},
      {R"(morvane_pacemaker_fail_count{node="alpha",resource="pgsql-db"})", "2"},
      {R"(morvane_pacemaker_fail_count{node="alpha",resource="smtp-relay"})", "+Inf"},
      {R"(morvane_pacemaker_fail_count{node="bravo",resource="smtp-relay"})", "1"},
      {R"(morvane_pacemaker_migration_threshold{node="alpha",resource="pgsql-db"})", "3"},
      {R"(morvane_pacemaker_migration_threshold{node="bravo",resource="ping"})", "1e+06"},
      // Mon Dec 14 16:42:07 2026 UTC
      {R"(morvane_pacemaker_config_last_change)", "1.797266527e+09"},
      {R"(morvane_pacemaker_location_constraints{constraint="cli-ban-smtp-relay-on-alpha",node="alpha",resource="smtp-relay",role="Started"})",
       "-Inf"},
      {R"(morvane_pacemaker_location_constraints{constraint="loc-drbd-db-promoted-alpha",node="alpha",resource="ms-drbd-db",role="Promoted"})",
       "50"},
      // a rule-based constraint has neither node nor score
      {R"(morvane_pacemaker_location_constraints{constraint="loc-g-db-connected",node="",resource="g-db",role=""})",
       "0"},
      {R"(morvane_corosync_quorate)", "1"},
      {R"(morvane_corosync_rings{address="10.0.20.11",node_id="1",number="1",ring_id="1/124"})",
       "1"},
      {R"(morvane_corosync_ring_errors)", "0"},
      {R"(morvane_corosync_quorum_votes{type="total_votes"})", "2"},
      {R"(morvane_corosync_quorum_votes{type="quorum"})", "1"},
      {R"(morvane_corosync_member_votes{local="true",node="alpha",node_id="1"})", "1"},
      {R"(morvane_corosync_member_votes{local="false",node="bravo",node_id="2"})", "1"},
      // db-data resyncs bravo after the split brain; nfs-data is in sync
      {R"(morvane_drbd_resources{disk_state="uptodate",resource="db-data",role="Primary",volume="0"})",
       "1"},
      {R"(morvane_drbd_connections{peer_disk_state="inconsistent",peer_node_id="1",peer_role="Secondary",resource="db-data",volume="0"})",
       "1"},
      {R"(morvane_drbd_connections_sync{peer_node_id="1",resource="db-data",volume="0"})", "73.41"},
      {R"(morvane_drbd_connections_sync{peer_node_id="1",resource="nfs-data",volume="0"})", "100"},
      {R"(morvane_drbd_written{resource="db-data",volume="0"})", "6.1502212e+07"},
      {R"(morvane_drbd_connections_received{peer_node_id="1",resource="nfs-data",volume="0"})",
       "9.437184e+06"},
      {R"(morvane_drbd_split_brain{resource="db-data"})", "1"},
      {R"(morvane_sbd_devices{device=")" + sbd + R"(",status="healthy"})", "1"},
      {R"(morvane_sbd_timeouts{device=")" + sbd + R"(",type="watchdog"})", "15"},
      {R"(morvane_sbd_timeouts{device=")" + sbd + R"(",type="msgwait"})", "30"},
      // bravo fenced at 02:41:09 after two refused attempts, the last at 02:40:47
      {R"(morvane_pacemaker_fence_last_success_timestamp_seconds{target="bravo"})",
       "1.797302469e+09"},
      {R"(morvane_pacemaker_fence_last_failure_timestamp_seconds{target="bravo"})",
       "1.797302447e+09"},
      {R"(morvane_pacemaker_fence_failed_events{target="bravo"})", "2"},
      {R"(morvane_pacemaker_fence_pending{target="bravo"})", "0"},
      {R"(morvane_pacemaker_failed_operation_timestamp_seconds{exit_code="7",exit_reason="PostgreSQL is not running",interval="10000",node="alpha",operation="monitor",resource="pgsql-db"})",
       "1.797297464e+09"},
      {R"(morvane_pacemaker_failed_operation_timestamp_seconds{exit_code="1",exit_reason="",interval="0",node="alpha",operation="start",resource="smtp-relay"})",
       "1.797266151e+09"},
      {R"(morvane_drbd_connection_state{peer_node_id="1",resource="db-data",state="connected"})",
       "1"},
      {R"(morvane_drbd_replication_state{peer_node_id="1",resource="db-data",state="syncsource",volume="0"})",
       "1"},
      {R"(morvane_drbd_replication_state{peer_node_id="1",resource="nfs-data",state="established",volume="0"})",
       "1"},
      {R"(morvane_drbd_out_of_sync_bytes{peer_node_id="1",resource="db-data",volume="0"})",
       "5.71001856e+09"},
      {R"(morvane_drbd_suspended{resource="db-data"})", "0"},
      {R"(morvane_sbd_slot_message{device=")" + sbd + R"(",message="clear",node="alpha"})", "1"},
      {R"(morvane_sbd_slot_message{device=")" + sbd + R"(",message="test",node="bravo"})", "1"},
  };
  for (const auto& [series, value] : want) {
    const auto it = samples_.find(series);
    // The iterator may not be read at end(), so a missing series ends the test; a wrong value only
    // marks it failed and the loop goes on.
    ASSERT_NE(it, samples_.end()) << series;
    EXPECT_EQ(it->second, value) << series;
  }
}

// Compares the commands recorded since the exporter's start, one per line, with tool name and
// arguments. The suite makes one scrape; a test that scrapes again before this one could add
// lines.
TEST_F(DemoScenario, RunsEachToolOnceWithTheExpectedArgumentsAndSbdDumpTwice) {
  std::istringstream lines(ReadText(calls_));
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // The order of the calls is not part of the test. Sorting got means that want must be written in
  // sorted order too, as it is below, with dump before list.
  std::sort(got.begin(), got.end());
  const std::string sbd = std::string("sbd -d ") + kSbdDevice + " dump";
  // Corosync 2 prints rings: corosync-cmapctl, for knet links only, is not run.
  const std::vector<std::string> want = {
      "cibadmin --query --local",
      "corosync-cfgtool -s",
      "corosync-quorumtool -p",
      "crm_mon -X --inactive",
      "drbdsetup status --json",
      sbd,
      sbd,
      std::string("sbd -d ") + kSbdDevice + " list",
  };
  // Sorting keeps repeats and whole vectors are compared, so sbd dump has to appear exactly twice,
  // and an extra call fails as much as a missing one.
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace e2e
