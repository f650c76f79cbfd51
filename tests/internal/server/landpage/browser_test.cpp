// Loads the landing page in headless Chromium from a real server, as a person's browser would.
// Skipped where Chromium is not installed. With MORVANE_SCREENSHOT_DIR set, it also leaves
// screenshots of the page at a desktop and a phone width in that directory.

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/server/head/favicon.h"
#include "internal/server/landpage/landpage.h"
#include "platform/exec/exec.h"
#include "platform/http/mux.h"
#include "platform/http/server.h"

namespace morvane::server::landpage {
namespace {

using ::testing::HasSubstr;

// The first Chromium found on the search path, or empty.
std::string FindChromium() {
  const char* path = getenv("PATH");
  for (const char* name : {"chromium", "chromium-browser"}) {
    std::string_view dirs = path != nullptr ? path : "/usr/bin";
    while (!dirs.empty()) {
      const size_t colon = dirs.find(':');
      const std::string candidate = std::string(dirs.substr(0, colon)) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      dirs = colon == std::string_view::npos ? "" : dirs.substr(colon + 1);
    }
  }
  return "";
}

// A fresh directory, removed with its content at the end of the scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "landpage-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = FindChromium();
    if (chromium_.empty()) {
      GTEST_SKIP() << "chromium is not installed (Debian package chromium): the landing page was "
                      "not checked in a browser";
    }
    auto page = NewLandingPage("", "morvane_exporter",
                               {{"/metrics", "Metrics"}, {"/healthz", "Health Check"}}, "1.0.0");
    ASSERT_TRUE(page.has_value());
    auto mux = std::make_shared<httpd::Mux>();
    ASSERT_TRUE(mux->Handle("/", *page));
    ASSERT_TRUE(mux->Handle("/favicon.ico", std::make_shared<head::favicon>()));
    server_ = std::make_unique<httpd::Server>("127.0.0.1:0", mux);
    ASSERT_TRUE(server_->Listen());
    serving_ = std::async(std::launch::async, [this] { return server_->Serve(); });
  }

  void TearDown() override {
    if (!server_) return;
    EXPECT_TRUE(server_->Shutdown(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    (void)serving_.get();
  }

  // Runs headless Chromium on the page with `options`; a time limit guards against a browser
  // that hangs.
  exec::Completion Chromium(const std::vector<std::string>& options) {
    const TempDir profile;
    std::vector<std::string> args{"180",
                                  chromium_,
                                  "--headless",
                                  "--no-sandbox",
                                  "--disable-gpu",
                                  "--disable-quic",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--hide-scrollbars",
                                  "--user-data-dir=" + profile.Path()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("http://" + server_->BoundAddress() + "/");
    return exec::Run("/usr/bin/timeout", args);
  }

  std::string chromium_;
  std::unique_ptr<httpd::Server> server_;
  std::future<errors::Result<void>> serving_;
};

TEST_F(BrowserTest, ShowsTheLinksAndTheVersion) {
  const exec::Completion dump = Chromium({"--dump-dom"});
  ASSERT_TRUE(dump.status) << dump.status.error().Text();
  EXPECT_THAT(dump.output, HasSubstr("<title>morvane_exporter</title>"));
  EXPECT_THAT(dump.output, HasSubstr("<h1>morvane_exporter</h1>"));
  EXPECT_THAT(dump.output, HasSubstr("<a href=\"/metrics\">Metrics</a>"));
  EXPECT_THAT(dump.output, HasSubstr("<a href=\"/healthz\">Health Check</a>"));
  EXPECT_THAT(dump.output, HasSubstr("<p class=\"version\">Version: 1.0.0</p>"));
  // The links come in the order given.
  EXPECT_LT(dump.output.find("/metrics"), dump.output.find("/healthz"));

  const char* shots = getenv("MORVANE_SCREENSHOT_DIR");
  if (shots == nullptr) return;
  for (const char* width : {"1280", "600"}) {
    const std::string file = std::string(shots) + "/landing-" + width + ".png";
    const exec::Completion shot =
        Chromium({"--screenshot=" + file, std::string("--window-size=") + width + ",900"});
    EXPECT_TRUE(shot.status) << file;
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
}

}  // namespace
}  // namespace morvane::server::landpage
