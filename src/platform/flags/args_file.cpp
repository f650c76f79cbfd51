#include "platform/flags/args_file.h"

#include <cerrno>
#include <memory>
#include <stdio.h>
#include <stdlib.h>
#include <string_view>

#include "platform/errors/errno_text.h"
#include "platform/text/quote.h"

namespace flags {
namespace {

struct CloseFile {
  // The file is only read: a failing close loses nothing.
  void operator()(FILE* file) const { (void)fclose(file); }
};
// The buffer that getline grows as it reads.
struct LineBuffer {
  LineBuffer() = default;
  ~LineBuffer() { free(data); }
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  char* data = nullptr;
  size_t capacity = 0;
};

errors::Result<void> AppendLines(const std::string& path, std::vector<std::string>& out) {
  const std::unique_ptr<FILE, CloseFile> file(fopen(path.c_str(), "re"));
  if (!file) {
    return errors::Error("failed to open arguments file " + text::Quote(path) + ": open " + path +
                         ": " + errors::ErrnoText(errno));
  }
  LineBuffer buffer;
  ssize_t length;
  errno = 0;
  while ((length = getline(&buffer.data, &buffer.capacity, file.get())) >= 0) {
    std::string_view line(buffer.data, static_cast<size_t>(length));
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    out.emplace_back(line);
  }
  const int readError = errno;
  if (ferror(file.get())) {
    return errors::Error("failed to read arguments from " + text::Quote(path) + ": read " + path +
                         ": " + errors::ErrnoText(readError));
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
