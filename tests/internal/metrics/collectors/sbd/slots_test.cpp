/*
 * Feeds ParseSlotList captured and handwritten listings and checks the slots or the error text it
 * returns. Each line becomes one Slot, in the order of the text.
 */
#include "internal/metrics/collectors/sbd/slots.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/metrics/collectors/sbd/captured.h"

namespace morvane::sbd {
namespace {

using sbdtest::Captured;

TEST(ParseSlotListTest, ReadsOneSlotPerLine) {
  struct Case {
    std::string text;
    std::vector<Slot> want;
  };
  // The sender is not kept in the Slot, and the slot number stays text. An empty listing is a
  // success with no slots.
  const Case cases[] = {
      // Captured after `sbd message node2 reset` and `sbd message node3 test`, sent from host vm.
      {Captured("list-reset.txt"),
       {{"0", "node1", "clear"}, {"1", "node2", "reset"}, {"2", "node3", "test"}}},
      {Captured("list-empty.txt"), {}},
      // The last line may end without a newline; the sender may be missing or hold blanks.
      {"7\tnode-a.example.com\toff\tpeer b", {{"7", "node-a.example.com", "off"}}},
  };
  for (const Case& c : cases) {
    auto got = ParseSlotList(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseSlotListTest, RefusesALineOfAnotherShape) {
  // One bad line fails the whole text, even after a good first line. The sender may be empty but
  // the tab before it is required, so a line ending right after "clear" is refused. The wanted
  // strings are raw: "\t" and "\x09" in them are literal characters.
  const std::pair<std::string, std::string> cases[] = {
      {"0\tnode1\tclear\t\n1 node2 reset vm\n",
       R"(line 2: want "<slot>\t<node>\t<message>\t<sender>", got "1 node2 reset vm")"},
      {"0\tnode1\tclear\n",
       R"(line 1: want "<slot>\t<node>\t<message>\t<sender>", got "0\x09node1\x09clear")"},
      {"x\tnode1\tclear\t\n",
       R"(line 1: want "<slot>\t<node>\t<message>\t<sender>", got "x\x09node1\x09clear\x09")"},
      {"0\t\tclear\t\n",
       R"(line 1: want "<slot>\t<node>\t<message>\t<sender>", got "0\x09\x09clear\x09")"},
      {"\n", R"(line 1: want "<slot>\t<node>\t<message>\t<sender>", got "")"},
      {"==Dumping header on disk /dev/loop0\n",
       R"(line 1: want "<slot>\t<node>\t<message>\t<sender>", got "==Dumping header on disk /dev/loop0")"},
  };
  for (const auto& [text, want] : cases) {
    auto got = ParseSlotList(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().Text(), want);
  }
}

}  // namespace
}  // namespace morvane::sbd
