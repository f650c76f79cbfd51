#pragma once

#include <cstddef>
#include <memory>
#include <source_location>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "pkg/logger/logger.h"
#include "platform/errors/result.h"

namespace morvane::logger {

// Where formatted lines go. The logger hands over one whole line per call, under its lock, so an
// output needs no lock of its own.
class Output {
 public:
  virtual ~Output() = default;
  // Writes `bytes`; returns their count, or the error that lost them.
  [[nodiscard]] virtual errors::Result<size_t> Write(std::string_view bytes) = 0;
  // True when lines are read on a terminal: the text format is then coloured.
  [[nodiscard]] virtual bool IsTerminal() const { return false; }
};

// Standard error, through the process-wide background writer: a reader who stops reading never
// blocks the logger (see BackgroundWriter).
class StderrOutput final : public Output {
 public:
  // Whether standard error is a terminal is tested once, here.
  StderrOutput();
  explicit StderrOutput(bool terminal) : terminal_(terminal) {}
  [[nodiscard]] errors::Result<size_t> Write(std::string_view bytes) override;
  [[nodiscard]] bool IsTerminal() const override { return terminal_; }

 private:
  bool terminal_;
};

// Puts the process-wide logger into its start-up state: standard error, text format without
// time, level info.
void InitDefaultLog();

// With a log file writer (a FileRotator), switches `log` to it, with the file line format and
// caller reporting; without one (null), leaves format and output as they are. Then sets the level
// from `levelWord`: "info", "warn" or "debug" in any case; any other word selects warning and
// logs two warnings about it (to the output just selected), reported at `where`.
void Init(Logger& log, std::unique_ptr<Output> file, std::string_view levelWord,
          std::source_location where = std::source_location::current());
// The same for the process-wide logger.
void Init(std::unique_ptr<Output> file, std::string_view levelWord,
          std::source_location where = std::source_location::current());

// Writes `text` on standard output exactly as it is, then logs it at info on the process-wide
// logger.
void LogOutputText(std::string_view text, std::source_location where);

// LogOutput("Shutting down server..."): the formatted text on standard output (no line feed
// added), then the same text logged at info.
template <typename... Args>
void LogOutput(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
  fmt::memory_buffer text;
  fmt::vformat_to(std::back_inserter(text), fmt::string_view(f.format),
                  fmt::make_format_args(args...));
  LogOutputText(std::string_view(text.data(), text.size()), f.where);
}

}  // namespace morvane::logger
