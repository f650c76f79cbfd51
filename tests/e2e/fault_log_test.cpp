// The log file becomes unusable while the exporter runs: each lost entry is reported on standard
// error as "Failed to write to log, ..." and the service goes on; logging resumes once the file
// can be written again.
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/exporter_process.h"
#include "e2e/fault_support.h"

namespace e2e::fault {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Every scrape of the healthy node logs this debug entry to the log file.
constexpr const char* kScrapeEntry = "Collecting SBD metrics...";

// The healthy node, logging into `dir` inside the sandbox, where `mount` (if any) mounts a
// tmpfs with those options first.
ExporterProcess::Options LoggingInto(const std::string& dir, const std::string& mount) {
  ExporterProcess::Options options;
  options.scenario = "healthy";
  options.prelude = "mkdir -p " + dir +
                    (mount.empty() ? "" : " && mount -t tmpfs -o " + mount + " faultlog " + dir) +
                    " && sed -i 's|^  log_path: .*|  log_path: " + dir +
                    "/exporter.log|' /etc/tavix-exporter/morvane-exporter.yaml";
  return options;
}

// Scrapes and expects the service to answer in full whatever happens to its log.
void ScrapeAndExpectService(const ExporterProcess& exporter) {
  const HttpResponse metrics = exporter.Get("/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_THAT(metrics.body, HasSubstr("morvane_scrape_success{collector=\"morvane\"} 1\n"));
  EXPECT_TRUE(Answers(exporter));
}

// Fills the disk with `filler`, then scrapes until a log entry fails to be written (the entries
// first fill what is left of the log file's last page). Returns what standard error said since
// `seen`, which moves to its end.
std::string FillDiskUntilAWriteFails(const ExporterProcess& exporter, const fs::path& filler,
                                     size_t& seen) {
  {
    std::ofstream fill(filler, std::ios::binary);
    const std::string block(4096, 'x');
    while (fill.write(block.data(), block.size())) fill.flush();
  }
  seen = exporter.Stderr().size();
  std::string reported;
  for (int scrape = 0; scrape < 20 && reported.empty(); ++scrape) {
    ScrapeAndExpectService(exporter);
    reported = Since(exporter.Stderr(), seen);
  }
  return reported;
}

TEST(FaultLog, UnwritableLogDirectory) {
  ExporterProcess exporter(LoggingInto("/var/log/morvane", "ro"));
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  ScrapeAndExpectService(exporter);
  EXPECT_THAT(exporter.Stderr(),
              HasSubstr("Failed to write to log, open /var/log/morvane/exporter.log: read-only "
                        "file system\n"));
}

TEST(FaultLog, DiskFullUnderTheLogFileThenFreed) {
  ExporterProcess exporter(LoggingInto("/var/log/morvane", "size=64k"));
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  const fs::path log = Inside(exporter, "/var/log/morvane/exporter.log");
  const fs::path filler = Inside(exporter, "/var/log/morvane/filler");
  size_t seen = 0;
  EXPECT_THAT(FillDiskUntilAWriteFails(exporter, filler, seen),
              HasSubstr("Failed to write to log, write /var/log/morvane/exporter.log: "
                        "no space left on device\n"));

  fs::remove(filler);
  const auto full = fs::file_size(log);
  ScrapeAndExpectService(exporter);
  EXPECT_THAT(Since(exporter.Stderr(), seen), Not(HasSubstr("Failed to write to log")));
  EXPECT_THAT(ReadText(log).substr(full), HasSubstr(kScrapeEntry));
}

TEST(FaultLog, ADiskFullUnderASmallLogRecoversByRotating) {
  // Rotation by size is what frees space on a full disk: the oldest copy goes.
  ExporterProcess::Options options = LoggingInto("/var/log/morvane", "size=64k");
  options.prelude +=
      " && sed -i 's|^  log_path: .*|&\\n  max_size: 2KB|' "
      "/etc/tavix-exporter/morvane-exporter.yaml";
  ExporterProcess exporter(options);
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  const fs::path log = Inside(exporter, "/var/log/morvane/exporter.log");
  size_t seen = 0;
  ASSERT_THAT(FillDiskUntilAWriteFails(exporter, Inside(exporter, "/var/log/morvane/filler"), seen),
              HasSubstr("no space left on device\n"));

  // The disk stays full; the lost entries count toward the size until the rotations have
  // dropped the oldest copy, and then entries are written again.
  bool recovered = false;
  for (int scrape = 0; scrape < 200 && !recovered; ++scrape) {
    ScrapeAndExpectService(exporter);
    recovered = ReadText(log).find(kScrapeEntry) != std::string::npos &&
                Since(exporter.Stderr(), seen).find("Failed to write") == std::string::npos;
  }
  EXPECT_TRUE(recovered) << "the log never came back on the full disk";
  EXPECT_TRUE(fs::exists(Inside(exporter, "/var/log/morvane/exporter.log.1")));
}

TEST(FaultLog, NobodyReadingStandardErrorStallsNeitherScrapesNorTheLogFile) {
  ExporterProcess::Options options;
  options.scenario = "fault-tools";
  // Standard error becomes a FIFO that only the exporter holds open, so nobody ever reads it,
  // and its 64 KiB are full before the exporter starts.
  options.prelude = "mkfifo /run/stalled && exec 2<>/run/stalled && head -c 65536 /dev/zero >&2";
  ExporterProcess exporter(options);
  ASSERT_TRUE(exporter.WaitListening());
  fs::create_directories(Inside(exporter, "/run/fault"));
  std::ofstream(Inside(exporter, "/run/fault/crm_mon")) << "killed\n";

  // Each failed scrape writes a warning on standard error, which has no room left.
  for (int scrape = 0; scrape < 40; ++scrape) {
    const HttpResponse metrics = exporter.Get("/metrics");
    ASSERT_EQ(metrics.status, 200) << "scrape " << scrape;
    EXPECT_THAT(metrics.body, HasSubstr("morvane_scrape_success{collector=\"morvane\"} 0\n"));
  }
  EXPECT_TRUE(Answers(exporter));
  // The log file has every scrape's entries.
  const std::string log = exporter.Log();
  size_t entries = 0;
  for (size_t at = log.find(kScrapeEntry); at != std::string::npos;
       at = log.find(kScrapeEntry, at + 1)) {
    ++entries;
  }
  EXPECT_GE(entries, 40U);
}

TEST(FaultLog, LogFileDeletedWhileRunning) {
  ExporterProcess exporter(LoggingInto("/var/log/morvane", ""));
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  const fs::path log = Inside(exporter, "/var/log/morvane/exporter.log");
  ASSERT_TRUE(fs::remove(log));
  ScrapeAndExpectService(exporter);
  EXPECT_THAT(ReadText(log), HasSubstr(kScrapeEntry)) << "the entries went to the deleted file";
  EXPECT_THAT(exporter.Stderr(), Not(HasSubstr("Failed to write to log")));
}

// As under the packaged unit: /var/log is read-only but for /var/log/morvane-exporter, and the
// configuration file sets no log path. Where systemd names the log directory (LogsDirectory=
// sets LOGS_DIRECTORY), the log goes there; without it the default path cannot be written.
TEST(FaultLog, WithoutALogPathTheUnitsLogDirectoryIsUsed) {
  struct Case {
    std::string environment;
    std::string logged;  // where the scrape's entries end up, or empty
  };
  const Case cases[] = {
      {"export LOGS_DIRECTORY=/var/log/morvane-exporter:/var/log/second",
       "/var/log/morvane-exporter/exporter.log"},
      {"unset LOGS_DIRECTORY", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    ExporterProcess::Options options;
    options.scenario = "healthy";
    options.prelude =
        "sed -i '/^log:/,$d' /etc/tavix-exporter/morvane-exporter.yaml && "
        "mount -t tmpfs varlog /var/log && mkdir /var/log/morvane-exporter && "
        "mount -t tmpfs unitlog /var/log/morvane-exporter && mount -o remount,ro /var/log && " +
        c.environment;
    ExporterProcess exporter(options);
    ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
    ScrapeAndExpectService(exporter);
    if (c.logged.empty()) {
      EXPECT_THAT(exporter.Stderr(), HasSubstr("Failed to write to log, open "
                                               "/var/log/exporter.log: read-only file system\n"));
    } else {
      EXPECT_THAT(exporter.Stderr(), Not(HasSubstr("Failed to write to log")));
      EXPECT_THAT(ReadText(Inside(exporter, c.logged)), HasSubstr(kScrapeEntry));
    }
  }
}

}  // namespace
}  // namespace e2e::fault
