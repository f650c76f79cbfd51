/*
 * Checks the router in memory, with no socket: a Mux gets its routes from RoutesInOrder, a request
 * built by Get runs through ServeHTTP, and the recorder it returns holds the status, body and
 * headers to compare. Since a route answers with its own pattern, the body names the match. The
 * last two tests leave the router aside and check the plain-text error reply and the recorder's
 * own write limit.
 */
#include "platform/http/mux.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/http/recorder.h"
#include "platform/http/reply.h"
#include "platform/http/url.h"

namespace httpd {
namespace {

using ::testing::HasSubstr;

// Each route answers with its own pattern, so a test sees which one matched.
Mux RoutesInOrder(const std::vector<std::string>& patterns) {
  Mux mux;
  for (const std::string& pattern : patterns) {
    // The pattern is captured by value because the handler stays in the Mux after the caller's
    // list is gone.
    EXPECT_TRUE(mux.HandleFunc(
        pattern, [pattern](ResponseWriter& w, const Request&) { (void)w.Write(pattern); }));
  }
  return mux;
}

// The target goes through ParseTarget, so the Mux sees a decoded path beside the raw target:
// "/%2e%2e/healthz" arrives as "/../healthz". Callers must pass a target that parses, since the
// path is read from the result right after the check.
ResponseRecorder Get(Mux& mux, std::string_view target, std::string_view method = "GET") {
  const auto parsed = ParseTarget(target);
  EXPECT_TRUE(parsed) << target;
  Request request{.method = std::string(method),
                  .target = std::string(target),
                  .path = parsed->path,
                  .header = {},
                  .remoteAddress = "127.0.0.1:1"};
  ResponseRecorder recorder;
  mux.ServeHTTP(recorder, request);
  return recorder;
}

struct RouteCase {
  std::string_view target;
  int status;
  std::string_view matched;   // the pattern that answered, for 200
  std::string_view location;  // for 301
};

// These expectations hold for the five patterns registered in the test below. "/tree/deeper" falls
// to "/tree/" because "/tree/deep/" with its final slash is no prefix of it, while "/tree/deep"
// differs from a subtree pattern by that slash alone and is redirected with it added.
const RouteCase kRoutes[] = {
    {"/healthz", 200, "/healthz", ""},
    {"/healthz/", 200, "/", ""},  // an exact pattern is not a subtree
    {"/healthz/x", 200, "/", ""},
    {"/", 200, "/", ""},
    {"/unknown", 200, "/", ""},
    {"/tree/", 200, "/tree/", ""},
    {"/tree/leaf", 200, "/tree/", ""},
    {"/tree/deep/", 200, "/tree/deep/", ""},  // longest pattern wins
    {"/tree/deep/leaf", 200, "/tree/deep/", ""},
    {"/tree/deeper", 200, "/tree/", ""},
    {"/metrics", 200, "/metrics", ""},
    {"/tree", 301, "", "/tree/"},
    {"/tree?a=1&b", 301, "", "/tree/?a=1&b"},
    {"/tree/deep", 301, "", "/tree/deep/"},
    {"//healthz", 301, "", "/healthz"},
    {"//x", 301, "", "/x"},
    {"/a/../b", 301, "", "/b"},
    {"/./x", 301, "", "/x"},
    {"/tree//leaf/?q=1", 301, "", "/tree/leaf/?q=1"},
    {"/%2e%2e/healthz", 301, "", "/healthz"},
    // A decoded path goes back escaped: nothing a client sends ends the Location line.
    {"//a%0d%0aSet-Cookie:%20x", 301, "", "/a%0D%0ASet-Cookie:%20x"},
};

TEST(MuxTest, MostSpecificPatternWinsWhateverTheRegistrationOrder) {
  const std::vector<std::string> patterns = {"/", "/tree/", "/tree/deep/", "/healthz", "/metrics"};
  // The list is tried forwards and backwards, so "/" is registered first in one round and last in
  // the other; a first-match router would fail one of them.
  for (const auto& order : {patterns, std::vector(patterns.rbegin(), patterns.rend())}) {
    Mux mux = RoutesInOrder(order);
    for (const RouteCase& c : kRoutes) {
      const auto recorder = Get(mux, c.target);
      EXPECT_EQ(recorder.Status(), c.status) << c.target;
      if (c.status == 200) {
        EXPECT_EQ(recorder.Body(), c.matched) << c.target;
      }
      if (c.status == 301) {
        EXPECT_EQ(recorder.SentHeader().Get("Location"), c.location) << c.target;
      }
    }
  }
}

TEST(MuxTest, AnyMethodIsRouted) {
  Mux mux = RoutesInOrder({"/healthz"});
  for (const std::string_view method : {"GET", "HEAD", "POST", "DELETE", "BREW"}) {
    EXPECT_EQ(Get(mux, "/healthz", method).Body(), "/healthz") << method;
  }
  // Only GET and HEAD get a body with a redirect.
  EXPECT_THAT(Get(mux, "//healthz", "GET").Body(), HasSubstr("href=\"/healthz\""));
  // A POST still gets the Location header, but no HTML link in the body.
  EXPECT_EQ(Get(mux, "//healthz", "POST").Body(), "");
  EXPECT_EQ(Get(mux, "//healthz", "POST").SentHeader().Get("Location"), "/healthz");
}

TEST(MuxTest, UnmatchedPathIsAnsweredNotFound) {
  // Without a "/" route nothing catches the rest. "/treehouse" begins like "/tree/" but lacks the
  // slash, so it is outside the subtree.
  Mux mux = RoutesInOrder({"/healthz", "/tree/"});
  for (const std::string_view target : {"/", "/healthz/", "/other", "/treehouse"}) {
    const auto recorder = Get(mux, target);
    EXPECT_EQ(recorder.Status(), 404) << target;
    EXPECT_EQ(recorder.Body(), "404 page not found\n");
    EXPECT_EQ(recorder.SentHeader().Get("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(recorder.SentHeader().Get("X-Content-Type-Options"), "nosniff");
  }
}

TEST(MuxTest, ExactPatternBesideSubtreeIsNotRedirected) {
  // The redirect from "/tree" to "/tree/" applies just when "/tree" has no handler of its own.
  Mux mux = RoutesInOrder({"/tree", "/tree/"});
  EXPECT_EQ(Get(mux, "/tree").Body(), "/tree");
  EXPECT_EQ(Get(mux, "/tree/").Body(), "/tree/");
}

TEST(MuxTest, RegistrationRefusesBadOrRepeatedPatterns) {
  Mux mux = RoutesInOrder({"/healthz", "/tree/"});
  const auto handler = std::make_shared<FunctionHandler>([](ResponseWriter&, const Request&) {});
  struct Case {
    std::string pattern;
    std::shared_ptr<Handler> handler;
    std::string_view error;
  };
  const Case cases[] = {
      {"", handler, "http: invalid pattern: empty"},
      {"healthz", handler, "http: invalid pattern \"healthz\": must begin with \"/\""},
      {"/healthz", handler, "http: multiple registrations for /healthz"},
      {"/tree/", handler, "http: multiple registrations for /tree/"},
      {"/new", nullptr, "http: nil handler for pattern \"/new\""},
  };
  // The two repeated patterns are refused because of the registrations made at the top of this
  // test.
  for (const Case& c : cases) {
    const auto registered = mux.Handle(c.pattern, c.handler);
    ASSERT_FALSE(registered) << c.pattern;
    EXPECT_EQ(registered.error().Text(), c.error);
  }
  // The refused registrations changed nothing.
  EXPECT_EQ(Get(mux, "/healthz").Body(), "/healthz");
  EXPECT_EQ(Get(mux, "/new").Status(), 404);
}

TEST(ErrorReplyTest, ReplacesContentHeadersAndEndsTheTextWithALineEnd) {
  ResponseRecorder recorder;
  recorder.Header().Set("Content-Type", "application/json");
  // A stale length of 99 would contradict the 22 bytes that Error writes, so it has to be removed
  // and not merely left in place.
  recorder.Header().Set("Content-Length", "99");
  Error(recorder, "Internal Server Error", 500);
  EXPECT_EQ(recorder.Status(), 500);
  EXPECT_EQ(recorder.Body(), "Internal Server Error\n");
  EXPECT_EQ(recorder.SentHeader().Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(recorder.SentHeader().Get("Content-Length"), std::nullopt);
}

TEST(ResponseRecorderTest, CanFailLikeAClientThatWentAway) {
  // The limit is 5 bytes: "abc" leaves room for 2, so "defg" adds "de" and reports failure. Both
  // calls count as writes, and the first one sets status 200 by itself.
  ResponseRecorder recorder(5);
  EXPECT_TRUE(recorder.Write("abc"));
  EXPECT_FALSE(recorder.Write("defg"));
  EXPECT_EQ(recorder.Body(), "abcde");
  EXPECT_EQ(recorder.Writes(), 2u);
  EXPECT_EQ(recorder.Status(), 200);
}

}  // namespace
}  // namespace httpd
