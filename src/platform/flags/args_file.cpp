/*
 * Expands "@" arguments in place, so the result keeps the order of the command line.
 * ExpandArgsFiles copies plain arguments and hands the others to AppendLines, which adds to the
 * same vector; the first failure returns its error instead of the list.
 */
#include "platform/flags/args_file.h"

#include <algorithm>
#include <string_view>

#include "platform/files/read.h"
#include "platform/text/quote.h"

namespace flags {
namespace {

errors::Result<void> AppendLines(const std::string& path, std::vector<std::string>& out) {
  auto content = files::ReadFile(path);
  if (!content) {
    const char* failed = content.error().Is(files::kOpenFailed) ? "failed to open arguments file "
                                                                : "failed to read arguments from ";
    return errors::Wrap(failed + text::Quote(path), std::move(content).error());
  }
  std::string_view rest = *content;
  while (!rest.empty()) {
    // For "a\nb", end is 1 and two characters go; then "b" has no newline, so both min calls stop
    // at its end.
    const size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Tested after the "\r" is cut, so a blank line ending in "\r\n" is skipped too.
    if (line.empty() || line.starts_with('#')) continue;
    out.emplace_back(line);
  }
  return {};
}

}  // namespace

errors::Result<std::vector<std::string>> ExpandArgsFiles(std::span<const std::string> args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const std::string& arg : args) {
    if (!arg.starts_with('@')) {
      out.push_back(arg);
      continue;
    }
    if (arg.size() == 1) return errors::Error("expected @ file to expand arguments from");
    if (auto appended = AppendLines(arg.substr(1), out); !appended) {
      return std::move(appended).error();
    }
  }
  return out;
}

}  // namespace flags
