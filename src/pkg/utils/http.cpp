/*
 * Checks a URI by its scheme: control characters are refused first, then the text before the first
 * colon must be a well-formed scheme, and only http and https pass.
 */
#include "pkg/utils/http.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <fmt/format.h>

#include "platform/text/ascii.h"
#include "platform/text/quote.h"

namespace morvane::utils {
namespace {

errors::Error Invalid(std::string_view text, std::string_view reason) {
  return errors::Error(fmt::format("invalid URI format: parse {}: {}", text::Quote(text), reason));
}

bool IsSchemeChar(char c, bool first) {
  const auto u = static_cast<unsigned char>(c);
  if (std::isalpha(u)) return true;
  return !first && (std::isdigit(u) || c == '+' || c == '-' || c == '.');
}

}  // namespace

errors::Result<void> ValidateURI(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
        // control characters.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
      })) {
    return Invalid(text, "net/url: invalid control character in URL");
  }

  std::string scheme;
  if (!text.starts_with('/')) {
    const size_t colon = text.find(':');
    if (colon == 0) return Invalid(text, "missing protocol scheme");
    bool valid = colon != std::string_view::npos;
    for (size_t i = 0; valid && i < colon; ++i) valid = IsSchemeChar(text[i], i == 0);
    if (!valid) return Invalid(text, "invalid URI for request");
    scheme = text::AsciiLower(text.substr(0, colon));
  }
  // The scheme is still empty for a path such as /metrics, which fails here; localhost:9090 fails
  // here too, with localhost taken as its scheme.
  if (scheme != "http" && scheme != "https") {
    return errors::Error(fmt::format("unsupported scheme: {}", scheme));
  }
  return {};
}

}  // namespace morvane::utils
