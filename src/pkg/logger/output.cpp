/*
 * Connects the logger to its destinations and start-up settings. Init installs the file output, if
 * there is one, before it sets the level, so warnings about an unknown level word go to the new
 * output. InitDefaultLog takes the same path without a file, then picks the text format.
 */
#include "pkg/logger/output.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "pkg/logger/background_writer.h"
#include "platform/text/ascii.h"

namespace morvane::logger {
namespace {

struct LevelChoice {
  Level level;
  bool known;
};

LevelChoice ParseLevelWord(std::string_view word) {
  if (word == "info") return {Level::kInfo, true};
  if (word == "warn") return {Level::kWarning, true};
  if (word == "debug") return {Level::kDebug, true};
  return {Level::kWarning, false};
}

}  // namespace

StderrOutput::StderrOutput() : terminal_(isatty(STDERR_FILENO) == 1) {}

// Reports the full size whatever becomes of the bytes, so the logger never gets an error from this
// output.
errors::Result<size_t> StderrOutput::Write(std::string_view bytes) {
  StandardError().Write(bytes);
  return bytes.size();
}

void InitDefaultLog() {
  Init(Default(), nullptr, "info");
  Default().SetFormat(Format::kText);
}

void Init(Logger& log, std::unique_ptr<Output> file, std::string_view levelWord,
          std::source_location where) {
  if (file != nullptr) log.Redirect(std::move(file), Format::kFile, true);
  const std::string word = text::AsciiLower(levelWord);
  const LevelChoice choice = ParseLevelWord(word);
  // Must come before the warnings below: an unknown word selects kWarning, which lets both through
  // even if the logger stood at kError.
  log.SetLevel(choice.level);
  if (!choice.known) {
    log.Log(Level::kWarning, fmt::format("unknown log level: {}, use default level: warn", word),
            {}, where);
    log.Log(Level::kWarning, "support level is [debug,info,warn]", {}, where);
  }
}

void Init(std::unique_ptr<Output> file, std::string_view levelWord, std::source_location where) {
  Init(Default(), std::move(file), levelWord, where);
}

void LogOutputText(std::string_view text, std::source_location where) {
  // Nothing useful can be done when standard output is gone; the entry is still logged.
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  (void)std::fflush(stdout);
  Default().Log(Level::kInfo, text, {}, where);
}

}  // namespace morvane::logger
