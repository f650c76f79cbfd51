// Negotiates a metrics answer from outside input: the Accept header, then after the first NUL
// byte the Accept-Encoding header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/prom/negotiation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view accept = input.substr(0, nul);
  const std::string_view acceptEncoding =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  // Whatever the client sent, the answer is the chosen format's type with a known scheme.
  const prom::Negotiated negotiated = prom::NegotiateFormat(accept);
  const std::string prefix = std::string(prom::ContentType(negotiated.format)) + "; escaping=";
  const std::string_view contentType = negotiated.contentType;
  if (!contentType.starts_with(prefix)) std::abort();
  const std::string_view scheme = contentType.substr(prefix.size());
  if (scheme != "underscores" && scheme != "allow-utf-8" && scheme != "dots" &&
      scheme != "values") {
    std::abort();
  }
  (void)prom::NegotiateEncoding(acceptEncoding);
  return 0;
}
