/*
 * Pins down how Headers stores fields: an ordered list in which names match without regard to
 * ASCII case but keep the spelling they were added with. One name may occur several times, which
 * is why Get, Values, Set and Del are tested with repeated names.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/http/types.h"

namespace httpd {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(HeadersTest, NamesCompareCaseInsensitively) {
  Headers h;
  h.Add("Content-Type", "text/plain");
  EXPECT_EQ(h.Get("content-type"), "text/plain");
  EXPECT_EQ(h.Get("CONTENT-TYPE"), "text/plain");
  EXPECT_EQ(h.Get("Content-Typo"), std::nullopt);
  // Folding is ASCII only: a byte that merely differs by 0x20 outside letters is another name.
  EXPECT_EQ(h.Get("Content\rType"), std::nullopt);
}

TEST(HeadersTest, AddKeepsOrderAndGetReturnsTheFirst) {
  Headers h;
  h.Add("Vary", "Accept");
  h.Add("X-A", "1");
  h.Add("vary", "Accept-Encoding");
  EXPECT_EQ(h.Get("Vary"), "Accept");
  EXPECT_THAT(h.Values("VARY"), ElementsAre("Accept", "Accept-Encoding"));
  EXPECT_THAT(h.All(), ElementsAre(Pair("Vary", "Accept"), Pair("X-A", "1"),
                                   Pair("vary", "Accept-Encoding")));
}

TEST(HeadersTest, SetReplacesEveryFieldOfThatNameInPlace) {
  Headers h;
  h.Add("A", "1");
  h.Add("B", "2");
  h.Add("a", "3");
  h.Add("C", "4");
  // The first match keeps its place and its spelling "A" and takes the new value; the later "a" is
  // dropped.
  h.Set("a", "x");
  EXPECT_THAT(h.All(), ElementsAre(Pair("A", "x"), Pair("B", "2"), Pair("C", "4")));
  // A name not yet present is appended.
  h.Set("D", "5");
  EXPECT_THAT(h.All(), ElementsAre(Pair("A", "x"), Pair("B", "2"), Pair("C", "4"), Pair("D", "5")));
}

TEST(HeadersTest, DelRemovesEveryFieldOfThatName) {
  Headers h;
  h.Add("A", "1");
  h.Add("B", "2");
  h.Add("a", "3");
  h.Del("A");
  EXPECT_THAT(h.All(), ElementsAre(Pair("B", "2")));
  EXPECT_TRUE(h.Values("a").empty());
  // Deleting an absent name changes nothing.
  h.Del("missing");
  EXPECT_THAT(h.All(), ElementsAre(Pair("B", "2")));
}

}  // namespace
}  // namespace httpd
