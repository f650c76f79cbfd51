#pragma once

#include <string>
#include <string_view>

#include "platform/errors/result.h"

// The parts of a request target the server and its router work with.
namespace httpd {

struct Target {
  std::string path;      // percent-escapes decoded
  std::string rawQuery;  // after the "?", as sent
};

// Splits an origin-form ("/a/b?x=1") or absolute-form ("http://host/a/b?x=1") request target.
// Anything else ("*", "host:443", a malformed escape) is refused.
[[nodiscard]] errors::Result<Target> ParseTarget(std::string_view target);

// The canonical form of a path: rooted, no "." or ".." segments, no repeated slashes; a final
// slash is kept ("/a//b/../c/" gives "/a/c/").
[[nodiscard]] std::string CleanPath(std::string_view path);

// Escapes a decoded path for use in a URL: bytes other than letters, digits and
// "-._~$&+,/:;=@" become %XX, so no control character or blank reaches a header.
[[nodiscard]] std::string EscapePath(std::string_view path);

}  // namespace httpd
