/*
 * Splits a request target into a decoded path and a raw query, and brings decoded paths into
 * canonical or escaped form. ParseTarget cuts the query off before it decodes, so an escaped
 * question mark stays part of the path. CleanPath and EscapePath expect decoded input: a percent
 * sign given to EscapePath is itself escaped, as %25.
 */
#include "platform/http/url.h"

#include <vector>

namespace httpd {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

errors::Result<std::string> Unescape(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '%') {
      out += escaped[i];
      continue;
    }
    // An escape cut short by the end of the text counts as malformed, and the second digit is
    // looked at only after a valid first one. "%2f" gives 2 * 16 + 15 = 47, a slash; "%4" is
    // refused.
    const int high = i + 2 < escaped.size() ? HexValue(escaped[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(escaped[i + 2]) : -1;
    if (low < 0) {
      return errors::Error("invalid URL escape \"" + std::string(escaped.substr(i, 3)) + "\"");
    }
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// `prefix` must be in lower case, since only the letters of `text` are folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

bool KeptInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~$&+,/:;=@").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

errors::Result<Target> ParseTarget(std::string_view target) {
  std::string_view rest = target;
  if (StartsWithNoCase(rest, "http://") || StartsWithNoCase(rest, "https://")) {
    rest.remove_prefix(rest.find("//") + 2);
    // The authority ends at the path or the query; the host plays no part in routing.
    rest.remove_prefix(std::min(rest.find_first_of("/?"), rest.size()));
  } else if (rest.empty() || rest.front() != '/') {
    return errors::Error("invalid request target \"" + std::string(target) + "\"");
  }
  Target parsed;
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    parsed.rawQuery = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  auto path = Unescape(rest);
  if (!path) return std::move(path).error();
  parsed.path = path->empty() ? "/" : std::move(*path);
  return parsed;
}

std::string CleanPath(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();  // never above the root
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    // After the last segment `end` is the path's size, so this step passes it and ends the loop.
    start = end + 1;
  }
  std::string clean;
  for (const std::string_view segment : segments) {
    clean += '/';
    clean += segment;
  }
  // One test covers both cases, so "/../" gives a single "/" and not two.
  if (clean.empty() || (!path.empty() && path.back() == '/')) clean += '/';
  return clean;
}

std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    // Where char is signed, a byte such as 0xE9 would be negative and index outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    if (KeptInPath(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace httpd
