// The texts that other programs read: the man page through groff and man, the completion
// scripts through the shells that load them.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/flags/exporter_flags.h"

namespace {

namespace fs = std::filesystem;

// A temporary directory for the files the shells read and write.
class ShellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "flags_shells.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << content;
    return path;
  }
  std::string Read(const std::string& name) {
    std::stringstream content;
    content << std::ifstream(dir_ / name).rdbuf();
    return content.str();
  }
  // Runs a /bin/sh command line; its output and errors go to files "out" and "err".
  int Shell(const std::string& command) {
    const std::string line =
        "(" + command + ") >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static bool Installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
  }

  fs::path dir_;
};

std::string Page(flags::Parser& parser) {
  const std::vector<std::string> args = {"--help-man"};
  return parser.Parse("morvane_exporter", args).out;
}

TEST_F(ShellsTest, ManPageRendersWithoutWarnings) {
  flagstest::ExporterFlags f;
  // Text that roff would take for requests or escapes unless the page protects it.
  flags::Parser tricky("Reads C:\\cluster files.");
  tricky.Text("dot", ".starts with a dot", std::nullopt);
  tricky.Text("quote", "'starts with a quote", "a\\b");
  tricky.Manual("Watches C:\\cluster",
                {{"Files", {{"C:\\x\t.dot after a tag", ".a plain line"}, {"'quoted\tterm"}}}});

  // Options are spelt with "\-", which every output device prints as a dash one can type;
  // Debian's groff shows a bare "-" the same way, so only the source can tell.
  EXPECT_NE(Page(f.parser).find("\\fB\\-c\\fR, \\fB\\-\\-config\\fR=\\fI\""), std::string::npos);

  if (!Installed("groff")) GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
  for (flags::Parser* parser : {&f.parser, &tricky}) {
    const fs::path page = Write("page.1", Page(*parser));
    EXPECT_EQ(Shell("groff -man -Tutf8 -ww -z '" + page.string() + "'"), 0);
    EXPECT_EQ(Read("err"), "");
  }

  if (!Installed("man")) GTEST_SKIP() << "man is not installed (Debian package man-db)";
  const fs::path page = Write("page.1", Page(f.parser));
  ASSERT_EQ(Shell("MANWIDTH=80 MAN_KEEP_FORMATTING= man -l - <'" + page.string() + "'"), 0);
  EXPECT_EQ(Read("err"), "");
  const std::string shown = Read("out");
  EXPECT_NE(Page(tricky).find(".SH NAME\nmorvane_exporter \\- Watches C:\\ecluster\n"),
            std::string::npos);
  for (const char* text :
       {"MORVANE_EXPORTER(1)", "NAME", "SYNOPSIS", "morvane_exporter [<flags>]", "OPTIONS",
        "-h, --help", "-c, --config=\"/etc/tavix-exporter/morvane-exporter.yaml\"",
        "Configuration file", "--rate_limit_size=100", "--use_ratelimit"}) {
    EXPECT_NE(shown.find(text), std::string::npos) << text << " in\n" << shown;
  }
  EXPECT_EQ(shown.find("help-man\n"), std::string::npos) << "hidden flags stay out";

  const fs::path trickyPage = Write("page.1", Page(tricky));
  ASSERT_EQ(Shell("MANWIDTH=80 man -l - <'" + trickyPage.string() + "'"), 0);
  const std::string trickyShown = Read("out");
  for (const char* text : {"Reads C:\\cluster files.", ".starts with a dot", "'starts with a quote",
                           "--quote=\"a\\\\b\""}) {
    EXPECT_NE(trickyShown.find(text), std::string::npos) << text << " in\n" << trickyShown;
  }
}

// Loads the bash script with a stand-in program on PATH that records how it is called and
// answers what the parser answers for those words.
TEST_F(ShellsTest, BashScriptCompletesThroughTheProgram) {
  if (!Installed("bash")) GTEST_SKIP() << "bash is not installed (Debian package bash)";
  flagstest::ExporterFlags f;
  const fs::path script = Write("complete.bash", f.Parse({"--completion-script-bash"}).out);

  struct Case {
    std::vector<std::string> words;  // after the program name; the last is under the cursor
    std::string want;                // COMPREPLY, one per line
  };
  const Case cases[] = {
      {{"--r"}, "--rate_limit_interval\n--rate_limit_size\n"},
      {{"-c", "/x", "--i"}, "--insecure\n"},
      {{"--config", ""}, ""},
      {{""},
       "--help\n--scrape_uri\n--insecure\n--config\n--rate_limit_interval\n--rate_limit_size\n"
       "--use_ratelimit\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--completion-bash"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    flagstest::ExporterFlags answer;
    const fs::path reply = Write("reply", answer.Parse(args).out);
    const fs::path program =
        Write("morvane_exporter",
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" >'" +
                  (dir_ / "called").string() + "'\ncat '" + reply.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);

    std::string words = "morvane_exporter";
    for (const std::string& word : c.words) words += " '" + word + "'";
    const std::string body = "source '" + script.string() + "'\n" +
                             "complete -p morvane_exporter\n"
                             "COMP_WORDS=(" +
                             words + ")\nCOMP_CWORD=" + std::to_string(c.words.size()) +
                             "\n_morvane_exporter_complete\n"
                             "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const fs::path driver = Write("driver.bash", body);
    ASSERT_EQ(Shell("PATH='" + dir_.string() + "':$PATH bash '" + driver.string() + "'"), 0)
        << Read("err");
    std::string wantOut = "complete -o default -F _morvane_exporter_complete morvane_exporter\n";
    wantOut += c.want.empty() ? "\n" : c.want;
    EXPECT_EQ(Read("out"), wantOut) << c.words.back();
    std::string called;
    for (const std::string& arg : args) called += arg + "\n";
    EXPECT_EQ(Read("called"), called) << c.words.back();
  }
}

TEST_F(ShellsTest, ZshScriptLoads) {
  if (!Installed("zsh")) GTEST_SKIP() << "zsh is not installed (Debian package zsh)";
  flagstest::ExporterFlags f;
  const fs::path script = Write("complete.zsh", f.Parse({"--completion-script-zsh"}).out);
  EXPECT_EQ(Shell("zsh -n '" + script.string() + "'"), 0) << Read("err");
  ASSERT_EQ(Shell("zsh -f -c 'autoload -U compinit && compinit -u -D && source \"" +
                  script.string() + "\" && print -r -- $_comps[morvane_exporter]'"),
            0)
      << Read("err");
  EXPECT_EQ(Read("out"), "_morvane_exporter_complete\n");
}

}  // namespace
