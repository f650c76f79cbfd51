// platform/flags/: the command-line parser, usage text, man page and shell completion.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/error.h"
#include "platform/text/text.h"

// Command-line flags: long and short forms, --no- for switches, @file arguments, usage text, a
// man page and shell completion. The parser reports what should happen; only the caller ends the
// process.
namespace flags {

struct FlagSpec;

// A section of the man page after OPTIONS: its title and its paragraphs, each a list of lines;
// a line "TERM\tTEXT" is a tagged paragraph (TERM in bold). Text is escaped for roff.
struct ManSection {
  std::string title;
  std::vector<std::vector<std::string>> paragraphs;
};

// What the caller does once the command line is parsed.
struct Outcome {
  // False: every flag holds its value and the program goes on. True: write `out` on standard
  // output and `err` on standard error, then exit with `status`.
  bool exit = false;
  int status = 0;
  std::string out;
  std::string err;
};

// The flags of one program, in declaration order, which is the order of the usage text. Modules
// declare their flags at start-up and read the values through the returned pointers, which stay
// valid as long as the parser lives; until the parse they hold the defaults.
class Parser {
 public:
  // `description` introduces the program in the usage text and the man page; it may be empty.
  explicit Parser(std::string description = "");
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // A flag holding text, used unchanged. Without a default it starts empty.
  const std::string* Text(std::string_view name, std::string_view help,
                          std::optional<std::string_view> defaultValue, char shortName = 0);
  // A switch: --name turns it on, --no-name off; it takes no value.
  const bool* Switch(std::string_view name, std::string_view help, char shortName = 0);
  // A switch that starts on: --no-name turns it off, --name on again.
  const bool* EnabledSwitch(std::string_view name, std::string_view help);
  // A duration ("1.5s", "2m30s"); the default is written the same way.
  const text::Duration* Duration(std::string_view name, std::string_view help,
                                 std::optional<std::string_view> defaultText);
  // An integer written as a decimal number, fraction cut off ("2.9" gives 2).
  const int64_t* Integer(std::string_view name, std::string_view help,
                         std::optional<std::string_view> defaultText);

  // The man page's one-line summary (its NAME line; the description when empty) and the
  // sections after OPTIONS.
  void Manual(std::string summary, std::vector<ManSection> sections);

  // Declares --version, which prints `text` on standard output and ends the program (status 0).
  void Version(std::string text);

  // Gives a declared flag a short form, e.g. -h for the built-in help.
  void SetShort(std::string_view name, char shortName);

  // Parses the arguments after the program path. `program` is the path the program was started
  // under; its last element names the program in usage and error texts.
  [[nodiscard]] Outcome Parse(std::string_view program, std::span<const std::string> args);

 private:
  FlagSpec& Declare(std::string_view name, std::string_view help, char shortName);
  void NoteMistake(std::optional<errors::Error> mistake);

  std::string description_;
  std::string version_;
  std::string summary_;
  std::vector<ManSection> sections_;
  std::vector<std::unique_ptr<FlagSpec>> flags_;
  // A mistake in the declarations (a name declared twice, a default that does not parse),
  // reported by Parse so that it cannot go unnoticed.
  std::optional<errors::Error> declarationError_;
};

}  // namespace flags
