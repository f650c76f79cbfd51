#pragma once

#include <string>
#include <string_view>

#include "platform/prom/format.h"

// Chooses the exposition format and the content coding of a metrics answer from the request's
// Accept and Accept-Encoding headers.
namespace prom {

struct Negotiated {
  Format format = Format::kText;
  std::string contentType;  // the format's media type with its "; escaping=" parameter
};

// Takes the Accept entries by decreasing quality, concrete types before wildcards among equal
// qualities, and lets the first that names a format decide; the text format otherwise. The
// escaping parameter is "underscores" unless an entry looked at up to the deciding one carries a
// known scheme: the last such is named. An entry of quality 0 refuses its type and never decides.
[[nodiscard]] Negotiated NegotiateFormat(std::string_view accept);

enum class Coding { kIdentity, kGzip };

// Offers identity, then gzip: for each, every Accept-Encoding entry naming it or "*" is compared,
// and only a strictly higher quality takes over. A winning quality of 0, or no entry naming an
// offered coding, means identity.
[[nodiscard]] Coding NegotiateEncoding(std::string_view acceptEncoding);

}  // namespace prom
