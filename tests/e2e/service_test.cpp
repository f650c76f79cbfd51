// The real binary in the sandbox: start-up, configuration, serving, negotiation and stopping.
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/exporter_process.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// `ownConfig` is passed as true where the scenario directory itself decides whether the fixed
// configuration file exists and what it holds; the other tests leave it false.
ExporterProcess::Options With(std::string scenario, std::string yaml = "",
                              std::vector<std::string> args = {}, bool ownConfig = false) {
  ExporterProcess::Options o;
  o.scenario = std::move(scenario);
  o.yaml = std::move(yaml);
  o.args = std::move(args);
  o.ownConfig = ownConfig;
  return o;
}

// A missing header gives an empty string, so the comparison in the test fails with a readable
// message, where `headers.at` would throw.
std::string Header(const HttpResponse& r, const std::string& name) {
  const auto it = r.headers.find(name);
  return it == r.headers.end() ? "" : it->second;
}

// The last line of a text, without its line end.
std::string LastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Without a line break rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned.
  // For "a\nb\n" the loop leaves "a\nb", the break is at 1 and the result is "b".
  return text.substr(text.rfind('\n') + 1);
}

// A scenario directory holding only a fixed configuration file with `content` (or none).
fs::path ConfigOnlyScenario(const fs::path& dir, const std::string* content) {
  // Nothing is deleted here: with a null `content` a file left by an earlier call would stay, so
  // the caller has to clear the directory first.
  const fs::path scenario = dir / "scenario";
  fs::create_directories(scenario / "etc");
  if (content != nullptr) {
    fs::create_directories(scenario / "etc/tavix-exporter");
    // The unnamed stream is closed at the end of this statement, so the content is on disk before
    // the exporter is started.
    std::ofstream(scenario / "etc/tavix-exporter/morvane-exporter.yaml") << *content;
  }
  return scenario;
}

TEST(Service, RefusesToStartWithoutAUsableFixedConfigurationFile) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("e2e-fixed-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string word = "word\n";
  const std::string list = "- a\n- b\n";
  struct Case {
    // Null means that there is no file at all, which an empty string could not tell from an empty
    // file. The strings pointed to must outlive the cases.
    const std::string* content;
    std::vector<std::string> args;
  };
  // The word and the list are valid YAML but not mappings, so they fail as a configuration. The
  // two cases with --help must also end with status 1: the fixed file is loaded before help is
  // given.
  for (const Case& c :
       {Case{nullptr, {}}, Case{nullptr, {"--help"}}, Case{&word, {}}, Case{&list, {"--help"}}}) {
    // Gives each case a fresh directory, so a file written for one cannot serve another, whatever
    // their order.
    fs::remove_all(dir / "scenario");
    ExporterProcess exporter(With(ConfigOnlyScenario(dir, c.content), "", c.args, true));
    EXPECT_EQ(exporter.Wait(), 1);
    EXPECT_THAT(exporter.Stderr(), HasSubstr("level=error msg=\"Error loading config file: "));
    EXPECT_EQ(exporter.Stdout(), "");
  }
  fs::remove_all(dir);
}

TEST(Service, ServesHealthAndMetricsAndStopsOnSignals) {
  // A signal ends the process, so each one needs an exporter of its own.
  for (const int signo : {SIGTERM, SIGINT}) {
    ExporterProcess exporter(With("empty"));
    ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();

    const HttpResponse health = exporter.Get("/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.headers.at("content-type"), "application/json");
    EXPECT_EQ(health.body,
              "{\"status\":\"ok\",\"message\":\"morvane_exporter is running normally.\"}\n");
    EXPECT_EQ(Fetch(exporter.port(), "POST", "/healthz").body, health.body);

    const HttpResponse metrics = exporter.Get("/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_EQ(metrics.headers.at("content-type"),
              "text/plain; version=0.0.4; charset=utf-8; escaping=underscores");
    EXPECT_THAT(metrics.body, HasSubstr("morvane_scrape_success{collector=\"morvane\"} 1\n"));
    EXPECT_THAT(metrics.body, HasSubstr("morvane_scrape_duration_seconds{collector=\"morvane\"} "));

    const HttpResponse gzipped = exporter.Get("/metrics", {"Accept-Encoding: gzip"});
    EXPECT_EQ(Header(gzipped, "content-encoding"), "gzip");
    // These two bytes open every gzip stream. Finding them in the body also shows that the helper
    // returns it as sent, without unpacking it.
    EXPECT_EQ(gzipped.body.substr(0, 2), "\x1f\x8b");
    const HttpResponse proto =
        exporter.Get("/metrics", {"Accept: application/vnd.google.protobuf;"
                                  "proto=io.prometheus.client.MetricFamily;encoding=delimited"});
    EXPECT_THAT(Header(proto, "content-type"),
                HasSubstr("application/vnd.google.protobuf; "
                          "proto=io.prometheus.client.MetricFamily; encoding=delimited"));

    exporter.Signal(signo);
    // Waiting comes before reading the output and the log, so that both are complete when they are
    // compared.
    EXPECT_EQ(exporter.Wait(), 0);
    // The whole of standard output is compared, so one extra line would fail the test. The last
    // message has no line end.
    EXPECT_EQ(exporter.Stdout(), "Listening and serving morvane_exporter on [http://127.0.0.1:" +
                                     std::to_string(exporter.port()) +
                                     "]\nShutting down server...");
    const std::string log = exporter.Log();
    EXPECT_THAT(log, HasSubstr(signo == SIGTERM ? "service received signal: terminated"
                                                : "service received signal: interrupt"));
    for (const char* line :
         {"Stopping Server", "Server gracefully stopped", "Exit exporter server completed"}) {
      EXPECT_THAT(log, HasSubstr(line));
    }
    // The message ends in a line break, which the logger writes as a backslash and an n inside the
    // quotes; hence the doubled backslash.
    EXPECT_THAT(exporter.Stderr(), HasSubstr("msg=\"morvane_exporter version: 1.0.0\\n\""));
  }
}

TEST(Service, EndsWithStatusOneWhenThePortIsTaken) {
  ExporterProcess first(With("empty"));
  // The first exporter must hold the port before the second one starts, otherwise either of them
  // could win it.
  ASSERT_TRUE(first.WaitListening());
  ExporterProcess::Options taken = With("empty");
  taken.port = first.port();
  ExporterProcess second(taken);
  EXPECT_EQ(second.Wait(), 1);
  // Log lines may come before the error on standard error, so just the last line is compared, but
  // that one in full.
  EXPECT_EQ(LastLine(second.Stderr()), "listen tcp 127.0.0.1:" + std::to_string(first.port()) +
                                           ": bind: address already in use");
  EXPECT_THAT(second.Log(), HasSubstr("ListenAndServe Error: "));
  EXPECT_THAT(second.Log(), HasSubstr("Run error: "));
}

TEST(Service, ConfigurationProblems) {
  ExporterProcess badSize(With("empty", "  max_size: ten\n"));
  EXPECT_EQ(badSize.Wait(), 1);
  EXPECT_THAT(badSize.Stderr(), HasSubstr("Parsing log size failed: "));
  EXPECT_EQ(badSize.Stdout(), "");

  // A missing file named by --config does not end the start, unlike a missing fixed file: the
  // exporter reports it and goes on with its defaults.
  ExporterProcess missing(With("empty", "", {"--config", "/nonexistent/exporter.yaml"}));
  // The wait is expected to run out, because the defaults announce their own address and not the
  // port chosen for this test. The explicit limit of 5 s bounds the time spent on it.
  ASSERT_TRUE(missing.WaitListening(std::chrono::seconds(5)) == false);
  EXPECT_THAT(missing.Stderr(),
              HasSubstr("Failed to read config file: open /nonexistent/exporter.yaml: no such "
                        "file or directory"));
  // With the defaults the exporter listens on 127.0.0.1:8080 and logs to /var/log/exporter.log.
  EXPECT_THAT(missing.Stdout(), HasSubstr("[http://127.0.0.1:8080]"));
}

TEST(Service, CommandLineErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string stderrHas;
  };
  // One row for each kind of mistake: unknown long and short flags, a missing argument, a repeated
  // flag, a stray word and a number that cannot be parsed. Help ends with status 0 but is expected
  // on standard error as well.
  const Case cases[] = {
      {{"--bogus"}, 1, "morvane_exporter: error: unknown long flag '--bogus', try --help\n"},
      {{"-x"}, 1, "morvane_exporter: error: unknown short flag '-x', try --help\n"},
      {{"--config"}, 1, "expected argument for flag '--config'"},
      {{"-c", "a", "-c", "b"}, 1, "flag 'config' cannot be repeated"},
      {{"stray"}, 1, "morvane_exporter: error: unexpected stray, try --help\n"},
      {{"--rate_limit_size", "abc"}, 1, "strconv.ParseFloat: parsing \"abc\": invalid syntax"},
      {{"--help"}, 0, "usage: morvane_exporter [<flags>]\n\nFlags:\n  -h, --help"},
  };
  for (const auto& c : cases) {
    ExporterProcess exporter(With("empty", "", c.args));
    EXPECT_EQ(exporter.Wait(), c.status);
    EXPECT_THAT(exporter.Stderr(), HasSubstr(c.stderrHas));
  }
}

TEST(Service, ScrapeUriFlagOverridesTheFileAndBadOnesAreRefused) {
  // A refused address on the command line does not stop the exporter: it still listens, reports
  // the scheme, and must not claim that the flag has overridden the configuration.
  ExporterProcess bad(With("empty", "scrape_uri: http://file/\n", {"--scrape_uri", "ftp://host/"}));
  ASSERT_TRUE(bad.WaitListening());
  EXPECT_THAT(bad.Stderr(), HasSubstr("Invalid scrape uri: unsupported scheme: ftp"));
  EXPECT_THAT(bad.Stderr(), HasSubstr("msg=\"Use default scrape uri: \""));
  EXPECT_THAT(bad.Log(), ::testing::Not(HasSubstr("Using command-line parameters")));

  // The scheme is in capitals on purpose: it has to be accepted regardless of case.
  ExporterProcess good(With("empty", "", {"-s", "HTTP://node1:9664/metrics"}));
  ASSERT_TRUE(good.WaitListening());
  EXPECT_THAT(good.Log(), HasSubstr("Using command-line parameters to override configuration"));
}

TEST(Service, AFailingComponentIsReportedAndTheScrapeGoesOn) {
  ExporterProcess exporter(With("quorum-silent"));
  ASSERT_TRUE(exporter.WaitListening());
  const HttpResponse metrics = exporter.Get("/metrics");
  // A failed collection shows in the value of morvane_scrape_success, not in the HTTP status, so
  // the other metrics still reach the client.
  EXPECT_EQ(metrics.status, 200);
  EXPECT_THAT(metrics.body, HasSubstr("morvane_scrape_success{collector=\"morvane\"} 0\n"));
  // The expected text stops before the duration, which differs from run to run; the error that
  // follows it is checked separately.
  EXPECT_THAT(exporter.Stderr(), HasSubstr("msg=\"collector scrape failed\" duration="));
  // Corosync is down: the quorum tool's own words say why its output could not be parsed.
  EXPECT_THAT(exporter.Stderr(),
              HasSubstr("error=\"collection errors: [corosync collector error: "
                        "corosync-quorumtool -p: exit status 1: Cannot initialize CMAP service: "
                        "corosync parser error: node id parsing failed: node ID pattern not "
                        "found]\" subsystem=morvane"));
  // The other components are absent in this scenario and were logged at start-up.
  EXPECT_THAT(exporter.Stderr(), HasSubstr("Error initializing Pacemaker collector: could not "
                                           "initialize 'pacemaker' collector: '/usr/sbin/crm_mon' "
                                           "does not exist"));
}

TEST(Service, ServesTheCorosyncWorkedExample) {
  ExporterProcess exporter(With("worked-example"));
  ASSERT_TRUE(exporter.WaitListening());
  const std::string body = exporter.Get("/metrics").body;
  // The numbers fit together: ring 0 is fine (1) and ring 1 is not (0), which makes one ring
  // error; the votes of alpha and beta, 1 + 1, reach the 2 expected and exceed the quorum of 1.
  // The line end in each entry keeps a value of 1 from matching 10.
  for (const char* line : {
           "morvane_corosync_rings{address=\"192.0.2.1\",node_id=\"1\",number=\"0\",ring_id=\"1."
           "10\"} 1\n",
           "morvane_corosync_rings{address=\"198.51.100.1\",node_id=\"1\",number=\"1\",ring_id=\"1."
           "10\"} 0\n",
           "morvane_corosync_ring_errors 1\n",
           "morvane_corosync_quorate 1\n",
           "morvane_corosync_quorum_votes{type=\"expected_votes\"} 2\n",
           "morvane_corosync_quorum_votes{type=\"quorum\"} 1\n",
           "morvane_corosync_member_votes{local=\"true\",node=\"alpha\",node_id=\"1\"} 1\n",
           "morvane_corosync_member_votes{local=\"false\",node=\"beta\",node_id=\"2\"} 1\n",
       }) {
    EXPECT_THAT(body, HasSubstr(line));
  }
}

TEST(Service, SbdDevicesAndSplitBrainMarkersWhileDrbdsetupFails) {
  ExporterProcess exporter(With("sbd-drbd"));
  ASSERT_TRUE(exporter.WaitListening());
  const std::string body = exporter.Get("/metrics").body;
  // The split-brain marker for r0 has to be served although drbdsetup fails in the same scrape;
  // the failure shows in the success value of 0.
  for (const char* line : {
           "morvane_sbd_devices{device=\"/dev/disk/by-id/disk-a\",status=\"healthy\"} 1\n",
           "morvane_sbd_devices{device=\"/dev/disk/by-id/disk-b\",status=\"unhealthy\"} 0\n",
           "morvane_sbd_timeouts{device=\"/dev/disk/by-id/disk-a\",type=\"msgwait\"} 10\n",
           "morvane_sbd_timeouts{device=\"/dev/disk/by-id/disk-a\",type=\"watchdog\"} 5\n",
           "morvane_drbd_split_brain{resource=\"r0\"} 1\n",
           "morvane_scrape_success{collector=\"morvane\"} 0\n",
       }) {
    EXPECT_THAT(body, HasSubstr(line));
  }
  // In the timeout series the type label directly follows the device, so this text would match a
  // timeout of disk-b. Its status series has another label there and does not match: an unhealthy
  // device is listed, but without timeouts.
  EXPECT_THAT(body, ::testing::Not(HasSubstr("disk-b\",type=")));
  EXPECT_THAT(body, ::testing::Not(HasSubstr("resource=\"r1\"")));
  EXPECT_THAT(exporter.Stderr(),
              HasSubstr("drbd collector error: drbdsetup command failed: exit status 20"));
  EXPECT_THAT(exporter.Log(), HasSubstr("split brain file name did not match expected pattern"));
}

// A Debian 12 node whose configured peer never came up: the SBD file in /etc/default only,
// naming its disk by an iSCSI path; Corosync 3.1 shows the peer's link down.
TEST(Service, DebianNodeWithItsPeerDown) {
  ExporterProcess exporter(With("debian-peer-down"));
  ASSERT_TRUE(exporter.WaitListening());
  // The path contains colons and dots, and the label value has to carry it unchanged.
  const std::string device =
      "/dev/disk/by-path/ip-192.0.2.5:3260-iscsi-iqn.2003-01.org.example:sbd-lun-0";
  const std::string body = exporter.Get("/metrics").body;
  // The explicit std::string around the plain literals gives all entries one type, which the
  // braced list needs in order to be deduced. A link that is down and a lost quorum are readings,
  // not failures, so the success value stays 1.
  for (const std::string& line : {
           "morvane_sbd_devices{device=\"" + device + "\",status=\"healthy\"} 1\n",
           "morvane_sbd_timeouts{device=\"" + device + "\",type=\"msgwait\"} 10\n",
           "morvane_sbd_timeouts{device=\"" + device + "\",type=\"watchdog\"} 5\n",
           std::string("morvane_corosync_link_connected{address=\"127.0.0.1\",link_id=\"0\","
                       "peer_node_id=\"2\"} 0\n"),
           std::string("morvane_corosync_quorate 0\n"),
           std::string("morvane_scrape_success{collector=\"morvane\"} 1\n"),
       }) {
    EXPECT_THAT(body, HasSubstr(line));
  }
  EXPECT_THAT(exporter.Stderr(), HasSubstr("msg=\"SBD configuration file\" path=/etc/default/sbd"));
}

TEST(Service, AScrapeLongerThanTheGracePeriodDoesNotHoldTheStop) {
  ExporterProcess exporter(With("slow-tool"));
  ASSERT_TRUE(exporter.WaitListening());
  // corosync-quorumtool takes 3 s: the scrape is still gathering when the 1 s grace period ends.
  // The process then ends the tool and exits: the scrape gets no answer, or one without what only
  // that tool tells (quorum) if it was quick enough to write it.
  HttpResponse answer;
  // Get blocks until the exporter answers or goes away, so it runs in its own thread. `answer` is
  // written there and must not be read before the join.
  std::thread scrape([&] { answer = exporter.Get("/metrics"); });
  // Gives the request time to reach the slow tool. The signal then comes at about 0.5 s and the
  // grace period ends at about 1.5 s, well before the tool would finish at 3 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  exporter.Signal(SIGTERM);
  // Running out of the grace period still counts as a normal stop, with status 0. The exit also
  // closes the connection, which lets the scrape thread return.
  EXPECT_EQ(exporter.Wait(), 0);
  scrape.join();
  // A scrape that got no answer leaves the body empty and passes too. Quorum data would mean that
  // the tool had been allowed to finish.
  EXPECT_THAT(answer.body, ::testing::Not(HasSubstr("morvane_corosync_quorate")))
      << "the stop waited for the slow tool";
  EXPECT_THAT(exporter.Log(), HasSubstr("[WARNING]"));
  EXPECT_THAT(exporter.Log(), HasSubstr("Server shutdown timed out"));
}

// The value of the one sample of `name` (a series without labels), or NaN when it is missing.
double Value(const std::string& body, const std::string& name) {
  // The line break before the name and the blank after it rule out comment lines and longer names
  // with the same start. The 2 added below skips these two characters: for "\nprocess_open_fds 9"
  // the number starts at 0 + 16 + 2 = 18. A sample on the very first line is not found.
  const size_t at = body.find("\n" + name + " ");
  // Every ordered comparison with NaN is false, so a missing sample fails the expectations that
  // use it without a check of its own.
  if (at == std::string::npos) return std::nan("");
  return std::stod(body.substr(at + name.size() + 2));
}

TEST(Service, TellsWhichBuildRunsAndHowItsProcessFares) {
  ExporterProcess version(With("empty", "", {"--version"}));
  EXPECT_EQ(version.Wait(), 0);
  const std::string text = version.Stdout();
  // An assertion, because the lookups below rely on the labels being there. The pattern has to
  // match the whole output, not just a part of it.
  ASSERT_THAT(text, ::testing::MatchesRegex("morvane_exporter, version 1\\.0\\.0 \\(revision: "
                                            "([0-9a-f]{12}|unknown)\\)\n"
                                            "  build date: +[0-9]{4}-[0-9]{2}-[0-9]{2}\n"
                                            "  compiler: +(gcc|clang) [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  // The text after `label` and its blanks, up to `end`.
  const auto after = [&](const std::string& label, char end) {
    // For "(revision: unknown)" the search skips the label and the blank, starts at the u and
    // stops before the bracket, giving "unknown".
    const size_t start = text.find_first_not_of(' ', text.find(label) + label.size());
    return text.substr(start, text.find(end, start) - start);
  };
  // Revision and compiler are taken from --version and looked for in the build metric below, so
  // the two places cannot drift apart unnoticed.
  const std::string revision = after("(revision:", ')');
  const std::string compiler = after("compiler:", '\n');

  // No component is installed in this scenario: all four are left out and say so.
  ExporterProcess exporter(With("empty"));
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  // time() drops the fraction of the second: a start at 100.5 and a reading at 100.9 would give
  // 100 here, before the start. The upper bound below therefore allows one second more.
  const double before = static_cast<double>(std::time(nullptr));
  const std::string body = exporter.Get("/metrics").body;
  EXPECT_THAT(body, HasSubstr("morvane_exporter_build_info{compiler=\"" + compiler +
                              "\",revision=\"" + revision + "\",version=\"1.0.0\"} 1\n"));
  // A component that is not installed is reported as 0 here but does not count as a failed
  // collection, so the overall success below remains 1.
  for (const char* component : {"corosync", "sbd", "pacemaker", "drbd"}) {
    EXPECT_THAT(body, HasSubstr("morvane_scrape_collector_enabled{collector=\"" +
                                std::string(component) + "\"} 0\n"));
  }
  EXPECT_THAT(body, HasSubstr("morvane_scrape_success{collector=\"morvane\"} 1\n"));
  EXPECT_THAT(body, HasSubstr("# TYPE process_cpu_seconds_total counter\n"));
  EXPECT_GE(Value(body, "process_cpu_seconds_total"), 0);
  // A loose lower bound in bytes: it catches a missing or zero value, or one given in a larger
  // unit, without fixing the real size.
  EXPECT_GT(Value(body, "process_resident_memory_bytes"), 1e6);
  EXPECT_GE(Value(body, "process_virtual_memory_bytes"),
            Value(body, "process_resident_memory_bytes"));
  // It started before this scrape, at most ten minutes before (the start under load is slow).
  EXPECT_LE(Value(body, "process_start_time_seconds"), before + 1);
  EXPECT_GT(Value(body, "process_start_time_seconds"), before - 600);
  EXPECT_GE(Value(body, "process_open_fds"), 4);  // standard streams and the listener
  EXPECT_GE(Value(body, "process_max_fds"), Value(body, "process_open_fds"));
}

TEST(Service, ServedTextPassesPromtool) {
  // The shell's `command -v` succeeds only if the tool can be found; without it the test is
  // skipped and not failed.
  if (::system("command -v promtool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
  ExporterProcess exporter(With("healthy"));
  ASSERT_TRUE(exporter.WaitListening());
  const std::string body = exporter.Get("/metrics").body;
  const fs::path file = exporter.dir() / "metrics.txt";
  // The unnamed stream closes at the end of the statement, so promtool reads the complete text.
  std::ofstream(file) << body;
  // 2>&1 comes after the redirection to the file, so error messages land in promtool.out too and
  // are judged as findings.
  const std::string command = "promtool check metrics < " + file.string() + " > " +
                              (exporter.dir() / "promtool.out").string() + " 2>&1";
  const int status = ::system(command.c_str());
  const std::string findings = ReadText(exporter.dir() / "promtool.out");
  // The two fixed names below are kept for compatibility and are the only accepted findings.
  std::istringstream lines(findings);
  std::string line;
  // Each line that is not empty must start with one of the two accepted findings; a new one fails
  // and is printed by the message.
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    EXPECT_TRUE(line.starts_with("morvane_pacemaker_fail_count non-histogram") ||
                line.starts_with("morvane_pacemaker_config_last_change counter"))
        << line;
  }
  // Guards against an empty pass: if the collection had failed, promtool would have checked an
  // incomplete set of metrics.
  EXPECT_THAT(body, HasSubstr("morvane_scrape_success{collector=\"morvane\"} 1\n"));
  // Checks just that the shell ended by itself and not by a signal. Its status is not compared, as
  // the accepted findings may make it non-zero.
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
}  // namespace e2e
