/*
 * Feeds statistics text to ParseKnetStats, first from a fixture and then from short inline texts,
 * and compares the list of KnetLink records that comes back. Values for the same node and link are
 * merged into one record. Keys of another shape are passed over silently, while a matching key
 * with a bad value fails the whole parse.
 */
#include "internal/metrics/collectors/corosync/knet_stats.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/metrics/collectors/corosync/fixtures.h"

namespace morvane::corosync {
namespace {

using testdata::ReadFixture;

TEST(ParseKnetStatsTest, ReadsDownCountsAndLatenciesOfEveryNodeAndLink) {
  // Three nodes with two links, seen from node 1: node 1 has its one loopback link.
  auto healthy = ParseKnetStats(ReadFixture("cmapctl-stats-healthy.txt"));
  ASSERT_TRUE(healthy) << healthy.error().Text();
  // The fields are node, link, down count and average latency. The last two are optional, so a 0
  // here means that the key was there with the value 0, which does not compare equal to
  // std::nullopt.
  const std::vector<KnetLink> want = {
      {"1", "0", 0, 0},   {"2", "0", 1, 95},  {"2", "1", 1, 86},
      {"3", "0", 1, 224}, {"3", "1", 1, 160},
  };
  EXPECT_EQ(*healthy, want);

  struct Case {
    std::string text;
    std::vector<KnetLink> want;
  };
  const Case cases[] = {
      {"", {}},
      // Other statistics and a link without either value are skipped.
      {"stats.knet.handle.tx_crypt_packets (u64) = 0\n"
       "stats.knet.node2.link0.mtu (u32) = 1446\n"
       "stats.srp.memb_merge_detect_tx (u64) = 4\n",
       {}},
      {"stats.knet.node12.link7.latency_ave (u32) = 300\n", {{"12", "7", std::nullopt, 300}}},
      // Names that only look alike.
      {"stats.knet.nodeX.link0.down_count (u32) = 1\n"
       "stats.knet.node2.linkY.down_count (u32) = 1\n"
       "stats.knet.node2.link0.down_counts (u32) = 1\n"
       "xstats.knet.node2.link0.down_count (u32) = 1\n",
       {}},
      {"stats.knet.node2.link0.down_count (u32) = 18446744073709551615",
       {{"2", "0", 18446744073709551615u, std::nullopt}}},
  };
  for (const Case& c : cases) {
    auto got = ParseKnetStats(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// The printed type does not bound the value: a key marked u32 is read up to 18446744073709551615,
// as the last case above shows, and one more is refused here. The message quotes the raw text, so
// an empty value shows as "".
TEST(ParseKnetStatsTest, RefusesAValueThatIsNotAnUnsignedInteger) {
  const std::pair<std::string, std::string> cases[] = {
      {"stats.knet.node2.link0.down_count (u32) = -1\n",
       R"(stats.knet.node2.link0.down_count: want an unsigned integer, got "-1")"},
      {"stats.knet.node2.link0.latency_ave (u32) = \n",
       R"(stats.knet.node2.link0.latency_ave: want an unsigned integer, got "")"},
      {"stats.knet.node2.link0.down_count (u32) = 18446744073709551616\n",
       R"(stats.knet.node2.link0.down_count: want an unsigned integer, got "18446744073709551616")"},
  };
  for (const auto& [text, want] : cases) {
    auto got = ParseKnetStats(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().Text(), want);
  }
}

}  // namespace
}  // namespace morvane::corosync
