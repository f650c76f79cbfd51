// The real binary in the sandbox: the landing page, the icon, unknown paths and the throttle.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/exporter_process.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

// Sets just the YAML and the flags; scenario, port and ownConfig keep the defaults of
// ExporterProcess::Options.
ExporterProcess::Options Options(std::string yaml, std::vector<std::string> args = {}) {
  ExporterProcess::Options o;
  o.yaml = std::move(yaml);
  o.args = std::move(args);
  return o;
}

TEST(Front, LandingPageIconAndUnknownPaths) {
  ExporterProcess exporter(Options("metricsPath: /cluster-metrics\n"));
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();

  for (const char* method : {"GET", "POST"}) {
    const HttpResponse page = Fetch(exporter.port(), method, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.headers.at("content-type"), "text/html; charset=UTF-8");
    EXPECT_THAT(page.body, HasSubstr("<title>morvane_exporter</title>"));
    // The metrics link has to follow metricsPath from the YAML, while the health link stays fixed.
    EXPECT_THAT(page.body, HasSubstr("<a href=\"/cluster-metrics\">Metrics</a>"));
    EXPECT_THAT(page.body, HasSubstr("<a href=\"/healthz\">Health Check</a>"));
    EXPECT_THAT(page.body, HasSubstr("Version: 1.0.0"));
  }

  const HttpResponse icon = exporter.Get("/favicon.ico");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.headers.at("content-type"), "image/x-icon");
  EXPECT_EQ(icon.body.size(), 4286u);

  // Each path is a near miss: a trailing slash, a shared prefix, or /metrics, which metricsPath
  // has replaced here. A 404 for them shows that routes match whole paths and that the landing
  // page does not catch the rest.
  for (const char* path : {"/index.html", "/healthz/", "/metrics", "/cluster-metricsx"}) {
    const HttpResponse missing = exporter.Get(path);
    EXPECT_EQ(missing.status, 404) << path;
    EXPECT_EQ(missing.body, "404 page not found\n") << path;
  }
  EXPECT_EQ(exporter.Get("/cluster-metrics").status, 200);
  // A doubled slash is answered with a redirect to the cleaned path, not with a 404. The test
  // needs Get to hand back the 301 itself.
  const HttpResponse redirect = exporter.Get("//healthz");
  EXPECT_EQ(redirect.status, 301);
  EXPECT_EQ(redirect.headers.at("location"), "/healthz");
}

TEST(Front, AMetricsPathThatClashesWithAnotherRouteEndsStartUp) {
  // The first three are taken by other routes; "metrics" collides with none of them but has no
  // leading slash, and it must be refused the same way.
  for (const char* path : {"/", "/favicon.ico", "/healthz", "metrics"}) {
    ExporterProcess exporter(Options(std::string("metricsPath: \"") + path + "\"\n"));
    EXPECT_EQ(exporter.Wait(), 1) << path;
    // Logging already goes to the file; standard error ends with the error itself.
    EXPECT_THAT(exporter.Log(), HasSubstr("SetUp error: ")) << path;
    EXPECT_THAT(exporter.Stderr(), HasSubstr("cannot serve")) << path;
    // Both searches give npos when the word is absent and the same position when it occurs once,
    // so this fails only if the announcement was printed twice.
    EXPECT_EQ(exporter.Stdout().find("Listening"), exporter.Stdout().rfind("Listening")) << path;
  }
}

TEST(Front, TheThrottleRefusesScrapesBeyondItsBucketOnly) {
  // An interval of an hour keeps the bucket of 3 from refilling while the test runs, so the fourth
  // scrape is refused however slow the machine is.
  ExporterProcess exporter(
      Options("", {"--use_ratelimit", "--rate_limit_size", "3", "--rate_limit_interval", "1h"}));
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(exporter.Get("/metrics").status, 200) << i;
  const HttpResponse refused = exporter.Get("/metrics");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.headers.at("content-type"), "text/html");
  EXPECT_EQ(refused.body, "rate limited");
  // Asked after the bucket is empty, so these two answers show that the throttle covers the
  // metrics path and not the other routes.
  EXPECT_EQ(exporter.Get("/healthz").status, 200);
  EXPECT_EQ(exporter.Get("/").status, 200);
  EXPECT_THAT(exporter.Log(), HasSubstr("ratelimit middleware init"));
}

TEST(Front, ABadThrottleSettingIsLoggedAndScrapesStillPass) {
  // A working bucket of size 0 would refuse the very first scrape; the 200 shows that the exporter
  // runs on without a throttle instead.
  ExporterProcess exporter(Options("", {"--use_ratelimit", "--rate_limit_size", "0"}));
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  EXPECT_EQ(exporter.Get("/metrics").status, 200);
  EXPECT_THAT(exporter.Log(),
              HasSubstr("ratelimit middleware init error: limit must be greater than zero"));
}

}  // namespace
}  // namespace e2e
