#pragma once

#include <re2/re2.h>

namespace morvane::core {

// Options for the patterns that read tool output and file names. Such text may hold bytes that
// are not UTF-8, so patterns match byte-wise: each byte reads as one character (in UTF-8 mode an
// invalid byte would match neither `.` nor `\S`). Pattern errors are returned, never logged.
inline RE2::Options BytePatternOptions() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  return options;
}

}  // namespace morvane::core
