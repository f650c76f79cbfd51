/*
 * Tables of inputs and expected results for cleaning a path, splitting a request target and
 * escaping a path. ParseTarget decodes without cleaning, so dot segments remain for CleanPath.
 */
#include "platform/http/url.h"

#include <gtest/gtest.h>

namespace httpd {
namespace {

TEST(CleanPathTest, Cases) {
  struct Case {
    std::string_view path;
    std::string_view clean;
  };
  // A trailing slash survives only if the input ends in one: "/a/./" gives "/a/", but "/a/." gives
  // "/a". Going up from the root stays there.
  const Case cases[] = {
      {"/", "/"},
      {"/metrics", "/metrics"},
      {"/tree/", "/tree/"},
      {"//x", "/x"},
      {"/a//b///c/", "/a/b/c/"},
      {"/a/../b", "/b"},
      {"/./x", "/x"},
      {"/a/b/..", "/a"},
      {"/a/.", "/a"},
      {"/a/./", "/a/"},
      {"/..", "/"},
      {"/../../x/..", "/"},
      {"//", "/"},
      {"", "/"},
      {"x/y", "/x/y"},
      {"/.../x", "/.../x"},  // only "." and ".." are special
      {"/a/..b", "/a/..b"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPath(c.path), c.clean) << c.path;
}

TEST(ParseTargetTest, SplitsPathAndQuery) {
  struct Case {
    std::string_view target;
    std::string_view path;
    std::string_view query;
  };
  // Only the path is decoded; the query stays as sent.
  const Case cases[] = {
      {"/", "/", ""},
      {"/metrics?name[]=a&x", "/metrics", "name[]=a&x"},
      {"/a%20b%2Fc?q=%20", "/a b/c", "q=%20"},
      {"/%2e%2e/x", "/../x", ""},  // decoded first, so the router sees and cleans it
      {"/?", "/", ""},
      {"http://example.com/metrics?x=1", "/metrics", "x=1"},
      {"HTTPS://example.com", "/", ""},
      {"http://example.com?x", "/", "x"},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseTarget(c.target);
    ASSERT_TRUE(parsed) << c.target << ": " << parsed.error().Text();
    EXPECT_EQ(parsed->path, c.path) << c.target;
    EXPECT_EQ(parsed->rawQuery, c.query) << c.target;
  }
}

TEST(ParseTargetTest, RefusesOtherForms) {
  // Among these are the asterisk and authority forms, and escapes cut short or not hexadecimal.
  for (const std::string_view target :
       {"", "*", "example.com:443", "metrics", "/a%zz", "/a%4", "/a%", "ftp://x/y"}) {
    EXPECT_FALSE(ParseTarget(target)) << target;
  }
}

TEST(EscapePathTest, KeepsPathCharactersAndEscapesTheRest) {
  EXPECT_EQ(EscapePath("/a-b_c.d~e/$&+,:;=@"), "/a-b_c.d~e/$&+,:;=@");
  EXPECT_EQ(EscapePath("/a b?c#d%"), "/a%20b%3Fc%23d%25");
  // The explicit length keeps the NUL, where a plain literal would end.
  EXPECT_EQ(EscapePath(std::string_view("/\r\n\0\xff", 5)), "/%0D%0A%00%FF");
  // Escaping then parsing gives the path back.
  const std::string odd("/x y/\t%?#\x80", 11);
  // Length 11 takes in the literal's closing NUL, so that must survive too.
  EXPECT_EQ(ParseTarget(EscapePath(odd))->path, odd);
}

}  // namespace
}  // namespace httpd
