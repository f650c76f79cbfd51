/*
 * Wraps the system calls behind the log file and hands failures back as error values built from
 * errno. OpenRegular judges the descriptor it has just opened, while CheckRegular only looks at
 * what the path names at that moment. Dir, NotExist and MkdirAll prepare the directory before a
 * first open. Nothing is remembered between calls, and an opened descriptor belongs to the caller.
 */
#include "pkg/logger/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors/errno_text.h"

namespace morvane::logger::file {

errors::Error PathError(std::string_view op, std::string_view path, int err) {
  std::string text;
  text.append(op).append(" ").append(path).append(": ").append(errors::ErrnoText(err));
  return errors::Error(std::move(text));
}

namespace {

errors::Error NotRegular(std::string_view op, std::string_view path, mode_t mode) {
  const char* what = "not a regular file";
  if (S_ISFIFO(mode)) what = "a FIFO, not a regular file";
  if (S_ISDIR(mode)) what = "a directory, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) what = "a device, not a regular file";
  if (S_ISSOCK(mode)) what = "a socket, not a regular file";
  std::string text;
  text.append(op).append(" ").append(path).append(": ").append(what);
  return errors::Error(std::move(text));
}

}  // namespace

errors::Result<int> OpenRegular(const std::string& path, int flags, mode_t mode) {
  // With O_NONBLOCK a write-only open of a FIFO without a reader fails at once instead of waiting,
  // and so never reaches the type check. O_CLOEXEC keeps the descriptor out of programs started by
  // exec.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return PathError("open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Saved first, since close may overwrite errno. A mode still 0 means that fstat failed, as a
    // real file has type bits in its mode.
    const int err = errno;
    ::close(fd);
    if (st.st_mode == 0) return PathError("open", path, err);
    return NotRegular("open", path, st.st_mode);
  }
  return fd;
}

errors::Result<void> CheckRegular(const std::string& path) {
  struct stat st {};
  // Any failure of stat passes, not just a missing file. Links are followed, so a link to a
  // regular file passes too.
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return NotRegular("log file", path, st.st_mode);
}

errors::Result<size_t> WriteAll(int fd, std::string_view bytes, std::string_view name) {
  size_t done = 0;
  while (done < bytes.size()) {
    // If 4 of 10 bytes are taken, the next call offers the remaining 6 from offset 4. Errors other
    // than EINTR end the loop, and what was already written stays written.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PathError("write", name, errno);
    if (n == 0) return errors::Error("write " + std::string(name) + ": short write");
    done += static_cast<size_t>(n);
  }
  return done;
}

std::string Dir(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // For "/exporter.log" nothing is left before the slash, which stands for the root; "logs//x"
  // gives "logs".
  std::string_view dir = path.substr(0, slash);
  while (dir.ends_with('/')) dir.remove_suffix(1);
  return dir.empty() ? "/" : std::string(dir);
}

bool NotExist(const std::string& path) {
  struct stat st {};
  // Other failures, such as a denied search of a parent directory, give false.
  return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

errors::Result<void> MkdirAll(const std::string& dir, mode_t mode) {
  // Each prefix that ends before a slash, then the whole path.
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string prefix = dir.substr(0, end);
    // "/var/log/x" tries "/var", "/var/log" and then the whole path, so EEXIST is the usual answer
    // for the early ones. It is also the answer for a plain file in the way, where the mkdir below
    // it then fails.
    if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
      return PathError("mkdir", prefix, errno);
    }
    if (end == std::string::npos) return {};
  }
}

}  // namespace morvane::logger::file
