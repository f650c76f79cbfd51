#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/flags/flags.h"
#include "platform/text/text.h"

namespace flags {

enum class Kind { kText, kSwitch, kDuration, kInteger };

// What a built-in flag does when given: print something and end the program.
enum class Action {
  kNone,
  kHelp,
  kHelpLong,
  kHelpMan,
  kCompletion,
  kBashScript,
  kZshScript,
  kVersion
};

// One declared flag and its value.
struct FlagSpec {
  std::string name;
  std::string help;
  char shortName = 0;
  Kind kind = Kind::kText;
  // The default as the program wrote it; none means the usage text shows NAME instead.
  std::optional<std::string> defaultText;
  // Hidden flags are accepted but left out of the usage text, the man page and completion.
  bool hidden = false;
  Action action = Action::kNone;

  // The value, in the member that matches `kind`.
  std::string text;
  bool on = false;
  text::Duration duration{};
  int64_t integer = 0;
};

using FlagList = std::span<const FlagSpec* const>;

// The last element of a path, as the program names itself: "/usr/bin/prog" gives "prog".
[[nodiscard]] std::string InvocationName(std::string_view path);

// `text` with ASCII letters in capitals.
[[nodiscard]] std::string Upper(std::string_view text);

// What follows "=" for a flag that takes a value: the default (quoted for text flags) or the
// name in capitals when there is none. Empty for a switch.
[[nodiscard]] std::string Placeholder(const FlagSpec& flag);

// The help text: usage line, description, and the listed flags in two columns.
[[nodiscard]] std::string Usage(std::string_view program, std::string_view description,
                                FlagList flags);

// A manual page in roff (man macros) for the listed flags; `summary` (else `description`) is
// the NAME line, `sections` follow OPTIONS.
[[nodiscard]] std::string ManPage(std::string_view program, std::string_view description,
                                  std::string_view summary, FlagList flags,
                                  std::span<const ManSection> sections);

// The completions, one per line, for the words typed after the program name, the last one
// being the word under the cursor.
[[nodiscard]] std::string Completions(FlagList flags, std::span<const std::string> words);

// Shell code that completes the program's flags by calling it with --completion-bash.
[[nodiscard]] std::string BashCompletionScript(std::string_view program);
[[nodiscard]] std::string ZshCompletionScript(std::string_view program);

}  // namespace flags
