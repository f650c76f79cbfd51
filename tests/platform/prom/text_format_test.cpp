/*
 * Checks the text form of metric families in two ways: byte for byte against literals and, where
 * promtool is installed, by having that program read the output. Encode joins families through
 * AppendText, while one test drives TextSeriesWriter directly for a single sample line.
 * TrickyFamilies feeds both the literal comparison, which trims it first, and the promtool run,
 * which takes it whole, so a change to that fixture reaches both tests.
 */
#include "platform/prom/text_format.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/prom/fixtures.h"

namespace prom {
namespace {

std::string Encode(const std::vector<MetricFamily>& families) {
  std::string out;
  for (const MetricFamily& family : families) AppendText(family, out);
  return out;
}

TEST(TextFormatTest, WritesEscapedCanonicalLines) {
  auto families = testing::TrickyFamilies();
  families[0].series.pop_back();  // the 300-byte value adds nothing here
  // Drops the last family, so that the expected text ends with morvane_fail_total. A family
  // appended to the fixture would be dropped in its place and break the comparison.
  families.pop_back();
  EXPECT_EQ(Encode(families),
            "# HELP morvane_node_state State of a node\\nwith a backslash\\\\ and\\na line feed; "
            "\"quotes\" stay.\n"
            "# TYPE morvane_node_state gauge\n"
            "morvane_node_state{node=\"\",type=\"member\"} 0\n"
            "morvane_node_state{node=\"a\\\"b\",type=\"x\\\\y\"} -0\n"
            "morvane_node_state{node=\"line\\nfeed\",type=\"tab\there\"} 1.5\n"
            "morvane_node_state{node=\"n\xc3\xa9\xe2\x82\xac\",type=\"it's\"} 1e+06\n"
            "morvane_node_state{node=\"p\",type=\"+inf\"} +Inf\n"
            "morvane_node_state{node=\"q\",type=\"-inf\"} -Inf\n"
            "morvane_node_state{node=\"r\",type=\"nan\"} NaN\n"
            "# HELP morvane_fail_total Failures.\n"
            "# TYPE morvane_fail_total counter\n"
            "morvane_fail_total 42\n");
}

// Texts are looked at eight bytes at a time: special bytes at, before and after those bounds.
TEST(TextFormatTest, EscapesSpecialBytesAnywhereInLongValues) {
  struct Case {
    std::string value;
    std::string want;
  };
  // The quote in the second value is byte 7, the last of the first eight; the line feed in the
  // third is byte 8, the first of the next eight.
  const Case cases[] = {
      {"abcdefgh", "abcdefgh"},
      {"abcdefg\"", "abcdefg\\\""},
      {"abcdefgh\n", "abcdefgh\\n"},
      {"abcdefghijklmno\\pq", "abcdefghijklmno\\\\pq"},
      {"abcdefghijklmnopqrstuvw\"x\ny\\z", "abcdefghijklmnopqrstuvw\\\"x\\ny\\\\z"},
  };
  for (const Case& c : cases) {
    const MetricFamily family =
        testing::Family("morvane_x", "h", ValueType::kGauge, {"a"}, {{{c.value}, 1}});
    std::string out;
    TextSeriesWriter(family).Append(family.series[0], out);
    EXPECT_EQ(out, "morvane_x{a=\"" + c.want + "\"} 1\n") << c.value;
  }
}

TEST(TextFormatTest, EmptyHelpKeepsItsLine) {
  const MetricFamily family = testing::Family("morvane_x", "", ValueType::kGauge, {}, {{{}, 1}});
  EXPECT_EQ(Encode({family}), "# HELP morvane_x \n# TYPE morvane_x gauge\nmorvane_x 1\n");
}

// Runs `promtool check metrics` on the text and returns its exit status and everything it said.
std::pair<int, std::string> PromtoolCheck(const std::string& body) {
  const auto path =
      std::filesystem::temp_directory_path() / ("prom_text_" + std::to_string(::getpid()) + ".txt");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the shell opens it.
  std::ofstream(path, std::ios::binary) << body;
  const std::string command = "promtool check metrics < '" + path.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string said;
  char buf[4096];
  // The null test comes first, so a failed popen never reaches fread. Reading on to the end of the
  // output lets promtool finish writing before pclose.
  for (size_t n; pipe != nullptr && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) {
    said.append(buf, n);
  }
  // pclose waits for the child and yields a wait status, in which exit code 3 is 768; the macros
  // below unpack it. The -1 used when there is no pipe does not count as a normal exit, so it is
  // returned as -1.
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  std::filesystem::remove(path);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

TEST(TextFormatTest, PromtoolAcceptsTheOutputWithoutFindings) {
  if (std::system("command -v promtool > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
  const auto [status, said] = PromtoolCheck(Encode(testing::TrickyFamilies()));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said, "");
  // The check itself can fail: a counter without "_total" draws a finding.
  const MetricFamily bad =
      testing::Family("morvane_fails", "Failures.", ValueType::kCounter, {}, {{{}, 1}});
  const auto [badStatus, badSaid] = PromtoolCheck(Encode({bad}));
  EXPECT_NE(badStatus, 0);
  EXPECT_NE(badSaid, "");
}

}  // namespace
}  // namespace prom
