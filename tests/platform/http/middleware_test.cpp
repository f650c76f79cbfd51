#include "platform/http/middleware.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/http/extra_headers.h"
#include "platform/http/mux.h"
#include "platform/http/recorder.h"

namespace httpd {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;

// A chain of ExtraHeaders, two recording steps of which the second may refuse, and a handler.
struct ChainRun {
  std::vector<std::string> ran;
  ResponseRecorder w;

  explicit ChainRun(const std::function<void(Exchange&)>& refusal) {
    const auto step = [this](std::string name, std::function<void(Exchange&)> then) -> Middleware {
      return [this, name, then](Exchange& e) {
        ran.push_back(name + "/" + std::to_string(e.handlers.size()));
        if (then) then(e);
      };
    };
    Chain chain({ExtraHeaders({{"X-Frame-Options", "DENY"}}), step("first", nullptr),
                 step("second", refusal), step("third", nullptr)},
                std::make_shared<FunctionHandler>([this](ResponseWriter& rw, const Request&) {
                  ran.push_back("handler");
                  (void)rw.Write("metrics");
                }));
    Request r;
    r.method = "GET";
    r.target = r.path = "/metrics";
    chain.ServeHTTP(w, r);
  }
};

TEST(ChainTest, StepsRunInOrderUntilOneStopsTheRequest) {
  const ChainRun passed(nullptr);
  EXPECT_THAT(passed.ran, ElementsAre("first/4", "second/4", "third/4", "handler"));
  EXPECT_EQ(passed.w.Status(), 200);
  EXPECT_EQ(passed.w.Body(), "metrics");
  EXPECT_THAT(passed.w.SentHeader().Get("X-Frame-Options"), Optional(std::string_view("DENY")));

  // Fail answers with the error's text as HTML; what the earlier steps set stays.
  const ChainRun refused([](Exchange& e) {
    e.Error = errors::Error("rate limited");
    e.Fail(429);
  });
  EXPECT_THAT(refused.ran, ElementsAre("first/4", "second/4"));
  EXPECT_EQ(refused.w.Status(), 429);
  EXPECT_EQ(refused.w.Body(), "rate limited");
  EXPECT_THAT(refused.w.SentHeader().Get("Content-Type"), Optional(std::string_view("text/html")));
  EXPECT_THAT(refused.w.SentHeader().Get("X-Frame-Options"), Optional(std::string_view("DENY")));

  // A step that stops without answering leaves nothing sent (the connection then answers an
  // empty 200).
  const ChainRun silent([](Exchange& e) { e.Error = errors::Error("stop"); });
  EXPECT_THAT(silent.ran, ElementsAre("first/4", "second/4"));
  EXPECT_EQ(silent.w.Status(), 0);
  EXPECT_EQ(silent.w.Body(), "");
}

}  // namespace
}  // namespace httpd
