// Cluster tools that misbehave while the exporter runs: each fault fails its component's part of
// the scrape with a clear error, the rest of the scrape and the service go on, and no tool
// process, descriptor or zombie is left behind.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/exporter_process.h"
#include "e2e/fault_support.h"

namespace e2e::fault {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kFailed = "morvane_scrape_success{collector=\"morvane\"} 0";
constexpr const char* kSucceeded = "morvane_scrape_success{collector=\"morvane\"} 1";

// The sample line of the scrape's success in an exposition, or nothing.
std::string Success(const std::string& body) {
  const size_t at = body.find("\nmorvane_scrape_success{");
  if (at == std::string::npos) return "";
  return body.substr(at + 1, body.find('\n', at + 1) - at - 1);
}

ExporterProcess::Options FaultTools() {
  ExporterProcess::Options options;
  options.scenario = "fault-tools";
  return options;
}

// Switches a fault of the fake tool on (see tests/scenarios/fault-tools/play.sh).
void SetFault(const ExporterProcess& exporter, const std::string& tool, const std::string& fault) {
  fs::create_directories(Inside(exporter, "/run/fault"));
  std::ofstream(Inside(exporter, "/run/fault/" + tool)) << fault << "\n";
}

TEST(FaultTools, EachFaultFailsOnlyItsComponentAndLeavesNothingBehind) {
  ExporterProcess exporter(FaultTools());
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  ASSERT_EQ(Success(exporter.Get("/metrics").body), kSucceeded) << exporter.Stderr();
  ASSERT_TRUE(Eventually([&] { return OpenSockets(exporter.pid()) == 1; })) << "the listener";
  const int descriptors = OpenDescriptors(exporter.pid());
  size_t seen = exporter.Stderr().size();

  struct Case {
    std::string what;
    std::function<void()> fault;
    std::string error;   // in the scrape logger's entry; empty: the scrape succeeds
    std::string served;  // a sample still served, usually of another component
  };
  const auto faultIn = [&](std::string tool, std::string fault) {
    return [&exporter, tool, fault] { SetFault(exporter, tool, fault); };
  };
  const auto removed = [&](std::string path) {
    return [&exporter, path] { fs::remove(Inside(exporter, path)); };
  };
  // 16 MiB keeps the sanitized run short; docs/FAULTS.md has the figures for 64 MiB.
  const Case cases[] = {
      {"a tool killed by a signal", faultIn("corosync-cfgtool", "killed"),
       "corosync collector error: /usr/sbin/corosync-cfgtool -s failed: signal: killed",
       "morvane_sbd_devices"},
      {"16 MiB of text", faultIn("crm_mon", "big 16777216"),
       "pacemaker collector error: crm_mon parser error: error while parsing crm_mon XML output: "
       "EOF",
       "morvane_corosync_quorate 1"},
      {"binary garbage", faultIn("drbdsetup", "garbage"),
       "drbd collector error: status parsing failed: parse error at line 1, column 1: syntax "
       "error while parsing value - invalid literal",
       "morvane_pacemaker_nodes"},
      {"binary garbage", faultIn("corosync-quorumtool", "garbage"),
       "corosync collector error: corosync parser error: node id parsing failed: node ID pattern "
       "not found",
       "morvane_drbd_resources"},
      {"binary garbage", faultIn("cibadmin", "garbage"),
       "pacemaker collector error: cibadmin parser error: could not parse cibadmin status from "
       "XML: EOF",
       "morvane_sbd_devices"},
      // The device's health is the dump's exit status; no timeout is found in the garbage.
      {"binary garbage", faultIn("sbd", "garbage"), "",
       "morvane_sbd_devices{device=\"/dev/loop0\",status=\"healthy\"} 1\n# HELP"},
      {"invalid UTF-8 in XML", faultIn("crm_mon", "bad-utf8 node1"),
       "pacemaker collector error: crm_mon parser error: error while parsing crm_mon XML output: "
       "XML syntax error on line 5: not well-formed (invalid token)",
       "morvane_corosync_quorate 1"},
      {"invalid UTF-8 in JSON", faultIn("drbdsetup", "bad-utf8 r0"),
       "drbd collector error: status parsing failed: parse error at line 3, column 12: syntax "
       "error while parsing value - invalid string: ill-formed UTF-8 byte",
       "morvane_pacemaker_nodes"},
      // A label value that is not UTF-8 is served with each bad byte written as the text \xNN.
      {"invalid UTF-8 in a node name", faultIn("corosync-quorumtool", "bad-utf8 node1"), "",
       R"(morvane_corosync_member_votes{local="true",node="\\xff\\xfe",node_id="1"} 1)"},
      {"a tool removed after start-up", removed("/usr/sbin/crm_mon"),
       "pacemaker collector error: crm_mon parser error: error while executing crm_mon: "
       "fork/exec /usr/sbin/crm_mon: no such file or directory",
       "morvane_corosync_quorate 1"},
      {"the SBD configuration removed after start-up", removed("/etc/sysconfig/sbd"),
       "sbd collector error: could not open sbd config file open /etc/sysconfig/sbd: no such "
       "file or directory",
       "morvane_corosync_quorate 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fault();
    const HttpResponse metrics = exporter.Get("/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_EQ(Success(metrics.body), c.error.empty() ? kSucceeded : kFailed);
    EXPECT_NE(metrics.body.find(c.served), std::string::npos) << c.served;
    const std::string logged = Since(exporter.Stderr(), seen);
    if (c.error.empty()) {
      EXPECT_THAT(logged, Not(HasSubstr("msg=\"collector scrape failed\"")));
    } else {
      EXPECT_THAT(logged, HasSubstr("msg=\"collector scrape failed\""));
      EXPECT_THAT(logged, HasSubstr(c.error));
    }
    EXPECT_TRUE(Answers(exporter));
    std::cout << c.what << ": " << logged.substr(0, 400) << "\n";
    for (const auto& entry : fs::directory_iterator(Inside(exporter, "/run/fault"))) {
      fs::remove(entry.path());
    }
  }
  std::cout << "peak RSS " << StatusField(exporter.pid(), "VmHWM") << "\n";

  // Every tool run was reaped, and every descriptor a scrape opened is closed again (the last
  // connection's may take a moment to close).
  EXPECT_EQ(ZombieChildren(exporter.pid()), 0);
  EXPECT_TRUE(Eventually([&] { return OpenDescriptors(exporter.pid()) == descriptors; }))
      << OpenDescriptors(exporter.pid()) << " descriptors open, " << descriptors << " before";
}

// A tool that hangs at every run while Prometheus scrapes with a 2 s timeout: each scrape
// answers by its deadline with the other components' data, all of them share one run of the
// tool, and the tool is killed at its limit.
TEST(FaultTools, AHungToolCostsOnlyItsComponentAndOneProcessAtATime) {
  ExporterProcess::Options options = FaultTools();
  options.yaml = "tool_timeout: 4s\n";
  ExporterProcess exporter(options);
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  ASSERT_EQ(Success(exporter.Get("/metrics").body), kSucceeded);
  ASSERT_TRUE(Eventually([&] { return OpenSockets(exporter.pid()) == 1; })) << "the listener";
  const std::string threads = StatusField(exporter.pid(), "Threads");
  const int descriptors = OpenDescriptors(exporter.pid());
  size_t seen = exporter.Stderr().size();

  SetFault(exporter, "crm_mon", "hang");
  int mostRunning = 0;
  for (int scrape = 0; scrape < 6; ++scrape) {
    const HttpResponse metrics =
        exporter.Get("/metrics", {"X-Prometheus-Scrape-Timeout-Seconds: 2"});
    EXPECT_EQ(metrics.status, 200);
    EXPECT_EQ(Success(metrics.body), kFailed);
    EXPECT_THAT(metrics.body, HasSubstr("morvane_corosync_quorate 1"));
    EXPECT_THAT(metrics.body, HasSubstr("morvane_drbd_resources"));
    // The component still running at the deadline is the one that failed.
    EXPECT_THAT(metrics.body,
                HasSubstr("morvane_scrape_collector_success{collector=\"pacemaker\"} 0\n"));
    EXPECT_THAT(metrics.body,
                HasSubstr("morvane_scrape_collector_success{collector=\"corosync\"} 1\n"));
    mostRunning = std::max(mostRunning, Children(exporter.pid(), "crm_mon"));
  }
  EXPECT_EQ(mostRunning, 1) << "crm_mon processes running at once";
  const std::string logged = Since(exporter.Stderr(), seen);
  EXPECT_THAT(logged, HasSubstr("pacemaker collector error: timed out after "));
  EXPECT_THAT(logged, HasSubstr("killed after the time limit of 4s"));
  EXPECT_TRUE(Answers(exporter));

  // Once the fault is gone, nothing of it is left: no process, thread or descriptor.
  fs::remove(Inside(exporter, "/run/fault/crm_mon"));
  EXPECT_TRUE(Eventually([&] { return Children(exporter.pid(), "crm_mon") == 0; }));
  EXPECT_EQ(Success(exporter.Get("/metrics").body), kSucceeded);
  // The count before may still hold the first scrape's run threads, which end just after it.
  EXPECT_TRUE(Eventually([&] {
    return std::stoi(StatusField(exporter.pid(), "Threads")) <= std::stoi(threads);
  })) << StatusField(exporter.pid(), "Threads")
      << " threads, " << threads << " before";
  EXPECT_TRUE(Eventually([&] { return OpenDescriptors(exporter.pid()) == descriptors; }));
  EXPECT_EQ(ZombieChildren(exporter.pid()), 0);
}

TEST(FaultTools, ADaemonHoldingAToolsOutputDoesNotHoldTheScrape) {
  ExporterProcess::Options options = FaultTools();
  options.yaml = "tool_timeout: 10m\nscrape_timeout: 10m\n";  // only the grace ends the read
  ExporterProcess exporter(options);
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  SetFault(exporter, "crm_mon", "daemon");
  EXPECT_EQ(Success(exporter.Get("/metrics").body), kSucceeded);
  pid_t daemon = 0;
  std::ifstream(Inside(exporter, "/run/fault/crm_mon.daemon")) >> daemon;
  ASSERT_GT(daemon, 0);
  // It left the tool's process group: not ours to kill.
  EXPECT_FALSE(Ended(daemon));
  ::kill(daemon, SIGKILL);
}

// A tool that does not end by itself is killed with its group at its limit, and the next run of its
// component is served: one that prints for ever at the output limit, one that prints its whole
// output, then closes it and runs on, at the time limit.
TEST(FaultTools, AToolThatDoesNotEndIsKilledAtItsLimit) {
  struct Case {
    std::string fault;
    std::string yaml;
    std::string error;
  };
  const Case cases[] = {
      {"endless", "tool_output_limit: 1MiB\n", "output over the limit of 1048576 bytes, killed"},
      {"silent", "tool_timeout: 2s\n", "killed after the time limit of 2s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ExporterProcess::Options options = FaultTools();
    options.yaml = c.yaml;
    ExporterProcess exporter(options);
    ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
    size_t seen = exporter.Stderr().size();
    SetFault(exporter, "crm_mon", c.fault);
    const HttpResponse metrics =
        exporter.Get("/metrics", {"X-Prometheus-Scrape-Timeout-Seconds: 10"});
    EXPECT_EQ(Success(metrics.body), kFailed);
    EXPECT_THAT(metrics.body, HasSubstr("morvane_corosync_quorate 1"));
    EXPECT_THAT(Since(exporter.Stderr(), seen), HasSubstr(c.error));
    pid_t tool = 0;
    std::ifstream(Inside(exporter, "/run/fault/crm_mon.pids")) >> tool;
    ASSERT_GT(tool, 0);
    EXPECT_TRUE(Eventually([&] { return Ended(tool); })) << "the tool still runs";
    std::cout << c.fault << ": peak RSS " << StatusField(exporter.pid(), "VmHWM") << "\n";

    fs::remove(Inside(exporter, "/run/fault/crm_mon"));
    EXPECT_EQ(Success(exporter.Get("/metrics").body), kSucceeded);
    EXPECT_EQ(ZombieChildren(exporter.pid()), 0);
    if (!Ended(tool)) ::kill(tool, SIGKILL);
  }
}

// 50 scrapes at once while crm_mon takes a second and prints 16 MiB: one run serves them all.
TEST(FaultTools, AStormOfScrapesCostsOneRunOfEachTool) {
  ExporterProcess exporter(FaultTools());
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  SetFault(exporter, "crm_mon", "slow-big 16777216");
  constexpr int kScrapes = 50;
  std::vector<int> statuses(kScrapes);
  std::vector<std::thread> scrapes;
  for (int i = 0; i < kScrapes; ++i) {
    scrapes.emplace_back([&, i] { statuses[i] = exporter.Get("/metrics").status; });
  }
  for (std::thread& scrape : scrapes) scrape.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), kScrapes);
  const std::string runs = ReadText(Inside(exporter, "/run/fault/runs"));
  size_t crmMonRuns = 0;
  for (size_t at = runs.find("crm_mon\n"); at != std::string::npos;
       at = runs.find("crm_mon\n", at + 1)) {
    ++crmMonRuns;
  }
  // A scrape that arrives as the run ends may start the next one.
  EXPECT_GE(crmMonRuns, 1U);
  EXPECT_LE(crmMonRuns, 2U);
  const std::string peak = StatusField(exporter.pid(), "VmHWM");
  std::cout << kScrapes << " scrapes: " << crmMonRuns << " crm_mon runs, peak RSS " << peak << "\n";
  EXPECT_LT(std::stol(peak), 1'000'000) << "kB";
}

// The stop ends a tool that still hangs, with everything it forked.
TEST(FaultTools, AHungToolEndsWithTheProcess) {
  ExporterProcess::Options options = FaultTools();
  options.yaml = "tool_timeout: 10m\nscrape_timeout: 2s\n";
  ExporterProcess exporter(options);
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  SetFault(exporter, "crm_mon", "hang-once");
  const HttpResponse first = exporter.Get("/metrics");
  EXPECT_EQ(Success(first.body), kFailed);
  EXPECT_THAT(first.body, HasSubstr("morvane_corosync_quorate 1"));

  // The hung tool and the helper it started.
  std::ifstream pidsFile;
  ASSERT_TRUE(Eventually([&] {
    pidsFile.open(Inside(exporter, "/run/fault/crm_mon.pids"));
    return pidsFile.is_open();
  }));
  pid_t tool = 0;
  pid_t helper = 0;
  pidsFile >> tool >> helper;
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(Answers(exporter));
  EXPECT_FALSE(Ended(tool));

  exporter.Signal(SIGTERM);
  EXPECT_EQ(exporter.Wait(), 0);
  EXPECT_TRUE(Eventually([&] { return Ended(tool) && Ended(helper); }))
      << "a tool process outlived the exporter";
}

// A node with drbd-utils but no DRBD kernel module: the DRBD component fails on every scrape
// until it is turned off, which leaves the scrape successful and says so.
TEST(FaultTools, EachComponentReportsItsOwnOutcomeAndOneCanBeTurnedOff) {
  struct Case {
    std::vector<std::string> args;
    std::string success;
    std::vector<std::string> served;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {{},
       kFailed,
       {R"(morvane_scrape_collector_success{collector="drbd"} 0)",
        R"(morvane_scrape_collector_success{collector="corosync"} 1)",
        R"(morvane_scrape_collector_success{collector="pacemaker"} 1)",
        R"(morvane_scrape_collector_success{collector="sbd"} 1)",
        R"(morvane_scrape_collector_enabled{collector="drbd"} 1)",
        R"(morvane_scrape_collector_duration_seconds{collector="drbd"} )"},
       {}},
      {{"--no-collector.drbd"},
       kSucceeded,
       {R"(morvane_scrape_collector_enabled{collector="drbd"} 0)",
        R"(morvane_scrape_collector_enabled{collector="corosync"} 1)",
        R"(morvane_scrape_collector_success{collector="pacemaker"} 1)"},
       {R"(morvane_scrape_collector_success{collector="drbd"})",
        R"(morvane_scrape_collector_duration_seconds{collector="drbd"})", "morvane_drbd_"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "all components" : c.args[0]);
    ExporterProcess::Options options = FaultTools();
    options.args = c.args;
    ExporterProcess exporter(options);
    ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
    SetFault(exporter, "drbdsetup", "no-module");
    const std::string body = exporter.Get("/metrics").body;
    EXPECT_EQ(Success(body), c.success);
    for (const std::string& line : c.served) EXPECT_THAT(body, HasSubstr(line));
    for (const std::string& text : c.absent) EXPECT_THAT(body, Not(HasSubstr(text)));
    if (c.args.empty()) {
      EXPECT_THAT(exporter.Stderr(), HasSubstr("drbd collector error: "));
      EXPECT_THAT(exporter.Stderr(), HasSubstr("exit status 20"));
    } else {
      EXPECT_THAT(exporter.Stderr(), HasSubstr("DRBD collector turned off by --no-collector.drbd"));
      EXPECT_THAT(exporter.Stderr(), Not(HasSubstr("collector scrape failed")));
    }
  }
}

}  // namespace
}  // namespace e2e::fault
