#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/errors/result.h"

// The few file-system steps of the log file, with errors that name the operation and the path.
namespace morvane::logger::file {

// "op path: reason", the reason in lower case ("open /var/log/x.log: permission denied").
[[nodiscard]] errors::Error PathError(std::string_view op, std::string_view path, int err);

// Opens the log file at `path` with `flags` (and `mode` when it is created) without ever waiting,
// and only if it is a regular file: a FIFO would hold every open until a reader comes, and a
// directory or a device cannot be rotated. Returns the descriptor.
[[nodiscard]] errors::Result<int> OpenRegular(const std::string& path, int flags, mode_t mode);

// Refuses a `path` that names something other than a regular file ("log file /run/x: a FIFO,
// not a regular file"); nothing there yet is fine.
[[nodiscard]] errors::Result<void> CheckRegular(const std::string& path);

// Writes all of `bytes` to `fd`, resuming after interrupts and short writes. `name` names the
// destination in the error.
[[nodiscard]] errors::Result<size_t> WriteAll(int fd, std::string_view bytes,
                                              std::string_view name);

// The directory part of `path`: "/var/log" for "/var/log/exporter.log", "." for a bare name.
[[nodiscard]] std::string Dir(std::string_view path);

// True when nothing exists at `path` (the existence test fails with "no such file").
[[nodiscard]] bool NotExist(const std::string& path);

// Creates `dir` and every missing parent with `mode` (before the file-creation mask).
[[nodiscard]] errors::Result<void> MkdirAll(const std::string& dir, mode_t mode);

}  // namespace morvane::logger::file
