#include "pkg/logger/logger.h"

#include <string>

#include "pkg/logger/background_writer.h"
#include "pkg/logger/format.h"
#include "pkg/logger/output.h"
#include "platform/lifetime/forever.h"

namespace morvane::logger {
namespace {

// A line buffer that grew past this for one long entry is given back afterwards.
constexpr size_t kKeptLineCapacity = size_t{64} * 1024;

// The time the first logger was made: the coloured format counts seconds from it.
std::chrono::system_clock::time_point ProcessStart() {
  static const auto kStart = std::chrono::system_clock::now();
  return kStart;
}

}  // namespace

Logger::Logger() : output_(std::make_unique<StderrOutput>()) {
  (void)ProcessStart();
  line_.reserve(512);
}

Logger::~Logger() = default;

void Logger::Log(Level level, std::string_view message, std::initializer_list<Field> fields,
                 std::source_location where) {
  if (!Enabled(level)) return;
  Entry entry{level, message, std::span<const Field>(fields.begin(), fields.size()),
              std::chrono::system_clock::now(), nullptr};

  const std::lock_guard lock(mu_);
  if (reportCaller_) entry.caller = &where;
  line_.clear();
  if (format_ == Format::kFile) {
    AppendFileLine(entry, times_, line_);
  } else {
    const TextStyle style{format_ == Format::kTextWithTime, output_->IsTerminal(), ProcessStart()};
    AppendTextLine(entry, style, times_, sorted_, line_);
  }
  if (auto written = output_->Write(line_); !written) ReportFailure(written.error());
  if (line_.capacity() > kKeptLineCapacity) std::string().swap(line_);
}

void Logger::SetFormat(Format format) {
  const std::lock_guard lock(mu_);
  format_ = format;
}

void Logger::Redirect(std::unique_ptr<Output> output, Format format, bool reportCaller) {
  const std::lock_guard lock(mu_);
  output_ = output != nullptr ? std::move(output) : std::make_unique<StderrOutput>();
  format_ = format;
  reportCaller_ = reportCaller;
}

// The entry is lost; say so on standard error and go on.
void Logger::ReportFailure(const errors::Error& error) {
  const std::string text = "Failed to write to log, " + error.Text() + "\n";
  StandardError().Write(text);
}

Logger& Default() {
  return lifetime::Forever<Logger>();
}

}  // namespace morvane::logger
