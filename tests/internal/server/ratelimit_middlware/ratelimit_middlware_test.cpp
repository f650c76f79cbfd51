/*
 * Checks the rate limit middleware and the command line flags that configure it. Pass sends one
 * request straight through a middleware and reports whether it was stopped and what was written,
 * so a request let through shows as not stopped with status 0. Ticks come from the test, not from
 * real time, wherever a refill matters. The log tests swap the output of the process-wide logger
 * while a middleware is being built, and the flag tests parse argument lists with a new parser.
 */
#include "internal/server/ratelimit_middlware/ratelimit_middlware.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/server/ratelimit_middlware/flags.h"
#include "internal/server/request.h"
#include "pkg/logger/logger.h"
#include "pkg/logger/output.h"
#include "pkg/ratelimit/manual_ticks.h"
#include "platform/http/recorder.h"

namespace morvane::server::ratelimit_middlware {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

struct Answer {
  bool stopped;  // the Request's Error was set
  int status;    // 0 when nothing was written
  std::string contentType;
  std::string body;
};

// Passes one request on the metrics path through `middleware`.
Answer Pass(const HandlerFunc& middleware) {
  httpd::Request incoming;
  incoming.method = "GET";
  incoming.target = incoming.path = "/metrics";
  httpd::ResponseRecorder recorder;
  const std::vector<HandlerFunc> chain{middleware};
  Request request{incoming, recorder, std::nullopt, chain};
  // The middleware is called directly and is the only entry in the chain, so whatever the recorder
  // holds was written by it.
  middleware(request);
  return {request.Error.has_value(), recorder.Status(),
          std::string(recorder.SentHeader().Get("Content-Type").value_or("")), recorder.Body()};
}

// Collects the lines of the process-wide logger.
class CapturedLog final : public logger::Output {
 public:
  explicit CapturedLog(std::string& text) : text_(text) {}
  errors::Result<size_t> Write(std::string_view bytes) override {
    text_ += bytes;
    return bytes.size();
  }

  // What the logger writes, at debug level, while `action` runs.
  static std::string During(const std::function<void()>& action) {
    std::string text;
    // The output refers to the local text, so it must be detached again before this function
    // returns.
    logger::Default().Redirect(std::make_unique<CapturedLog>(text), logger::Format::kText, false);
    logger::Default().SetLevel(logger::Level::kDebug);
    action();
    logger::Default().Redirect(nullptr, logger::Format::kText, false);
    // The level ends at info whatever it was before the call.
    logger::Default().SetLevel(logger::Level::kInfo);
    return text;
  }

 private:
  std::string& text_;
};

TEST(RatelimitTest, RefusesWith429OnceTheTokensAreSpentUntilATickRefills) {
  auto owned = std::make_unique<ratelimit::testing::ManualTicks>();
  // Ownership moves into the limiter on the next line, so this plain pointer is the test's only
  // way to trigger a tick. It is valid only while the limiter keeps the object alive.
  auto* ticks = owned.get();
  auto limiter = ratelimit::NewRateLimiter(1s, 3, std::move(owned));
  ASSERT_TRUE(limiter.has_value());
  const HandlerFunc middleware = Ratelimit(*limiter, 1s, 3);

  // The size is 3 and no tick happens in between, so exactly these three requests find a token.
  for (int i = 0; i < 3; ++i) {
    const Answer passed = Pass(middleware);
    EXPECT_FALSE(passed.stopped) << "scrape " << i;
    EXPECT_EQ(passed.status, 0) << "a passing request is answered by the metrics handler";
  }
  for (int i = 0; i < 2; ++i) {
    const Answer refused = Pass(middleware);
    EXPECT_TRUE(refused.stopped);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.contentType, "text/html");
    EXPECT_EQ(refused.body, "rate limited");
  }
  // The refusals took nothing: one tick lets exactly one scrape through again.
  ticks->Tick();
  // The tick brings back one token, not all three: this request takes it and the next is refused.
  EXPECT_FALSE(Pass(middleware).stopped);
  EXPECT_EQ(Pass(middleware).status, 429);
}

TEST(RatelimitTest, WithoutALimiterEveryRequestPasses) {
  // The size of 100 is a tenth of the requests sent below, which shows that the settings alone
  // limit nothing without a limiter.
  const HandlerFunc middleware = Ratelimit(nullptr, 0s, 100);
  for (int i = 0; i < 1000; ++i) {
    const Answer passed = Pass(middleware);
    // ASSERT ends the test at the first stopped request, where EXPECT could repeat the failure up
    // to 1000 times.
    ASSERT_FALSE(passed.stopped) << "request " << i;
    ASSERT_EQ(passed.status, 0);
  }
}

TEST(RatelimitTest, LogsItsSettingsAtConstructionWithOrWithoutALimiter) {
  auto limiter = ratelimit::NewRateLimiter(90s, 100);
  ASSERT_TRUE(limiter.has_value());
  // The second message itself ends in a newline, which the text format writes as a backslash and
  // an n inside the quotes; the real line end follows the closing quote. The interval of 90s is
  // printed as 1m30s.
  const std::string want =
      "level=info msg=\"ratelimit middleware init\"\n"
      "level=debug msg=\"ratelimit middleware init rateLimitInterval: 1m30s, rateLimitSize: "
      "100\\n\"\n";
  // The returned middleware is dropped without seeing a request, so both lines must come from
  // building it.
  EXPECT_EQ(CapturedLog::During([&] { (void)Ratelimit(*limiter, 90s, 100); }), want);

  // A negative size is logged as given, neither rejected nor corrected.
  const std::string failed = CapturedLog::During([] { (void)Ratelimit(nullptr, 250ms, -1); });
  EXPECT_THAT(failed, HasSubstr("rateLimitInterval: 250ms, rateLimitSize: -1\\n"));
  EXPECT_THAT(failed, HasSubstr("msg=\"ratelimit middleware init\"\n"));
}

TEST(RateLimitFlagsTest, DeclaresTheThreeFlagsWithTheirDefaults) {
  struct Case {
    std::vector<std::string> args;
    text::Duration interval;
    int64_t size;
    bool use;
  };
  // The cases cover the defaults, values given after "=" or as the next argument, and the "--no-"
  // form that turns a switch off. A size of 2.9 is cut to 2, not rounded to 3.
  const Case cases[] = {
      {{}, 1s, 100, false},
      {{"--use_ratelimit", "--rate_limit_interval=250ms", "--rate_limit_size=2.9"}, 250ms, 2, true},
      {{"--rate_limit_size", "0", "--no-use_ratelimit"}, 1s, 0, false},
  };
  for (const Case& c : cases) {
    flags::Parser parser;
    // The flags must be registered before Parse runs, and their values are read through these
    // members only after it.
    const RateLimitFlags declared = RegisterRateLimitFlags(parser);
    const flags::Outcome outcome = parser.Parse("morvane_exporter", c.args);
    ASSERT_FALSE(outcome.exit) << outcome.err;
    EXPECT_EQ(*declared.interval, c.interval);
    EXPECT_EQ(*declared.size, c.size);
    EXPECT_EQ(*declared.use, c.use);
  }
}

TEST(RateLimitFlagsTest, UsageListsThemInOrderWithTheirHelp) {
  flags::Parser parser;
  (void)RegisterRateLimitFlags(parser);
  // MatchesRegex has to match the whole text, so the pattern below is open at both ends. Its "[
  // \n]+" accepts the help text beside the flag or on the next line.
  const flags::Outcome outcome =
      parser.Parse("morvane_exporter", std::vector<std::string>{"--help"});
  // The usage text of --help goes to standard error.
  EXPECT_THAT(outcome.err, MatchesRegex("(.|\n)*"
                                        "--rate_limit_interval=1s[ \n]+rate limit interval\n"
                                        " +--rate_limit_size=100[ \n]+rate limit size\n"
                                        " +--use_ratelimit[ \n]+use rate limit\n(.|\n)*"));
}

}  // namespace
}  // namespace morvane::server::ratelimit_middlware
