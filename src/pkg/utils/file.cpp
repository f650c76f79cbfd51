#include "pkg/utils/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/errors/errno_text.h"
#include "platform/exec/fd.h"

namespace morvane::utils {

errors::Result<std::string> ReadFile(const std::string& path) {
  const exec::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
    return errors::Error(kOpenFailed, fmt::format("open {}: {}", path, errors::ErrnoText(errno)));
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errors::Error(kReadFailed, fmt::format("read {}: {}", path, errors::ErrnoText(errno)));
    }
    content.append(buffer, static_cast<size_t>(n));
  }
}

errors::Result<bool> Exists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return errors::Error(fmt::format("stat {}: {}", path, errors::ErrnoText(errno)));
}

}  // namespace morvane::utils
