/*
 * Checks the flag parser from the outside: declare flags, call Parse, then compare the returned
 * Outcome and the values behind the declared pointers. Tables of argument lists cover accepted
 * forms, error messages, help and other printing flags, arguments files, completion and faulty
 * declarations. Rows that must go on expect exit to be false; rows that print or fail expect exit
 * to be true, with the status and text that belong to them. Each table row gets a new parser, so
 * no value or repeat count carries over from the row before.
 */
#include "platform/flags/flags.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdlib.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/flags/exporter_flags.h"
#include "platform/text/text.h"

namespace {

using namespace std::chrono_literals;
using flagstest::ExporterFlags;
namespace fs = std::filesystem;

std::string Describe(const flags::Outcome& o) {
  return "exit=" + std::to_string(o.exit) + " status=" + std::to_string(o.status) + " out=[" +
         o.out + "] err=[" + o.err + "]";
}

// The whole error output of a failed ExporterFlags::Parse. The name is fixed because that method
// passes a fixed program path, of which only the last element is printed.
std::string ErrorLine(const std::string& message) {
  return "morvane_exporter: error: " + message + ", try --help\n";
}

TEST(FlagsTest, DefaultsHoldBeforeAndAfterAnEmptyCommandLine) {
  ExporterFlags f;
  // Defaults can be read through the pointers before Parse runs, already converted: "1s" reads as
  // one second and "100" as the number 100.
  EXPECT_EQ(*f.config, "/etc/tavix-exporter/morvane-exporter.yaml");
  EXPECT_EQ(*f.interval, 1s);
  EXPECT_EQ(*f.size, 100);
  const flags::Outcome o = f.Parse({});
  EXPECT_FALSE(o.exit) << Describe(o);
  EXPECT_EQ(*f.scrapeUri, "");
  EXPECT_FALSE(*f.insecure);
  EXPECT_EQ(*f.config, "/etc/tavix-exporter/morvane-exporter.yaml");
  EXPECT_EQ(*f.interval, 1s);
  EXPECT_EQ(*f.size, 100);
  EXPECT_FALSE(*f.useRatelimit);
}

// Every value of the exporter's flags as text, by flag name.
std::map<std::string, std::string> Values(const ExporterFlags& f) {
  // Durations are compared in their formatted form, so the argument 0 has to be expected as "0s"
  // in the tables.
  return {{"scrape_uri", *f.scrapeUri},
          {"insecure", *f.insecure ? "on" : "off"},
          {"config", *f.config},
          {"rate_limit_interval", text::FormatDuration(*f.interval)},
          {"rate_limit_size", std::to_string(*f.size)},
          {"use_ratelimit", *f.useRatelimit ? "on" : "off"}};
}

TEST(FlagsTest, EveryFormSetsItsValue) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> changed;  // the values that differ from the defaults
  };
  // A long flag's value starts after the first equals sign, so --config=a=b gives "a=b", and a
  // lone dash is an ordinary value. Integers may be written as decimals: 2.9 is cut to 2. 1e2
  // gives 100, which equals the default, so that row only shows that the form is accepted. The
  // --no- rows also leave their switches at the default and show that the negated spelling is
  // allowed, even for help.
  const Case cases[] = {
      {{"--config=/a.yaml"}, {{"config", "/a.yaml"}}},
      {{"--config", "/a.yaml"}, {{"config", "/a.yaml"}}},
      {{"-c", "/a.yaml"}, {{"config", "/a.yaml"}}},
      {{"-c/a.yaml"}, {{"config", "/a.yaml"}}},
      {{"--config="}, {{"config", ""}}},
      {{"--config", "-"}, {{"config", "-"}}},
      {{"--config=a=b"}, {{"config", "a=b"}}},
      {{"-s", "http://h:1/x", "--insecure"}, {{"scrape_uri", "http://h:1/x"}, {"insecure", "on"}}},
      {{"--use_ratelimit"}, {{"use_ratelimit", "on"}}},
      {{"--no-use_ratelimit"}, {}},
      {{"--no-insecure"}, {}},
      {{"--no-help"}, {}},
      {{"--rate_limit_size=2.9"}, {{"rate_limit_size", "2"}}},
      {{"--rate_limit_size", "1e2"}, {{"rate_limit_size", "100"}}},
      {{"--rate_limit_interval=2m30s"}, {{"rate_limit_interval", "2m30s"}}},
      {{"--rate_limit_interval=-300ms"}, {{"rate_limit_interval", "-300ms"}}},
      {{"--rate_limit_interval", "0"}, {{"rate_limit_interval", "0s"}}},
      {{"--use_ratelimit", "-c", "/b", "--rate_limit_size", "7", "-s", "https://h"},
       {{"use_ratelimit", "on"},
        {"config", "/b"},
        {"rate_limit_size", "7"},
        {"scrape_uri", "https://h"}}},
      {{"--insecure", "--"}, {{"insecure", "on"}}},
  };
  for (const Case& c : cases) {
    ExporterFlags f;
    // Starting from the defaults makes each row also check that the flags it does not name stayed
    // unchanged.
    std::map<std::string, std::string> want = Values(f);
    for (const auto& [name, value] : c.changed) want[name] = value;
    const flags::Outcome o = f.Parse(c.args);
    ASSERT_FALSE(o.exit) << c.args.front() << ": " << Describe(o);
    EXPECT_EQ(Values(f), want) << c.args.front();
  }
}

TEST(FlagsTest, AnEnabledSwitchStartsOnAndTurnsOffWithNo) {
  struct Case {
    std::vector<std::string> args;
    bool on;
  };
  // The empty row shows the default surviving a parse, and --part is accepted although the switch
  // is already on.
  const Case cases[] = {{{}, true}, {{"--no-part"}, false}, {{"--part"}, true}};
  for (const Case& c : cases) {
    flags::Parser p;
    const bool* part = p.EnabledSwitch("part", "Enable the part (default: enabled).");
    EXPECT_TRUE(*part);
    const flags::Outcome o = p.Parse("prog", c.args);
    ASSERT_FALSE(o.exit) << Describe(o);
    // The first row has no arguments, so the label must not index into them.
    EXPECT_EQ(*part, c.on) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(FlagsTest, VersionPrintsItsTextAndWinsOverLaterMistakes) {
  // In the second list the unknown flag comes after --version and is never reported, because the
  // version request ends the reading.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"--version", "--bogus"}}) {
    flags::Parser p;
    p.Version("prog, version 9.9.9\n");
    const flags::Outcome o = p.Parse("prog", args);
    EXPECT_TRUE(o.exit);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "prog, version 9.9.9\n");
    EXPECT_EQ(o.err, "");
  }
}

TEST(FlagsTest, CommandLineErrorsEndWithStatusOne) {
  // A directory can be opened but not read as an arguments file, which reaches the read error
  // rather than the open error.
  const std::string dir = fs::temp_directory_path().string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Only switches have a --no- form, so --no-config is unknown. In -sx the x is the value of -s,
  // which leaves -y as the mistake. A switch takes no value, so the true in --insecure=true is
  // left over as an unexpected argument, as is anything after a bare --. Long, short and negated
  // spellings count as the same flag when repeats are checked. Messages for bad values are taken
  // from the text functions, so their wording is not fixed here.
  const Case cases[] = {
      {{"--bogus"}, "unknown long flag '--bogus'"},
      {{"--bogus=1"}, "unknown long flag '--bogus'"},
      {{"--no-config"}, "unknown long flag '--no-config'"},
      {{"--help-manual"}, "unknown long flag '--help-manual'"},
      {{"-x"}, "unknown short flag '-x'"},
      {{"-sx", "-y"}, "unknown short flag '-y'"},
      {{"--config"}, "expected argument for flag '--config'"},
      {{"-c"}, "expected argument for flag '-c'"},
      {{"--config", "--insecure"}, "expected argument for flag '--config'"},
      {{"-s", "-c", "x"}, "expected argument for flag '-s'"},
      {{"--insecure", "--insecure"}, "flag 'insecure' cannot be repeated"},
      {{"--insecure", "--no-insecure"}, "flag 'insecure' cannot be repeated"},
      {{"-c", "a", "--config=b"}, "flag 'config' cannot be repeated"},
      {{"foo"}, "unexpected foo"},
      {{"-"}, "unexpected -"},
      {{"--", "--insecure"}, "unexpected --insecure"},
      {{"--insecure=true"}, "unexpected true"},
      {{"--help-man=1"}, "unexpected 1"},
      {{"--rate_limit_size=abc"}, text::ParseFlagInteger("abc").error().Text()},
      {{"--rate_limit_interval", "1d"}, text::ParseDuration("1d").error().Text()},
      {{"--rate_limit_interval=abc"}, text::ParseDuration("abc").error().Text()},
      // Misspelt flags are reported before values they would not have taken.
      {{"--rate_limit_size=abc", "--bogus"}, "unknown long flag '--bogus'"},
      {{"@"}, "expected @ file to expand arguments from"},
      {{"@/nonexistent/args"},
       "failed to open arguments file \"/nonexistent/args\": open /nonexistent/args: no such file "
       "or directory"},
      {{"@" + dir},
       "failed to read arguments from \"" + dir + "\": read " + dir + ": is a directory"},
  };
  for (const Case& c : cases) {
    ExporterFlags f;
    const flags::Outcome o = f.Parse(c.args);
    EXPECT_TRUE(o.exit) << c.args.front();
    EXPECT_EQ(o.status, 1) << c.args.front();
    EXPECT_EQ(o.out, "") << c.args.front();
    EXPECT_EQ(o.err, ErrorLine(c.message)) << c.args.front();
  }
}

TEST(FlagsTest, ErrorsNameTheProgramByItsLastPathElement) {
  struct Case {
    std::string program;
    std::string name;
  };
  // A trailing slash does not produce an empty name: "dir/tool/" still gives "tool".
  const Case cases[] = {
      {"/usr/sbin/morvane_exporter", "morvane_exporter"},
      {"./bin/tool", "tool"},
      {"tool", "tool"},
      {"dir/tool/", "tool"},
  };
  for (const Case& c : cases) {
    ExporterFlags f;
    const std::vector<std::string> args = {"--bogus"};
    EXPECT_EQ(f.parser.Parse(c.program, args).err,
              c.name + ": error: unknown long flag '--bogus', try --help\n");
    // The same parser accepts a new command line after a failed one, so the earlier error does not
    // stick.
    EXPECT_TRUE(f.parser.Parse(c.program, {}).exit == false);
  }
}

TEST(FlagsTest, HelpAndHiddenFlagsPrintAndEndWithStatusZero) {
  enum Stream { kOut, kErr };
  struct Case {
    std::vector<std::string> args;
    Stream stream;
    std::string startsWith;
  };
  // Help goes to the error stream, the other texts to standard output. In -hx the help request
  // acts before x is looked up. With --rate_limit_size=abc the bad number does not stop the later
  // --help, because values are converted only after the flags have been read. A second -h is not
  // reported as a repeat.
  const Case cases[] = {
      {{"--help"}, kErr, flagstest::kUsage},
      {{"-h"}, kErr, flagstest::kUsage},
      // Help asked for before a mistake wins over it; switches may be run together.
      {{"--help", "--bogus"}, kErr, flagstest::kUsage},
      {{"-h", "-h"}, kErr, flagstest::kUsage},
      {{"-hx"}, kErr, flagstest::kUsage},
      {{"--rate_limit_size=abc", "--help"}, kErr, flagstest::kUsage},
      {{"--help-long"}, kOut, flagstest::kUsage},
      {{"--help-man"}, kOut, ".TH \"MORVANE_EXPORTER\" 1\n"},
      {{"--completion-script-bash"}, kOut, "_morvane_exporter_complete() {\n"},
      {{"--completion-script-zsh"}, kOut, "#compdef morvane_exporter\n"},
      {{"--completion-bash"}, kOut, "--help\n"},
  };
  for (const Case& c : cases) {
    ExporterFlags f;
    const flags::Outcome o = f.Parse(c.args);
    const std::string& shown = c.stream == kOut ? o.out : o.err;
    const std::string& silent = c.stream == kOut ? o.err : o.out;
    EXPECT_TRUE(o.exit) << c.args.front();
    EXPECT_EQ(o.status, 0) << c.args.front();
    // Only the beginning is compared. Output shorter than the expected start still fails, since
    // substr then returns the shorter text.
    EXPECT_EQ(shown.substr(0, c.startsWith.size()), c.startsWith) << c.args.front();
    EXPECT_EQ(silent, "") << c.args.front();
  }
  // A mistake before the help request ends the reading, so the help is never seen.
  ExporterFlags f;
  EXPECT_EQ(f.Parse({"--bogus", "--help"}).err, ErrorLine("unknown long flag '--bogus'"));
}

TEST(FlagsTest, UsageLayout) {
  ExporterFlags f;
  EXPECT_EQ(f.Parse({"--help"}).err, flagstest::kUsage);

  // A description, flags without defaults (shown by name) and a flag column below the cap.
  flags::Parser small("Does things.");
  // Without a default, the upper-case flag name stands where the value would be. The widest
  // entries here take 19 characters, so descriptions start after 21.
  small.Text("name", "who", std::nullopt);
  small.Integer("count", "", std::nullopt);
  small.Duration("every", "period", "1m30s");
  const std::vector<std::string> args = {"--help"};
  EXPECT_EQ(small.Parse("./bin/tool", args).err,
            "usage: tool [<flags>]\n"
            "\n"
            "Does things.\n"
            "\n"
            "Flags:\n"
            "      --help         Show context-sensitive help (also try --help-long and "
            "--help-man).\n"
            "      --name=NAME    who\n"
            "      --count=COUNT\n"
            "      --every=1m30s  period\n"
            "\n");
}

TEST(FlagsTest, ArgumentsFilesExpandInPlace) {
  // The process id keeps test processes running at the same time from sharing the file.
  const fs::path file = fs::temp_directory_path() / ("flags_args_" + std::to_string(getpid()));
  // The unnamed stream closes at the end of this statement, so the content is on disk before Parse
  // reads it. Each line is one argument, which keeps the space in the path without quotes. The
  // comment line and the empty line are skipped, the carriage return is dropped so the size reads
  // as 5, and "@literal" is not expanded again.
  std::ofstream(file) << "# settings for the lab\n"
                         "--config\n"
                         "/etc/with space.yaml\n"
                         "\n"
                         "--rate_limit_size=5\r\n"
                         "-s\n"
                         "@literal\n";
  ExporterFlags f;
  const flags::Outcome o = f.Parse({"--insecure", "@" + file.string(), "--use_ratelimit"});
  // Removed before the assertion, which could leave the test early and the file behind.
  fs::remove(file);
  ASSERT_FALSE(o.exit) << Describe(o);
  EXPECT_TRUE(*f.insecure);
  EXPECT_EQ(*f.config, "/etc/with space.yaml");
  EXPECT_EQ(*f.size, 5);
  EXPECT_EQ(*f.scrapeUri, "@literal");
  EXPECT_TRUE(*f.useRatelimit);
}

TEST(FlagsTest, BashCompletionOffersMatchingListedFlags) {
  struct Case {
    std::vector<std::string> words;
    std::string want;
  };
  // The last word is the one being completed. After --config or -c it is that flag's value, so no
  // flags are offered, while --config=/e already holds its value and the next word can be a flag.
  // Hidden flags such as --help-long are not offered for "--help-".
  const Case cases[] = {
      {{},
       "--help\n--scrape_uri\n--insecure\n--config\n--rate_limit_interval\n--rate_limit_size\n"
       "--use_ratelimit\n"},
      {{"--r"}, "--rate_limit_interval\n--rate_limit_size\n"},
      {{"--insecure", "--u"}, "--use_ratelimit\n"},
      {{"--help-"}, ""},
      {{"--config", ""}, ""},
      {{"-c", "/e"}, ""},
      {{"--config=/e", "--s"}, "--scrape_uri\n"},
      {{"foo"}, ""},
  };
  for (const Case& c : cases) {
    ExporterFlags f;
    // Words after --completion-bash are data to complete, so even "foo" ends with status zero.
    std::vector<std::string> args = {"--completion-bash"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const flags::Outcome o = f.Parse(args);
    EXPECT_TRUE(o.exit);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, c.want) << (c.words.empty() ? "(none)" : c.words.back());
  }
}

TEST(FlagsTest, DeclarationMistakesAreReported) {
  struct Case {
    std::function<void(flags::Parser&)> declare;
    std::string message;
  };
  // The duration "5" fails for want of a unit, although a bare 0 is accepted on the command line.
  const Case cases[] = {
      {[](flags::Parser& p) {
         // Flags of different kinds share one set of names.
         p.Switch("x", "");
         p.Text("x", "", "");
       },
       "flag 'x' declared twice"},
      {[](flags::Parser& p) {
         p.Text("a", "", "", 'a');
         p.Text("b", "", "", 'a');
       },
       "short flag '-a' taken"},
      {[](flags::Parser& p) { p.SetShort("nothing", 'n'); }, "no flag 'nothing' to shorten"},
      {[](flags::Parser& p) {
         // SetShort is held to the same letter check as a declaration.
         p.Text("a", "", "", 'a');
         p.SetShort("help", 'a');
       },
       "short flag '-a' taken"},
      {[](flags::Parser& p) { p.Duration("d", "", "5"); },
       "default of flag 'd': " + text::ParseDuration("5").error().Text()},
      {[](flags::Parser& p) { p.Integer("i", "", "x"); },
       "default of flag 'i': " + text::ParseFlagInteger("x").error().Text()},
  };
  for (const Case& c : cases) {
    flags::Parser p;
    c.declare(p);
    // The declaring calls only record the mistake; the next Parse reports it, even for an empty
    // command line.
    const flags::Outcome o = p.Parse("prog", {});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "prog: error: " + c.message + ", try --help\n");
  }
}

}  // namespace
