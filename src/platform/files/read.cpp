#include "platform/files/read.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/errors/errno_text.h"
#include "platform/files/fd.h"

namespace files {

errors::Result<std::string> ReadFile(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer for ever; the reads block again.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) {
    return errors::Error(kOpenFailed, fmt::format("open {}: {}", path, errors::ErrnoText(errno)));
  }
  const auto readFailed = [&path](std::string_view reason) {
    return errors::Error(kReadFailed, fmt::format("read {}: {}", path, reason));
  };
  if (::fcntl(fd.Get(), F_SETFL, O_RDONLY) != 0) return readFailed(errors::ErrnoText(errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return readFailed(errors::ErrnoText(errno));
    }
    // A device that never ends (/dev/zero) or a huge file is refused before it costs memory.
    if (content.size() + static_cast<size_t>(n) > kReadFileLimit) {
      return readFailed(fmt::format("larger than {} MiB", kReadFileLimit >> 20));
    }
    content.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace files
