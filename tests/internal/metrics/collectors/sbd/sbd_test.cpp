/*
 * Runs SbdCollector against a shell script that stands in for the sbd tool and a configuration
 * file written on the spot, then compares samples, error text, log text and the sequence of tool
 * calls. The fixture gives each test its own directory and sends the default logger's entries to a
 * string. A typical test writes both inputs with Sbd and Config, passes their paths to New,
 * collects through Collect and reads the calls back with Runs. Sbd and Config write to fixed
 * names, so a later call replaces the earlier file, even for a collector already built.
 */
#include "internal/metrics/collectors/sbd/sbd.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/metrics/collectors/sbd/captured.h"
#include "internal/metrics/collectors/sbd/config_file.h"
#include "pkg/logger/logger.h"
#include "pkg/logger/output.h"
#include "support/samples.h"

namespace morvane::sbd {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using sbdtest::Captured;

// Every entry of the process-wide logger, at debug level, while the test runs.
class CapturedLog final : public logger::Output {
 public:
  explicit CapturedLog(std::string* text) : text_(text) {}
  errors::Result<size_t> Write(std::string_view bytes) override {
    text_->append(bytes);
    return bytes.size();
  }

 private:
  std::string* text_;
};

// What the fake sbd does for one device: `dump` prints `output`, `list` prints `list`.
struct FakeDump {
  // Goes unescaped into a single-quoted shell pattern, so blanks, "+" and "@" match literally, but
  // the name must hold no single quote. Tests fill this struct by position, so the field order
  // matters.
  std::string device;
  std::string output;
  int exitStatus = 0;
  // When a case leaves this and the status out, `list` succeeds and prints nothing, so even a
  // healthy device has no slot samples.
  std::string list;
  int listStatus = 0;
};

// googletest builds a new fixture for each test, so dir_ and log_ start fresh per test but are
// shared by the cases of a table within one test.
class SbdCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sbd-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    logger::Default().Redirect(std::make_unique<CapturedLog>(&log_), logger::Format::kText, false);
    logger::Default().SetLevel(logger::Level::kDebug);
  }
  void TearDown() override {
    // Has to happen while log_ still exists: the process-wide logger outlives this fixture, and
    // the CapturedLog from SetUp writes through a borrowed pointer to log_.
    logger::InitDefaultLog();
    fs::remove_all(dir_);
  }

  // A fake sbd that answers `-d DEVICE dump` and `-d DEVICE list` per device (any other device:
  // no output, status 1) and appends each call's arguments, "|"-separated, to the runs log.
  std::string Sbd(const std::vector<FakeDump>& dumps) {
    std::ostringstream script;
    // The call is logged before its shape is checked, so one with wrong arguments still shows up
    // in Runs although it exits with 64. printf repeats its format for each argument and echo ends
    // the line: `-d /dev/loop0 dump` is logged as "-d|/dev/loop0|dump|", which keeps an argument
    // with blanks recognisable as one.
    script << "#!/bin/sh\n"
           << "printf '%s|' \"$@\" >> '" << RunsLog() << "'\necho >> '" << RunsLog() << "'\n"
           << "[ $# -eq 3 ] && [ \"$1\" = -d ] || exit 64\n"
           << "[ \"$3\" = dump ] || [ \"$3\" = list ] || exit 64\n"
           << "case \"$3|$2\" in\n";
    for (size_t i = 0; i < dumps.size(); ++i) {
      // The output goes through files and cat, so captured bytes need no shell quoting. The index
      // names the file because device paths contain slashes.
      const fs::path output = dir_ / ("dump-" + std::to_string(i));
      const fs::path list = dir_ / ("list-" + std::to_string(i));
      std::ofstream(output, std::ios::binary) << dumps[i].output;
      std::ofstream(list, std::ios::binary) << dumps[i].list;
      script << "  'dump|" << dumps[i].device << "') cat '" << output.string() << "'; exit "
             << dumps[i].exitStatus << ";;\n"
             << "  'list|" << dumps[i].device << "') cat '" << list.string() << "'; exit "
             << dumps[i].listStatus << ";;\n";
    }
    // Reached for a device without an entry, since each branch above exits by itself. With no
    // entries at all, every well-formed call ends here.
    script << "esac\nexit 1\n";
    const std::string path = (dir_ / "sbd").string();
    // The temporary stream closes at the end of this statement, so the script is complete when it
    // is run. Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << script.str();
    ::chmod(path.c_str(), 0755);
    return path;
  }

  std::string Config(const std::string& text) {
    const std::string path = (dir_ / "sysconfig-sbd").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string RunsLog() const { return (dir_ / "runs").string(); }
  // The argument lists of the sbd runs so far, in order.
  std::vector<std::string> Runs() const {
    std::vector<std::string> runs;
    // Before the first call the log does not exist; the stream fails to open, the loop ends at
    // once and the result is empty, which is how tests show that sbd was not run.
    std::ifstream in(RunsLog());
    for (std::string line; std::getline(in, line);) runs.push_back(line);
    return runs;
  }

  static std::unique_ptr<SbdCollector> New(const std::string& sbd, const std::string& config) {
    auto collector = SbdCollector::NewCollector(sbd, config, true);
    // The streamed text is evaluated on failure alone, so error() is not asked of a collector that
    // was built. The check does not end the test; callers do that with ASSERT_NE on the null
    // result.
    EXPECT_TRUE(collector.has_value()) << collector.error().Text();
    return collector ? std::move(*collector) : nullptr;
  }

  // One collection: the sample lines and the error text (empty on success).
  static std::pair<std::vector<std::string>, std::string> Collect(const SbdCollector& collector) {
    testsupport::CollectingSink sink;
    const auto result = collector.CollectWithError(sink);
    return {testsupport::Lines(sink.samples), result ? "" : result.error().Text()};
  }

  fs::path dir_;
  std::string log_;
};

// disk-b prints nothing and exits with 1, so it counts as unhealthy and has no timeouts, yet the
// scrape succeeds. The trailing semicolon adds no third device. That makes 2 device samples plus 2
// timeouts of disk-a, 4 in all.
TEST_F(SbdCollectorTest, TwoDevicesOneHealthyRunSbdTwiceEach) {
  const auto collector =
      New(Sbd({{"/dev/disk/by-id/disk-a", Captured("dump-default.txt"), 0},
               {"/dev/disk/by-id/disk-b", "", 1}}),
          Config("# fencing devices\n"
                 "SBD_DEVICE=\"/dev/disk/by-id/disk-a;/dev/disk/by-id/disk-b;\"\n"
                 "OTHER_SETTING=1\n"));
  ASSERT_NE(collector, nullptr);
  EXPECT_EQ(collector->GetSubsystem(), "sbd");

  const auto [lines, error] = Collect(*collector);
  EXPECT_EQ(error, "");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_THAT(std::vector(lines.begin(), lines.begin() + 2),
              UnorderedElementsAre(
                  R"(morvane_sbd_devices{device="/dev/disk/by-id/disk-a",status="healthy"} 1)",
                  R"(morvane_sbd_devices{device="/dev/disk/by-id/disk-b",status="unhealthy"} 0)"));
  EXPECT_EQ(lines[2], R"(morvane_sbd_timeouts{device="/dev/disk/by-id/disk-a",type="watchdog"} 5)");
  EXPECT_EQ(lines[3], R"(morvane_sbd_timeouts{device="/dev/disk/by-id/disk-a",type="msgwait"} 10)");
  // All status runs come before the timeout runs; the slots of the healthy device come last.
  EXPECT_THAT(Runs(),
              ElementsAre("-d|/dev/disk/by-id/disk-a|dump|", "-d|/dev/disk/by-id/disk-b|dump|",
                          "-d|/dev/disk/by-id/disk-a|dump|", "-d|/dev/disk/by-id/disk-b|dump|",
                          "-d|/dev/disk/by-id/disk-a|list|"));
}

TEST_F(SbdCollectorTest, DevicesAndTimeoutsFromDumps) {
  const std::string kByPath =
      "/dev/disk/by-path/ip-192.0.2.5:3260-iscsi-iqn.2003-01.org.example:sbd-lun-0";
  struct Case {
    std::string name;
    std::string config;
    std::vector<FakeDump> dumps;
    std::vector<std::string> wantLines;  // device samples sorted by device
    std::vector<std::string> wantRuns;
  };
  // The exit status decides health and the text decides the timeouts: status 1 with both lines
  // gives value 0 plus timeouts 5 and 10, while status 0 with the watchdog line alone gives value
  // 1 and no timeouts. `list` runs for healthy devices only. A device listed twice costs 2 + 2
  // dumps but one list. Calls follow the configured order and device samples the sorted one, so
  // the by-id name is reported before the by-path name configured ahead of it. That by-id name has
  // no fake entry, hence its status 1.
  const Case cases[] = {
      {"the lab's configuration and dump",
       Captured("sysconfig-sbd-lab"),
       {{"/dev/loop0", Captured("dump-default.txt"), 0}},
       {R"(morvane_sbd_devices{device="/dev/loop0",status="healthy"} 1)",
        R"(morvane_sbd_timeouts{device="/dev/loop0",type="watchdog"} 5)",
        R"(morvane_sbd_timeouts{device="/dev/loop0",type="msgwait"} 10)"},
       {"-d|/dev/loop0|dump|", "-d|/dev/loop0|dump|", "-d|/dev/loop0|list|"}},
      {"a missing device and a custom header",
       "SBD_DEVICE=\"/dev/does-not-exist;/dev/loop1\"\n",
       {{"/dev/does-not-exist", Captured("dump-missing.txt"), 1},
        {"/dev/loop1", Captured("dump-custom.txt"), 0}},
       {R"(morvane_sbd_devices{device="/dev/does-not-exist",status="unhealthy"} 0)",
        R"(morvane_sbd_devices{device="/dev/loop1",status="healthy"} 1)",
        R"(morvane_sbd_timeouts{device="/dev/loop1",type="watchdog"} 15)",
        R"(morvane_sbd_timeouts{device="/dev/loop1",type="msgwait"} 30)"},
       {"-d|/dev/does-not-exist|dump|", "-d|/dev/loop1|dump|", "-d|/dev/does-not-exist|dump|",
        "-d|/dev/loop1|dump|", "-d|/dev/loop1|list|"}},
      {"a failed dump that still printed both timeouts",
       "SBD_DEVICE=/dev/loop0\n",
       {{"/dev/loop0", Captured("dump-one-missing.txt"), 1}},
       {R"(morvane_sbd_devices{device="/dev/loop0",status="unhealthy"} 0)",
        R"(morvane_sbd_timeouts{device="/dev/loop0",type="watchdog"} 5)",
        R"(morvane_sbd_timeouts{device="/dev/loop0",type="msgwait"} 10)"},
       {"-d|/dev/loop0|dump|", "-d|/dev/loop0|dump|"}},
      {"a dump with the watchdog line only",
       "SBD_DEVICE=/dev/loop0\n",
       {{"/dev/loop0", "==Dumping header on disk /dev/loop0\nTimeout (watchdog) : 5\n", 0}},
       {R"(morvane_sbd_devices{device="/dev/loop0",status="healthy"} 1)"},
       {"-d|/dev/loop0|dump|", "-d|/dev/loop0|dump|", "-d|/dev/loop0|list|"}},
      {"a device listed twice is run twice and reported once",
       "SBD_DEVICE=\"/dev/loop1;/dev/loop1\"\n",
       {{"/dev/loop1", Captured("dump-custom.txt"), 0}},
       {R"(morvane_sbd_devices{device="/dev/loop1",status="healthy"} 1)",
        R"(morvane_sbd_timeouts{device="/dev/loop1",type="watchdog"} 15)",
        R"(morvane_sbd_timeouts{device="/dev/loop1",type="msgwait"} 30)"},
       {"-d|/dev/loop1|dump|", "-d|/dev/loop1|dump|", "-d|/dev/loop1|dump|", "-d|/dev/loop1|dump|",
        "-d|/dev/loop1|list|"}},
      {"blank-separated paths are one device, passed as one argument",
       "SBD_DEVICE=\"/dev/sdb /dev/sdc\"\n",
       {{"/dev/sdb /dev/sdc", Captured("dump-default.txt"), 0}},
       {R"(morvane_sbd_devices{device="/dev/sdb /dev/sdc",status="healthy"} 1)",
        R"(morvane_sbd_timeouts{device="/dev/sdb /dev/sdc",type="watchdog"} 5)",
        R"(morvane_sbd_timeouts{device="/dev/sdb /dev/sdc",type="msgwait"} 10)"},
       {"-d|/dev/sdb /dev/sdc|dump|", "-d|/dev/sdb /dev/sdc|dump|", "-d|/dev/sdb /dev/sdc|list|"}},
      {"no device line: no sample and no run",
       "#SBD_DEVICE=/dev/loop0\nSBD_PACEMAKER=yes\n",
       {{"/dev/loop0", Captured("dump-default.txt"), 0}},
       {},
       {}},
      {"an iSCSI by-path name and a name with + and @",
       "SBD_DEVICE=\"" + kByPath + "; /dev/disk/by-id/wwn-0x5000c500+a@1\"\n",
       {{kByPath, Captured("dump-default.txt"), 0}},
       {R"(morvane_sbd_devices{device="/dev/disk/by-id/wwn-0x5000c500+a@1",status="unhealthy"} 0)",
        "morvane_sbd_devices{device=\"" + kByPath + "\",status=\"healthy\"} 1",
        "morvane_sbd_timeouts{device=\"" + kByPath + "\",type=\"watchdog\"} 5",
        "morvane_sbd_timeouts{device=\"" + kByPath + "\",type=\"msgwait\"} 10"},
       {"-d|" + kByPath + "|dump|", "-d|/dev/disk/by-id/wwn-0x5000c500+a@1|dump|",
        "-d|" + kByPath + "|dump|", "-d|/dev/disk/by-id/wwn-0x5000c500+a@1|dump|",
        "-d|" + kByPath + "|list|"}},
  };
  for (const auto& c : cases) {
    // Calls are appended to one file per test, so those of the previous case have to go first.
    // Removing a missing file is no error, which covers the first case and the one after a case
    // without calls.
    fs::remove(RunsLog());
    const auto collector = New(Sbd(c.dumps), Config(c.config));
    ASSERT_NE(collector, nullptr);
    const auto [lines, error] = Collect(*collector);
    EXPECT_EQ(error, "") << c.name;
    EXPECT_EQ(lines, c.wantLines) << c.name;
    EXPECT_EQ(Runs(), c.wantRuns) << c.name;
  }
}

TEST_F(SbdCollectorTest, ReportsTheMessageInEachSlotOfHealthyDevices) {
  struct Case {
    std::string name;
    FakeDump sbd;
    std::vector<std::string> wantSlots;
  };
  const std::string dump = Captured("dump-default.txt");
  // Trouble with slots is not a scrape error: when `list` fails or prints something else, the slot
  // samples are left out and the other samples stay. The failing case prints a valid list with
  // status 1, so the status must count, not just the text.
  const Case cases[] = {
      {"a reset written to node2 and a test to node3",
       {"/dev/loop0", dump, 0, Captured("list-reset.txt"), 0},
       {R"(morvane_sbd_slot_message{device="/dev/loop0",node="node1",message="clear"} 1)",
        R"(morvane_sbd_slot_message{device="/dev/loop0",node="node2",message="reset"} 1)",
        R"(morvane_sbd_slot_message{device="/dev/loop0",node="node3",message="test"} 1)"}},
      {"every slot clear",
       {"/dev/loop0", dump, 0, Captured("list-clear.txt"), 0},
       {R"(morvane_sbd_slot_message{device="/dev/loop0",node="node1",message="clear"} 1)",
        R"(morvane_sbd_slot_message{device="/dev/loop0",node="node2",message="clear"} 1)",
        R"(morvane_sbd_slot_message{device="/dev/loop0",node="node3",message="clear"} 1)"}},
      {"no slot allocated yet", {"/dev/loop0", dump, 0, "", 0}, {}},
      {"list fails", {"/dev/loop0", dump, 0, Captured("list-reset.txt"), 1}, {}},
      {"list prints something else", {"/dev/loop0", dump, 0, dump, 0}, {}},
  };
  for (const auto& c : cases) {
    const auto collector = New(Sbd({c.sbd}), Config("SBD_DEVICE=/dev/loop0\n"));
    ASSERT_NE(collector, nullptr);
    const auto [lines, error] = Collect(*collector);
    EXPECT_EQ(error, "") << c.name;
    std::vector<std::string> slots;
    for (const auto& line : lines) {
      if (line.starts_with("morvane_sbd_slot_message{")) slots.push_back(line);
    }
    EXPECT_EQ(slots, c.wantSlots) << c.name;
    // The 3 is one device sample and two timeouts, which the dump yields in every case; three
    // slots make 6 lines. A sample of another kind would break the sum.
    EXPECT_EQ(lines.size(), 3 + slots.size()) << c.name;
  }
}

TEST_F(SbdCollectorTest, ConfigurationFileProblemsFailTheScrapeWithoutRuns) {
  const std::string config = Config("SBD_DEVICE=/dev/loop0\n");
  const auto collector = New(Sbd({{"/dev/loop0", Captured("dump-default.txt"), 0}}), config);
  ASSERT_NE(collector, nullptr);

  // The file is read at each collection, so removing it after construction fails the next scrape
  // before any device is known.
  fs::remove(config);
  auto [lines, error] = Collect(*collector);
  EXPECT_EQ(error, "could not open sbd config file open " + config + ": no such file or directory");
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_THAT(Runs(), IsEmpty());

  // Back again: the next scrape works.
  Config("SBD_DEVICE=/dev/loop0\n");
  std::tie(lines, error) = Collect(*collector);
  EXPECT_EQ(error, "");
  EXPECT_EQ(lines.size(), 3u);

  // A directory passes construction but cannot be read.
  const std::string directory = (dir_ / "sbd.d").string();
  fs::create_directories(directory);
  const auto onDirectory = New(Sbd({}), directory);
  ASSERT_NE(onDirectory, nullptr);
  std::tie(lines, error) = Collect(*onDirectory);
  // The text says "read" where the missing file gave "open": a directory can be opened for
  // reading, and the read is what fails.
  EXPECT_EQ(error, "could not read sbd config file read " + directory + ": is a directory");
  EXPECT_THAT(lines, IsEmpty());
}

TEST_F(SbdCollectorTest, ReadSdbFileReturnsTheWholeContent) {
  // The explicit length is needed because a string built from the plain literal would end at the
  // NUL byte. The NUL and 0xff would expose a reader that stops early or alters bytes.
  const std::string text = std::string("SBD_DEVICE=/dev/sdb\n\0\xff tail", 25);
  const auto content = readSdbFile(Config(text));
  ASSERT_TRUE(content.has_value()) << content.error().Text();
  EXPECT_EQ(*content, text);
}

TEST_F(SbdCollectorTest, CollectLogsTheErrorAsOneWarning) {
  const std::string config = Config("");
  const auto collector = New(Sbd({}), config);
  ASSERT_NE(collector, nullptr);
  fs::remove(config);
  testsupport::CollectingSink sink;
  collector->Collect(sink);
  EXPECT_THAT(sink.samples, IsEmpty());
  // Comparing the whole log shows that there is just one warning and that building the collector
  // logged nothing.
  EXPECT_EQ(
      log_,
      "level=debug msg=\"Collecting SBD metrics...\"\n"
      "level=warning msg=\"sbd collector scrape failed: could not open sbd config file open " +
          config + ": no such file or directory\"\n");
}

TEST_F(SbdCollectorTest, NewCollectorChecksSbdThenTheConfigurationPath) {
  const std::string sbd = Sbd({});
  const std::string config = Config("");
  const std::string missing = (dir_ / "missing").string();
  // A stat failure other than "does not exist": a name longer than any file system allows.
  const std::string tooLong = (dir_ / std::string(300, 'x')).string();
  struct Case {
    std::string sbd;
    std::string config;
    std::string wantError;  // empty: the collector is built
  };
  // The tool must exist, be no directory and be executable; the configuration file serves as the
  // non-executable one, as ofstream creates files without execute permission. The configuration
  // path is refused only when it is known not to exist, so a directory and the overlong name pass.
  // In the last case both paths are missing and the message names the tool.
  const Case cases[] = {
      {sbd, config, ""},
      {sbd, dir_.string(), ""},
      {sbd, tooLong, ""},
      {missing, config, "could not initialize 'sbd' collector: '" + missing + "' does not exist"},
      {dir_.string(), config,
       "could not initialize 'sbd' collector: '" + dir_.string() + "' is a directory"},
      {config, config, "could not initialize 'sbd' collector: '" + config + "' is not executable"},
      {sbd, missing, "could not initialize 'sbd' collector: '" + missing + "' does not exist"},
      // The tool is checked first.
      {missing, dir_.string() + "/nothing",
       "could not initialize 'sbd' collector: '" + missing + "' does not exist"},
  };
  for (const auto& c : cases) {
    const auto collector = SbdCollector::NewCollector(c.sbd, c.config, false);
    EXPECT_EQ(collector ? "" : collector.error().Text(), c.wantError);
  }
}

// Debian and Ubuntu keep the file in /etc/default; SUSE and Red Hat in /etc/sysconfig, which
// wins when a node has both.
TEST_F(SbdCollectorTest, TheSysconfigFileWinsAndTheDefaultFileStandsInForIt) {
  const std::string sysconfig = (dir_ / "sysconfig-sbd").string();
  const std::string defaults = (dir_ / "default-sbd").string();
  // A stat failure other than "does not exist" keeps the preferred file.
  const std::string tooLong = (dir_ / std::string(300, 'x')).string();
  struct Case {
    std::string name;
    std::string preferred;
    bool preferredExists;
    bool defaultExists;
    std::string want;
    std::string wantLog;
  };
  // The default file is chosen when the preferred one is absent and the default exists. With
  // neither, the preferred path still comes back, but no choice is logged.
  const Case cases[] = {
      {"both", sysconfig, true, true, sysconfig, sysconfig},
      {"sysconfig only", sysconfig, true, false, sysconfig, sysconfig},
      {"default only", sysconfig, false, true, defaults, defaults},
      {"neither", sysconfig, false, false, sysconfig, ""},
      {"sysconfig cannot be tested", tooLong, false, true, tooLong, tooLong},
  };
  for (const Case& c : cases) {
    // Files and log text survive from one case to the next, so both are reset before the case
    // creates what it needs.
    fs::remove(sysconfig);
    fs::remove(defaults);
    if (c.preferredExists) std::ofstream(sysconfig) << "SBD_DEVICE=/dev/a\n";
    if (c.defaultExists) std::ofstream(defaults) << "SBD_DEVICE=/dev/b\n";
    log_.clear();
    EXPECT_EQ(chooseSbdConfigFile(c.preferred, defaults), c.want) << c.name;
    EXPECT_EQ(log_, c.wantLog.empty()
                        ? ""
                        : "level=info msg=\"SBD configuration file\" path=" + c.wantLog + "\n")
        << c.name;
  }
}

TEST_F(SbdCollectorTest, DescribesDevicesTimeoutsThenSlots) {
  const auto collector = New(Sbd({}), Config(""));
  ASSERT_NE(collector, nullptr);
  testsupport::CollectingDescSink sink;
  collector->Describe(sink);
  std::vector<std::string> described;
  for (const auto* desc : sink.descs) {
    EXPECT_THAT(desc->ConstLabels(), IsEmpty());
    // Each label brings its own leading blank, so a descriptor reads "name | help | device
    // status".
    std::string labels;
    for (const auto& label : desc->VariableLabels()) labels += " " + label;
    described.push_back(desc->FqName() + " | " + desc->Help() + " |" + labels);
  }
  EXPECT_THAT(
      described,
      ElementsAre("morvane_sbd_devices | SBD devices; one line per device | device status",
                  "morvane_sbd_timeouts | SBD timeouts for each device and type | device type",
                  "morvane_sbd_slot_message | The message waiting in each allocated slot of each "
                  "SBD device; value is 1 | device node message"));
}

}  // namespace
}  // namespace morvane::sbd
