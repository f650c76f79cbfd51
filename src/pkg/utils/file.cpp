/*
 * Tests a path with stat: ENOENT and ENOTDIR (a parent that is no directory) mean absent, other
 * failures become errors.
 */
#include "pkg/utils/file.h"

#include <cerrno>
#include <sys/stat.h>

#include <fmt/format.h>

#include "platform/errors/errno_text.h"

namespace morvane::utils {

errors::Result<bool> Exists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return errors::Error(fmt::format("stat {}: {}", path, errors::ErrnoText(errno)));
}

}  // namespace morvane::utils
