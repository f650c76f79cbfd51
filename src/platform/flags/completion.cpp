#include <cctype>

#include "platform/flags/flag_declaration.h"

namespace flags {
namespace {

// True when `word` is a flag that needs a value and did not get it joined with "=" or to its
// letter, so the next word is that value.
bool AwaitsValue(FlagList flags, std::string_view word) {
  for (const FlagSpec* flag : flags) {
    if (flag->kind == Kind::kSwitch) continue;
    if (word == "--" + flag->name) return true;
    if (flag->shortName != 0 && word == std::string{'-', flag->shortName}) return true;
  }
  return false;
}

// A shell function name made from the program name: letters, digits and "_" only.
std::string FunctionName(std::string_view program) {
  std::string name = "_";
  for (const char c : program) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name + "_complete";
}

// `text` as one shell word in single quotes.
std::string ShellWord(std::string_view text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace

std::string Completions(FlagList flags, std::span<const std::string> words) {
  const std::string_view current = words.empty() ? "" : std::string_view(words.back());
  if (words.size() >= 2 && AwaitsValue(flags, words[words.size() - 2])) return "";
  if (!current.empty() && !current.starts_with('-')) return "";
  std::string out;
  for (const FlagSpec* flag : flags) {
    const std::string option = "--" + flag->name;
    if (option.starts_with(current)) out += option + "\n";
  }
  return out;
}

std::string BashCompletionScript(std::string_view program) {
  const std::string function = FunctionName(program);
  // The program offers the flags that fit the word under the cursor; a value (a file name, a
  // URI) is left to the shell's default completion.
  return function +
         "() {\n"
         "  local IFS=$'\\n'\n"
         "  local cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
         "  COMPREPLY=($(compgen -W \"$(\"${COMP_WORDS[0]}\" --completion-bash "
         "\"${COMP_WORDS[@]:1:COMP_CWORD}\" 2>/dev/null)\" -- \"$cur\"))\n"
         "}\n"
         "complete -o default -F " +
         function + " " + ShellWord(program) + "\n";
}

std::string ZshCompletionScript(std::string_view program) {
  const std::string function = FunctionName(program);
  // Meant to be loaded with `source <(program --completion-script-zsh)` after compinit.
  return "#compdef " + std::string(program) + "\n" + function +
         "() {\n"
         "  local -a matches\n"
         "  matches=(${(f)\"$(${words[1]} --completion-bash \"${(@)words[2,CURRENT]}\" "
         "2>/dev/null)\"})\n"
         "  compadd -a matches\n"
         "  if (( compstate[nmatches] == 0 )) && [[ ${words[CURRENT]} != -* ]]; then\n"
         "    _files\n"
         "  fi\n"
         "}\n"
         "compdef " +
         function + " " + ShellWord(program) + "\n";
}

}  // namespace flags
