/*
 * Pins down, byte for byte, the text lines and file lines that the formatter appends for an entry.
 * The line tests are tables: a row becomes an Entry dated at or shortly after `kWinter`, goes
 * through TextLine or FileLine, and is compared with the expected text. Those helpers use a new
 * TimeCache per line, so rows cannot affect one another; a separate test keeps one cache over many
 * times and compares it with uncached formatting. Expected times are local times, so the fixture
 * sets the zone before each of its tests.
 */
#include "pkg/logger/format.h"

#include <chrono>
#include <cstdint>
#include <source_location>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/logger/support.h"
#include "platform/text/text.h"

namespace morvane::logger {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// 2024-01-30 10:52:56 in CET, and midsummer noon in CEST.
const system_clock::time_point kWinter = sys_days{2024y / January / 30} + 9h + 52min + 56s;
const system_clock::time_point kSummer = sys_days{2024y / July / 1} + 10h;

// The formatter works in buffers owned by its caller: a time cache, a scratch list of field
// pointers and the line it appends to. Starting with empty ones makes the result depend on nothing
// but the entry, the style and the zone.
std::string TextLine(const Entry& entry, const TextStyle& style) {
  TimeCache times;
  std::vector<const Field*> sorted;
  std::string line;
  AppendTextLine(entry, style, times, sorted, line);
  return line;
}

// Plain lines carry a full timestamp or none, not the seconds since the start, so `start` can stay
// at its default.
TextStyle Plain(bool withTime) {
  return {.withTime = withTime, .colour = false, .start = {}};
}

std::string FileLine(const Entry& entry) {
  TimeCache times;
  std::string line;
  AppendFileLine(entry, times, line);
  return line;
}

class FormatTest : public ::testing::Test {
 protected:
  // Runs before each FormatTest, so a test that switches to another zone does not change the
  // expected times of the next one.
  void SetUp() override { testing::UseZone(); }
};

TEST(TextValueTest, BareOrQuotedAndEscaped) {
  struct Case {
    std::string value;
    std::string want;
  };
  const Case cases[] = {
      {"drbd", "drbd"},
      {"", ""},
      {"A-z.0_9/@^+", "A-z.0_9/@^+"},
      {"127.0.0.1:8080", R"("127.0.0.1:8080")"},
      {"two words", R"("two words")"},
      {R"(say "hi" \ now)", R"("say \"hi\" \\ now")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("\x00\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"bad\xff\xc3", R"("bad\xff\xc3")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // an encoded surrogate is not UTF-8
      {"grüße 日本 😀", "\"grüße 日本 😀\""},
      {"\u00a0|\u0085|\u00ad|\u200b|\u2028", R"("\u00a0|\u0085|\u00ad|\u200b|\u2028")"},
      {"\ue000|\U000f0000|\U000e0001", R"("\ue000|\U000f0000|\U000e0001")"},
  };
  for (const Case& c : cases) {
    std::string line;
    AppendTextValue(c.value, line);
    EXPECT_EQ(line, c.want) << c.value;
  }
}

TEST_F(FormatTest, TextFieldKindsInTheirOrdinaryForm) {
  struct Case {
    Field field;
    std::string want;
  };
  // Quoting is applied to the finished text of a value, whatever its kind: 1.5s stays bare, but
  // 1.5µs is quoted for its non-ASCII letter and a point in time for its colons.
  const Case cases[] = {
      {{"k", true}, "k=true"},
      {{"k", false}, "k=false"},
      {{"k", -42}, "k=-42"},
      {{"k", UINT64_MAX}, "k=18446744073709551615"},
      {{"k", 0.5}, "k=0.5"},
      {{"k", 1e6}, "k=1e+06"},
      {{"k", errors::Error("exit status 1")}, R"(k="exit status 1")"},
      {{"k", errors::Error("")}, "k="},
      {{"k", nanoseconds(1500ms)}, "k=1.5s"},
      {{"k", nanoseconds(1500ns)}, "k=\"1.5µs\""},
      {{"k", kWinter + 500ms}, R"(k="2024-01-30T10:52:56.5+01:00")"},
      {{"k", OtherValue{"[a b]"}}, R"(k="[a b]")"},
  };
  for (const Case& c : cases) {
    // The field is passed as a list of one, pointing into the table. The empty message leaves out
    // the msg key altogether, so the line is just the level and the field.
    const Entry entry{Level::kInfo, "", {&c.field, 1}, kWinter};
    EXPECT_EQ(TextLine(entry, Plain(false)), "level=info " + c.want + "\n");
  }
}

// Plain lines, and the coloured ones of a terminal; the entries come 65.9 s after the start.
TEST_F(FormatTest, TextLines) {
  // In coloured lines the message is padded to 44 characters and followed by a space, then by a
  // space and key=value per field. "hello" has 5 characters and gets 39 spaces; a message of 50 is
  // neither padded nor cut. Fields come sorted by key in both styles.
  const std::string pad44(44, ' ');
  struct Case {
    Level level;
    std::string message;
    std::vector<Field> fields;
    bool withTime;
    bool colour;
    std::string want;
  };
  const Case cases[] = {
      {Level::kInfo,
       "Server is running on 127.0.0.1:8080",
       {},
       true,
       false,
       R"(time="2024-01-30T10:54:01+01:00" level=info msg="Server is running on 127.0.0.1:8080")"},
      {Level::kWarning,
       "split brain file name did not match expected pattern",
       {{"file", "/var/run/drbd/splitbrain/drbd-split-brain-detected-r0"}},
       false,
       false,
       R"(level=warning msg="split brain file name did not match expected pattern" )"
       "file=/var/run/drbd/splitbrain/drbd-split-brain-detected-r0"},
      {Level::kError,
       "",
       {{"subsystem", "drbd"}, {"error", errors::Error("a: b")}, {"file", ""}, {"b", 1}},
       false,
       false,
       R"(level=error b=1 error="a: b" file= subsystem=drbd)"},
      {Level::kDebug,
       "morvane_exporter version: 1.0.0\n",
       {},
       false,
       false,
       R"(level=debug msg="morvane_exporter version: 1.0.0\n")"},
      {Level::kInfo,
       "hello",
       {{"b", "2"}, {"a", "x y"}},
       true,
       true,
       "\x1b[36mINFO\x1b[0m[0065] hello" + pad44.substr(5) +
           "  \x1b[36ma\x1b[0m=\"x y\" \x1b[36mb\x1b[0m=2"},
      // One trailing line feed goes; the width counts characters, not bytes.
      {Level::kError,
       "ünïcode\n",
       {},
       false,
       true,
       "\x1b[31mERRO\x1b[0m ünïcode" + pad44.substr(7) + " "},
      {Level::kWarning,
       "",
       {{"k", true}},
       false,
       true,
       "\x1b[33mWARN\x1b[0m " + pad44 + "  \x1b[33mk\x1b[0m=true"},
      {Level::kDebug,
       std::string(50, 'x'),
       {},
       true,
       true,
       "\x1b[37mDEBU\x1b[0m[0065] " + std::string(50, 'x') + " "},
  };
  for (const Case& c : cases) {
    // Fractions are cut, not rounded: 65.9 s after the start prints as [0065], and 10:52:56 plus
    // 65.9 s as 10:54:01.
    const Entry entry{c.level, c.message, c.fields, kWinter + 65s + 900ms};
    const TextStyle style{.withTime = c.withTime, .colour = c.colour, .start = kWinter};
    EXPECT_EQ(TextLine(entry, style), c.want + "\n") << c.message;
  }
}

TEST_F(FormatTest, FileLines) {
  // The entries hold a pointer to this object, so it must outlive them. The expected caller text
  // is built from it too, which keeps the test valid when lines move.
  const auto where = std::source_location::current();
  const std::string caller =
      "[" + std::string(where.file_name()) + ":" + std::to_string(where.line()) + "]";
  struct Case {
    Level level;
    const std::source_location* caller;
    std::vector<Field> fields;
    std::string want;
  };
  // A null caller leaves nothing before the colon. Each field is followed by a space and the
  // message is preceded by one more, hence two spaces before the message with or without fields.
  // The 250 ms print as .25, without trailing zeros.
  const Case cases[] = {
      {Level::kWarning,
       &where,
       {{"subsystem", "drbd"}},
       "[WARNING] 2024-01-30T10:52:56.25+01:00  " + caller + ": subsystem=drbd  the message"},
      {Level::kInfo, nullptr, {}, "[INFO] 2024-01-30T10:52:56.25+01:00  :  the message"},
      // Only strings, booleans, integers and points in time are written, in call order.
      {Level::kError,
       &where,
       {{"s", "x y"},
        {"error", errors::Error("boom")},
        {"b", false},
        {"f", 0.5},
        {"i", -3},
        {"d", nanoseconds(2s)},
        {"u", 7u},
        {"o", OtherValue{"other"}},
        {"t", kWinter + 500ms}},
       "[ERROR] 2024-01-30T10:52:56.25+01:00  " + caller +
           ": s=x y b=false i=-3 u=7 t=2024-01-30 10:52:56.5 +0100 CET  the message"},
      {Level::kDebug,
       nullptr,
       {{"msg", "a\nb"}},
       "[DEBUG] 2024-01-30T10:52:56.25+01:00  : msg=a\nb  the message"},
  };
  for (const Case& c : cases) {
    const Entry entry{c.level, "the message", c.fields, kWinter + 250ms, c.caller};
    EXPECT_EQ(FileLine(entry), c.want + "\n");
  }
}

TEST_F(FormatTest, FileTimePointFieldsInGoForm) {
  struct Case {
    const char* zone;
    system_clock::time_point time;
    std::string want;
  };
  // POSIX zone strings count the offset westwards, so "<-0330>3:30" lies 3.5 hours behind UTC and
  // 09:52:56 becomes 06:22:56. The name in angle brackets is the abbreviation, which is why -0330
  // appears twice.
  const Case cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", kWinter, "2024-01-30 10:52:56 +0100 CET"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kSummer + 1ns, "2024-07-01 12:00:00.000000001 +0200 CEST"},
      {"UTC0", kWinter + 120ms, "2024-01-30 09:52:56.12 +0000 UTC"},
      {"<-0330>3:30", kWinter, "2024-01-30 06:22:56 -0330 -0330"},
  };
  for (const Case& c : cases) {
    testing::UseZone(c.zone);
    const Field field{"t", c.time};
    const Entry entry{Level::kInfo, "m", {&field, 1}, kWinter};
    // FileLine makes a new TimeCache for each row, so no text cached under the previous row's zone
    // can be reused.
    const std::string line = FileLine(entry);
    EXPECT_NE(line.find(": t=" + c.want + "  m\n"), std::string::npos) << line;
  }
}

// The cache reuses the text of a second; across fractions, second and zone changes it must
// agree with formatting every time in full.
TEST_F(FormatTest, CachedTimesMatchFullFormatting) {
  // At 01:00 UTC on this day the local clock jumps from 02:00 to 03:00, so the instant 1 ns
  // earlier still reads 01:59:59.999999999+01:00.
  const system_clock::time_point summerTime = sys_days{2024y / March / 31} + 1h;  // 03:00 CEST
  // The order matters: neighbours share a second, step to the next one, go back before the first
  // and cross the change of offset, so a stale second or offset in the cache would show.
  const std::vector<system_clock::time_point> times = {
      kWinter,      kWinter + 1ns,     kWinter + 100ms,       kWinter + 999999999ns,
      kWinter + 1s, kWinter + 1s,      kWinter - 1ns,         summerTime - 1ns,
      summerTime,   summerTime + 10ms, kSummer + 123456789ns,
  };
  TimeCache cache;
  for (const auto t : times) {
    std::string nano;
    cache.AppendNano(t, nano);
    EXPECT_EQ(nano, text::FormatRFC3339Nano(t));
    // Called right after AppendNano for the same time, so both forms are checked against one state
    // of the cache.
    EXPECT_EQ(cache.Seconds(t), text::FormatRFC3339(t));
  }
  testing::UseZone("UTC0");
  // A new cache goes with the new zone; the test makes no statement about a cache kept across a
  // call of UseZone.
  TimeCache utc;
  std::string nano;
  utc.AppendNano(kWinter + 5ms, nano);
  EXPECT_EQ(nano, "2024-01-30T09:52:56.005Z");
}

}  // namespace
}  // namespace morvane::logger
