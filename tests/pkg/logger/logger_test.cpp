/*
 * Tests the logger from the logging call to the bytes that arrive at its output. Most tests use a
 * Logger of their own and point it at a string, or at a rotated file in a temporary directory,
 * then compare whole lines; the last one takes the process-wide logger through its set-up steps.
 * Timestamps are replaced or matched by pattern, since these tests use the real clock. Output on
 * standard error is captured at the descriptor, and because another thread writes it, the order
 * must be log, flush, restore, compare.
 */
#include "pkg/logger/logger.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <source_location>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/logger/background_writer.h"
#include "pkg/logger/filerotator.h"
#include "pkg/logger/output.h"
#include "pkg/logger/support.h"

namespace morvane::logger {
namespace {

using namespace std::chrono_literals;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Lines for standard error are written by a thread of their own: wait until they are out.
void FlushStandardError() {
  // Flush takes a point in time, not a duration: it is the latest moment to wait for. Call this
  // while the capture is still in place, or late lines would go to the real standard error.
  StandardError().Flush(std::chrono::steady_clock::now() + 30s);
}

// The file line of an entry logged `lines` below `where`, its time written as "T".
std::string FileLine(std::string_view level, std::source_location where, int lines,
                     std::string_view extends, std::string_view message) {
  // `extends` must bring its own trailing space: "subsystem=sbd " gives two spaces before the
  // message, as does the empty string with one space on either side of it.
  return "[" + std::string(level) + "] T  [" + where.file_name() + ":" +
         std::to_string(where.line() + lines) + "]: " + std::string(extends) + " " +
         std::string(message) + "\n";
}

// File lines with their time replaced by "T", so they can be compared whole.
std::string WithoutTimes(const std::string& lines) {
  // With the multiline flag ^ matches at the start of every line, so a text of several entries is
  // handled in one pass. The match takes in the two spaces after the time, and the replacement
  // puts them back.
  static const std::regex kTime(R"(^(\[[A-Z]+\]) [0-9T:.+-]+(Z|[+-][0-9]{2}:[0-9]{2})  )",
                                std::regex::multiline);
  return std::regex_replace(lines, kTime, "$1 T  ");
}

// Accepts Z as well as a numeric offset, because the tests that use it do not set a zone.
constexpr char kTimeField[] =
    R"re(time="[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})")re";

// A logger made on its own (the scrape logger) is in the initial state and stays there.
TEST(LoggerTest, ALoggerStartsAtInfoInTheTextFormatWithTimeOnStandardError) {
  // The capture must start before the first entry is logged, since the logger writes to standard
  // error without any set-up.
  testing::FdCapture err(STDERR_FILENO);
  Logger log;
  log.Infof("Server is running on {}", "127.0.0.1:8080");
  log.Debug("dropped at info");
  FlushStandardError();
  err.Restore();
  EXPECT_THAT(err.Text(), MatchesRegex(std::string(kTimeField) +
                                       R"( level=info msg="Server is running on 127\.0\.0\.1:8080")"
                                       "\n"));
}

TEST(LoggerTest, DropsEntriesLessSevereThanItsLevelInEveryFormat) {
  for (const Format format : {Format::kText, Format::kFile}) {
    std::string out;
    Logger log;
    // `out` is declared before the logger, so it outlives the output that writes into it. The last
    // argument switches caller reporting: with false, file lines have nothing between the time and
    // the colon.
    log.Redirect(std::make_unique<testing::StringOutput>(out), format, false);
    log.SetLevel(Level::kWarning);
    log.Info("an info entry");
    log.Debugf("a debug entry {}", 1);
    log.Warn("a warning");
    log.Errorf("an error {}", 2);
    if (format == Format::kText) {
      EXPECT_EQ(out, "level=warning msg=\"a warning\"\nlevel=error msg=\"an error 2\"\n");
    } else {
      EXPECT_EQ(WithoutTimes(out), "[WARNING] T  :  a warning\n[ERROR] T  :  an error 2\n");
    }
  }
}

TEST(LoggerTest, OnlyATerminalGetsColouredText) {
  for (const bool terminal : {true, false}) {
    std::string out;
    Logger log;
    // After Redirect the text format shows neither a timestamp nor elapsed seconds, unlike the
    // initial state. "ready" has 5 characters, so 39 spaces fill the message column of 44.
    log.Redirect(std::make_unique<testing::StringOutput>(out, terminal), Format::kText, false);
    log.Info("ready", {{"k", "v"}});
    EXPECT_EQ(out, terminal ? "\x1b[36mINFO\x1b[0m ready" + std::string(39, ' ') +
                                  "  \x1b[36mk\x1b[0m=v\n"
                            : "level=info msg=ready k=v\n");
  }
}

TEST(LoggerTest, FormatsMessagesAndReportsTheCallerOfTheShorthands) {
  std::string out;
  Logger log;
  log.Redirect(std::make_unique<testing::StringOutput>(out), Format::kFile, true);
  // Must stay directly above the two logging calls: their expected line numbers are this one plus
  // 1 and plus 2. The "error" field is absent from the expected line, because the file format
  // leaves out error values.
  const auto here = std::source_location::current();
  log.Errorf("SetUp error: {}", errors::Error("bad size").Text());
  log.Warn("collector failed", {{"subsystem", "sbd"}, {"error", errors::Error("exit status 1")}});
  EXPECT_EQ(WithoutTimes(out),
            FileLine("ERROR", here, 1, "", "SetUp error: bad size") +
                FileLine("WARNING", here, 2, "subsystem=sbd ", "collector failed"));
}

TEST(LoggerTest, InitReadsTheLevelWordAndWarnsAboutAnUnknownOne) {
  struct Case {
    std::string word;
    Level level;
    bool known;
  };
  // Case does not matter, but the words must match otherwise: "warning" and "error" count as
  // unknown, even though they name real levels, and fall back to the warning level.
  const Case cases[] = {
      {"info", Level::kInfo, true},      {"INFO", Level::kInfo, true},
      {"warn", Level::kWarning, true},   {"WARN", Level::kWarning, true},
      {"Debug", Level::kDebug, true},    {"warning", Level::kWarning, false},
      {"error", Level::kWarning, false}, {"TRACE", Level::kWarning, false},
      {"", Level::kWarning, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::string out;
    Logger log;
    const auto where = std::source_location::current();
    Init(log, std::make_unique<testing::StringOutput>(out), c.word, where);
    EXPECT_TRUE(log.Enabled(c.level));
    // Together with the check above, this pins the level exactly: the level itself is enabled and
    // the next less severe one is not. It relies on the numbers in Level growing as severity
    // falls, and is skipped for kDebug.
    if (c.level != Level::kDebug) {
      EXPECT_FALSE(log.Enabled(static_cast<Level>(static_cast<int>(c.level) + 1)));
    }
    if (c.known) {
      EXPECT_EQ(out, "");
    } else {
      std::string lowered = c.word;
      // The warning quotes the word in lower case, so "TRACE" is reported as "trace". For an empty
      // word nothing stands between the colon and the comma.
      for (char& ch : lowered) ch = static_cast<char>(std::tolower(ch));
      EXPECT_EQ(WithoutTimes(out),
                FileLine("WARNING", where, 0, "",
                         "unknown log level: " + lowered + ", use default level: warn") +
                    FileLine("WARNING", where, 0, "", "support level is [debug,info,warn]"));
    }
  }
}

TEST(LoggerTest, InitWithoutAFileKeepsTheFormatAndOutput) {
  std::string out;
  Logger log;
  log.Redirect(std::make_unique<testing::StringOutput>(out), Format::kText, false);
  // The null output leaves the string output and text format in place, while the level is still
  // applied: the unknown word sets it to warning, so both warnings pass and the info entry below
  // is dropped.
  Init(log, nullptr, "Trace");
  log.Info("dropped at warning");
  EXPECT_EQ(out,
            "level=warning msg=\"unknown log level: trace, use default level: warn\"\n"
            "level=warning msg=\"support level is [debug,info,warn]\"\n");
}

TEST(LoggerTest, AFailedWriteIsReportedOnStandardErrorAndTheNextWriteTriesAgain) {
  testing::TempDir dir;
  testing::WriteFile(dir.Path("blocked"), "a file where the log directory should be");
  const std::string path = dir.Path("blocked/exporter.log");
  Logger log;
  Init(log, NewFileRotator(path, 1'000'000, 24h), "info");

  testing::FdCapture err(STDERR_FILENO);
  // The parent of the log path is a plain file, so opening fails with "not a directory". Each of
  // the two entries gets its own report, which shows that the second write tried again.
  log.Info("lost");
  log.Info("lost too");
  // With a directory in place of the file the path becomes usable, and the same logger writes the
  // third entry without being set up again.
  std::filesystem::remove(dir.Path("blocked"));
  std::filesystem::create_directory(dir.Path("blocked"));
  log.Info("kept");
  FlushStandardError();
  err.Restore();

  const std::string failure = "Failed to write to log, stat " + path + ": not a directory\n";
  EXPECT_EQ(err.Text(), failure + failure);
  EXPECT_THAT(testing::ReadFile(path), MatchesRegex(R"(\[INFO\] [^ ]+  \[[^]]+\]:  kept)"
                                                    "\n"));
}

// Eight threads log through a rotator that rotates a few times (never more than four, so no
// file is dropped): every entry must be found exactly once, as one whole line.
TEST(LoggerTest, ConcurrentEntriesArriveWholeAndOnceAcrossRotations) {
  constexpr int kThreads = 8;
  constexpr int kEntries = 2000;
  // An upper bound for one line: the source path plus 90 for level, time, line number, message and
  // line feed. With a path of 30 characters this is 120, so 16000 lines take at most 1,920,000
  // bytes and the limit is a third of that, 640,000. A longer message needs a larger number here,
  // or more rotations than expected could occur.
  const size_t lineBound =
      std::string_view(std::source_location::current().file_name()).size() + 90;
  const auto maxSize = static_cast<int64_t>(size_t{kThreads} * kEntries * lineBound / 3);

  testing::TempDir dir;
  const std::string path = dir.Path("exporter.log");
  Logger log;
  Init(log, NewFileRotator(path, maxSize, 24h), "info");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run; the
    // logger is shared by reference, which is the point of the test.
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kEntries; ++i) log.Infof("entry {} of thread {}", i, t);
    });
  }
  for (auto& thread : threads) thread.join();

  ASSERT_TRUE(std::filesystem::exists(path + ".1")) << "no rotation happened";
  // One counter per entry, indexed by thread and number: entry 5 of thread 3 is at 3 * 2000 + 5 =
  // 6005.
  std::vector<int> seen(kThreads * kEntries, 0);
  for (const std::string suffix : {"", ".1", ".2", ".3", ".4"}) {
    std::istringstream lines(testing::ReadFile(path + suffix));
    for (std::string line; std::getline(lines, line);) {
      // "[INFO] <time>  [<file>:<line>]:  entry <i> of thread <t>", nothing else on the line.
      const size_t time = line.find(' ');
      const size_t caller = line.find("  [", time);
      const size_t message = line.find("]:  entry ", caller);
      int entry = -1;
      int thread = -1;
      int end = 0;
      // The first space after the time must be the one that opens the caller part, so nothing can
      // have slipped in between. %n stores how many characters sscanf used, and adding that to
      // `message` must give the line's length, which rejects trailing text from another entry. The
      // test for npos comes first, because `message` is then used as an offset into the line.
      const bool whole = line.starts_with("[INFO] ") && caller == line.find(' ', time + 1) &&
                         message != std::string::npos &&
                         std::sscanf(line.c_str() + message, "]:  entry %d of thread %d%n", &entry,
                                     &thread, &end) == 2 &&
                         message + static_cast<size_t>(end) == line.size() && entry >= 0 &&
                         entry < kEntries && thread >= 0 && thread < kThreads;
      ASSERT_TRUE(whole) << suffix << ": " << line;
      ++seen[thread * kEntries + entry];
    }
  }
  // Counting the ones finds both kinds of error: a lost entry leaves a 0 and a repeated one a 2.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kThreads * kEntries);
}

// The only test that touches the process-wide logger: its start-up, set-up and output steps.
TEST(LoggerTest, TheProcessWideLoggerMovesFromStandardErrorToTheLogFile) {
  testing::TempDir dir;
  const std::string path = dir.Path("log/exporter.log");
  testing::FdCapture err(STDERR_FILENO);
  testing::FdCapture out(STDOUT_FILENO);

  // The steps must stay in this order, because they change shared state. This entry has a
  // timestamp, the one after InitDefaultLog has none, and those after Init go to the file.
  Info("initial state");
  Debug("dropped at info");
  InitDefaultLog();
  Infof("{} version: {}\n", "morvane_exporter", "1.0.0");
  Init(NewFileRotator(path, 10'000'000, 168h), "debug");
  // The three calls below must follow without a gap: their expected callers are this line plus 1,
  // 2 and 3.
  const auto here = std::source_location::current();
  Debugf("Loaded config file from: {}", "/etc/x.yaml");
  // Goes to two places: the bare text to standard output, without a line feed, and an info entry
  // with this caller to the log file.
  LogOutput("Shutting down server...");
  Warn("collector failed", {{"subsystem", "drbd"}, {"error", errors::Error("exit status 1")}});
  FlushStandardError();
  err.Restore();
  out.Restore();

  EXPECT_THAT(err.Text(),
              MatchesRegex(std::string(kTimeField) + " level=info msg=\"initial state\"\n" +
                           R"(level=info msg="morvane_exporter version: 1\.0\.0\\n")"
                           "\n"));
  EXPECT_EQ(out.Text(), "Shutting down server...");
  EXPECT_EQ(WithoutTimes(testing::ReadFile(path)),
            FileLine("DEBUG", here, 1, "", "Loaded config file from: /etc/x.yaml") +
                FileLine("INFO", here, 2, "", "Shutting down server...") +
                FileLine("WARNING", here, 3, "subsystem=drbd ", "collector failed"));
}

}  // namespace
}  // namespace morvane::logger
