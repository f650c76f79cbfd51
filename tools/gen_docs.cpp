// Writes the exporter's man page and its bash and zsh completion scripts at build time.
//
//   gen_docs MAN_PAGE BASH_COMPLETION ZSH_COMPLETION
//
// The program itself prints the same texts for --help-man, --completion-script-bash and
// --completion-script-zsh, but it refuses to start on a machine without its fixed configuration
// file, which a build machine need not have. So this tool declares the flags through the very
// function the program's start-up calls, without the configuration check that follows it, and
// asks the parser for each text as the installed program would be asked.

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/flags/flags.h"
#include "program/flags.h"

namespace {

// The name the installed program goes by; the texts are derived from it as from argv[0].
constexpr std::string_view kProgram = "morvane_exporter";

// The text the program prints on standard output for `flag`, or an error on standard error.
bool Render(std::string_view flag, std::string& text) {
  flags::Parser parser;
  [[maybe_unused]] const auto declared = morvane::program::DeclareFlags(parser);
  const std::vector<std::string> args{std::string(flag)};
  const flags::Outcome outcome = parser.Parse(kProgram, args);
  if (!outcome.exit || outcome.status != 0 || !outcome.err.empty() || outcome.out.empty()) {
    std::fprintf(stderr, "gen_docs: %.*s did not print a text: %s\n", static_cast<int>(flag.size()),
                 flag.data(), outcome.err.c_str());
    return false;
  }
  text = outcome.out;
  return true;
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "gen_docs: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_docs MAN_PAGE BASH_COMPLETION ZSH_COMPLETION\n");
    return 2;
  }
  const std::string_view flagOf[] = {"--help-man", "--completion-script-bash",
                                     "--completion-script-zsh"};
  for (int i = 0; i < 3; ++i) {
    std::string text;
    if (!Render(flagOf[i], text) || !Write(argv[i + 1], text)) return 1;
  }
  return 0;
}
