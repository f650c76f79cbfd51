/*
 * Checks the landing page handler, first through the HTML it renders and then through its answers
 * to different methods and paths. PageOf builds a handler and fetches its root page through Serve,
 * which turns a recorded response into an Answer. Skeleton reduces a page to its bare structure,
 * so that the whole document can be compared as one string. Tests that care about the exact style
 * sheet or inserted values search the unreduced page instead.
 */
#include "internal/server/landpage/landpage.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/server/landpage/style_sheet.h"
#include "platform/http/recorder.h"

namespace morvane::server::landpage {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::vector<LandingPageLinks> kLinks{{"/metrics", "Metrics"}, {"/healthz", "Health Check"}};

struct Answer {
  int status;
  std::string contentType;
  std::string nosniff;
  std::string body;
};

Answer Serve(httpd::Handler& handler, const std::string& method, const std::string& path) {
  httpd::Request request;
  request.method = method;
  // No server parses this request, so the test fills in both the target and the path itself.
  request.target = request.path = path;
  httpd::ResponseRecorder recorder;
  handler.ServeHTTP(recorder, request);
  const httpd::Headers& header = recorder.SentHeader();
  // A missing header becomes an empty string, so an Answer cannot tell it from one sent empty.
  return {recorder.Status(), std::string(header.Get("Content-Type").value_or("")),
          std::string(header.Get("X-Content-Type-Options").value_or("")), recorder.Body()};
}

std::string PageOf(std::string_view css, std::string_view name,
                   const std::vector<LandingPageLinks>& links, std::string_view version) {
  // Each call builds a new handler, so pages with different settings do not affect each other.
  auto handler = NewLandingPage(css, name, links, version);
  EXPECT_TRUE(handler.has_value()) << handler.error().Text();
  return Serve(**handler, "GET", "/").body;
}

// The page with the style element's content replaced by "CSS" and the blanks between elements
// removed, so that its structure compares exactly.
std::string Skeleton(std::string page) {
  const size_t open = page.find("<style>");
  const size_t close = page.find("</style>");
  // Without a complete style element the page comes back unchanged, so a failed comparison shows
  // all of it.
  if (open == std::string::npos || close == std::string::npos) return page;
  // 7 is the length of the opening tag. With open at 10 and close at 40, the 23 characters from 17
  // up to the closing tag are replaced and both tags stay.
  page.replace(open + 7, close - open - 7, "CSS");
  std::string out;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '>') {
      out += '>';
      // Blanks are dropped only when another tag follows them. In "<b> text" the space stays,
      // because the next character that is not blank is a letter.
      size_t next = page.find_first_not_of(" \n", i + 1);
      // Stops one short of the next tag, because the loop's ++i then lands on its "<". After the
      // last tag nothing is found, so the final newline survives, and the expected document ends
      // with one.
      if (next != std::string::npos && page[next] == '<') i = next - 1;
      continue;
    }
    out += page[i];
  }
  return out;
}

TEST(LandingPageTest, RendersTheDocumentInOrder) {
  EXPECT_EQ(Skeleton(PageOf("", "morvane_exporter", kLinks, "1.0.0")),
            "<!DOCTYPE html><html lang=\"en\"><head>"
            "<meta charset=\"UTF-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"
            "<link rel=\"icon\" type=\"image/x-icon\" href=\"/favicon.ico\">"
            "<title>morvane_exporter</title><style>CSS</style></head>"
            "<body><h1>morvane_exporter</h1><ul>"
            "<li><a href=\"/metrics\">Metrics</a></li>"
            "<li><a href=\"/healthz\">Health Check</a></li>"
            "</ul><p class=\"version\">Version: 1.0.0</p></body></html>\n");
}

TEST(LandingPageTest, LinksFollowTheGivenListInOrder) {
  // With no links the list element is still there, only empty.
  EXPECT_THAT(Skeleton(PageOf("", "x", {}, "1")), HasSubstr("<ul></ul>"));
  EXPECT_THAT(Skeleton(PageOf("", "x", {{"/probe", "Probe"}, {"/metrics", "Metrics"}}, "1")),
              HasSubstr("<ul><li><a href=\"/probe\">Probe</a></li>"
                        "<li><a href=\"/metrics\">Metrics</a></li></ul>"));
}

TEST(LandingPageTest, UsesTheBuiltInStyleSheetUnlessGivenOne) {
  const std::string builtIn = PageOf("", "x", kLinks, "1");
  EXPECT_THAT(builtIn, HasSubstr("<style>" + std::string(kLandingPageStyleSheet) + "</style>"));
  const std::string own = PageOf("h1 { color: red; }", "x", kLinks, "1");
  EXPECT_THAT(own, HasSubstr("<style>h1 { color: red; }</style>"));
  // The given sheet must replace the built-in one, not follow it. This check can tell the two
  // apart only while the built-in sheet contains @keyframes.
  EXPECT_THAT(own, Not(HasSubstr("@keyframes")));
}

// A brace out of place makes a browser drop the rules after it without a word.
TEST(LandingPageTest, BuiltInStyleSheetHasBalancedBlocks) {
  int depth = 0;
  for (const char c : kLandingPageStyleSheet) {
    if (c == '{') ++depth;
    if (c == '}') --depth;
    // Checked at every character, because a final count of zero is not enough: "}{" also ends at 0
    // but dips to -1 on the way.
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  // Doubled braces can balance, so the count above misses them: "{{}}" goes 1, 2, 1, 0.
  EXPECT_EQ(kLandingPageStyleSheet.find("{{"), std::string_view::npos);
}

TEST(LandingPageTest, InsertsValuesAsTheyAreAndOnlyOnce) {
  // Names and versions come from the build and the configuration file, never from a request;
  // they go in unescaped, and a value that looks like a field stays text.
  const std::string page =
      PageOf("", "<b>node</b> {{.Version}}", {{"/m?a=1&b=2", "{{.Name}}"}}, "2.0 & up");
  // The field text inside the name must survive as it is; a second pass over the filled page would
  // turn it into "2.0 & up".
  EXPECT_THAT(page, HasSubstr("<title><b>node</b> {{.Version}}</title>"));
  EXPECT_THAT(page, HasSubstr("<a href=\"/m?a=1&b=2\">{{.Name}}</a>"));
  EXPECT_THAT(page, HasSubstr("Version: 2.0 & up</p>"));
}

TEST(LandingPageTest, ServesThePageOnTheRootForAnyMethod) {
  auto handler = NewLandingPage("", "morvane_exporter", kLinks, "1.0.0");
  ASSERT_TRUE(handler.has_value());
  // The first GET is the reference. The loop repeats GET as well, which shows that serving the
  // page does not change it.
  const std::string page = Serve(**handler, "GET", "/").body;
  for (const char* method : {"GET", "POST", "PUT"}) {
    const Answer answer = Serve(**handler, method, "/");
    EXPECT_EQ(answer.status, 200) << method;
    EXPECT_EQ(answer.contentType, "text/html; charset=UTF-8") << method;
    EXPECT_EQ(answer.body, page) << method;
  }
}

TEST(LandingPageTest, AnswersNotFoundForEveryOtherPath) {
  auto handler = NewLandingPage("", "morvane_exporter", kLinks, "1.0.0");
  ASSERT_TRUE(handler.has_value());
  // Near misses of known paths, with a slash or a letter added, so a handler that matched by
  // prefix would fail here.
  for (const char* path : {"/index.html", "/healthz/", "/metricsx", "/metrics/", "/favicon.ico/"}) {
    for (const char* method : {"GET", "POST"}) {
      const Answer answer = Serve(**handler, method, path);
      EXPECT_EQ(answer.status, 404) << method << " " << path;
      EXPECT_EQ(answer.contentType, "text/plain; charset=utf-8") << path;
      EXPECT_EQ(answer.nosniff, "nosniff") << path;
      EXPECT_EQ(answer.body, "404 page not found\n") << path;
    }
  }
}

}  // namespace
}  // namespace morvane::server::landpage
