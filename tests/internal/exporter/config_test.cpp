/*
 * Checks how YAML text becomes exporter configuration. DecodeConfig overlays the text on a Config
 * that already holds the defaults, DecodeSettings fills a Settings and treats empty text as an
 * error, and CheckConfigText only answers yes or no. The table test compares the decoded fields
 * after failures too, because a wrongly typed value must leave the other keys applied while a
 * syntax error must leave the whole Config as it was.
 */
#include "internal/exporter/config.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace morvane::exporter {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::nanoseconds;

TEST(DecodeConfig, OverlaysTheDefaultsKeyByKey) {
  struct Case {
    std::string name;
    std::string yaml;
    Config want;
    std::string error;  // empty: success
  };
  const Config defaults;
  // Copies the defaults and applies one change, so each row states only the fields that should
  // differ and the rest are still compared.
  auto with = [&](auto change) {
    Config c = defaults;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"empty file keeps defaults", "", defaults, ""},
      {"comments only", "# nothing\n", defaults, ""},
      {"port only", "port: 9100\n", with([](Config& c) { c.Port = 9100; }), ""},
      {"unknown keys ignored", "scrape_uri: http://x\nfoo: [1, 2]\n", defaults, ""},
      {"address and port without value", "address:\nport:\n", with([](Config& c) {
         // A key that is present without a value overwrites the default with an empty or zero
         // value; only an absent key keeps the default.
         c.Address = "";
         c.Port = 0;
       }),
       ""},
      {"log without value empties logging", "log:\n", with([](Config& c) {
         c.Logging = {"", "", "", nanoseconds(0)};
       }),
       ""},
      {"nested keys", "log:\n  level: info\n  max_age: 24h\n", with([](Config& c) {
         c.Logging.Level = "info";
         c.Logging.MaxAge = hours(24);
       }),
       ""},
      {"max_age number is nanoseconds", "log:\n  max_age: 3600\n",
       with([](Config& c) { c.Logging.MaxAge = nanoseconds(3600); }), ""},
      {"max_age compound", "log:\n  max_age: 1h30m\n",
       with([](Config& c) { c.Logging.MaxAge = hours(1) + minutes(30); }), ""},
      {"text fields take scalars as written", "metricsPath: 123\naddress: true\n",
       with([](Config& c) {
         // YAML reads 123 as a number and true as a boolean, but a text field takes the characters
         // as they stand in the file.
         c.MetricsPath = "123";
         c.Address = "true";
       }),
       ""},
      {"a wrong type leaves only its field", "log:\n  max_age: 7d\n  level: warn\nport: 9100\n",
       with([](Config& c) {
         // MaxAge keeps its default because 7d is not a duration. The level after it and the port
         // outside the block are still applied, although the call reports an error.
         c.Logging.Level = "warn";
         c.Port = 9100;
       }),
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal `7d` into time.Duration"},
      {"quoted port is a string", "port: \"9100\"\n", defaults,
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `9100` into int64"},
      {"syntax error changes nothing", "port: 9100\naddress: [\n", defaults, "yaml: line 3:"},
      {"a scalar document", "word\n", defaults,
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal `word` into exporter.Config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Constructed anew for each row, so it starts from the defaults and nothing decoded by an
    // earlier row remains.
    Config got;
    const auto result = DecodeConfig(c.yaml, got);
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value()) << result.error().Text();
    } else {
      ASSERT_FALSE(result.has_value());
      // Searching backwards from position 0 can only match at the start, so this is a prefix test.
      // The syntax error row uses it to fix the line number but not the parser's wording.
      EXPECT_EQ(result.error().Text().rfind(c.error, 0), 0u) << result.error().Text();
    }
    EXPECT_EQ(got.Address, c.want.Address);
    EXPECT_EQ(got.Port, c.want.Port);
    EXPECT_EQ(got.MetricsPath, c.want.MetricsPath);
    EXPECT_EQ(got.Logging.Level, c.want.Logging.Level);
    EXPECT_EQ(got.Logging.LogPath, c.want.Logging.LogPath);
    EXPECT_EQ(got.Logging.MaxSize, c.want.Logging.MaxSize);
    EXPECT_EQ(got.Logging.MaxAge, c.want.Logging.MaxAge);
  }
}

TEST(DecodeSettings, ReadsTheScrapeSettingsAndCallsAnEmptyFileEOF) {
  config::Settings s;
  ASSERT_TRUE(DecodeSettings("scrape_uri: https://node1:9664/\ninsecure: true\nport: 1\n", s));
  EXPECT_EQ(s.ScrapeUri, "https://node1:9664/");
  EXPECT_TRUE(s.Insecure);

  config::Settings empty;
  const auto eof = DecodeSettings("", empty);
  ASSERT_FALSE(eof.has_value());
  EXPECT_EQ(eof.error().Text(), "EOF");

  config::Settings partial;
  // The bad value comes first, which shows that decoding goes on to scrape_uri after the failure.
  const auto bad = DecodeSettings("insecure: maybe\nscrape_uri: http://a/\n", partial);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(partial.ScrapeUri, "http://a/");
  EXPECT_FALSE(partial.Insecure);
}

TEST(CheckConfigText, AcceptsMappingsAndEmptyOnly) {
  EXPECT_TRUE(CheckConfigText(""));
  EXPECT_TRUE(CheckConfigText("# comment\n"));
  EXPECT_TRUE(CheckConfigText("anything: [1, 2]\n"));
  EXPECT_FALSE(CheckConfigText("word\n"));
  EXPECT_FALSE(CheckConfigText("- a\n- b\n"));
  EXPECT_FALSE(CheckConfigText("a: [\n"));
}

}  // namespace
}  // namespace morvane::exporter
