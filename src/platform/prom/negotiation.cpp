/*
 * Turns two request headers into a format with its content type and into a content coding.
 * NegotiateFormat drops entries that are no media range, ranks the rest and walks them until
 * FormatOf recognises one. NegotiateEncoding instead keeps a running best over its offers. Neither
 * reports an error: what matches nothing ends as the text format or as identity.
 */
#include "platform/prom/negotiation.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/prom/header_list.h"

namespace prom {
namespace {

constexpr std::string_view kProtoType = "application/vnd.google.protobuf";
constexpr std::string_view kProtoMessage = "io.prometheus.client.MetricFamily";
constexpr std::array<std::string_view, 4> kEscapingSchemes = {"allow-utf-8", "underscores", "dots",
                                                              "values"};

// 2 for "type/subtype", 1 for "type/*", 0 for "*/*"; nullopt for what is no media range.
std::optional<int> Specificity(std::string_view range) {
  const size_t slash = range.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == range.size() ||
      range.find('/', slash + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view type = range.substr(0, slash);
  const std::string_view subtype = range.substr(slash + 1);
  if (type == "*") return subtype == "*" ? std::optional(0) : std::nullopt;
  return subtype == "*" ? 1 : 2;
}

std::optional<Format> FormatOf(const ListEntry& entry) {
  if (entry.value == kProtoType && entry.Param("proto") == kProtoMessage) {
    const auto encoding = entry.Param("encoding");
    if (encoding == "delimited") return Format::kProtoDelimited;
    if (encoding == "text") return Format::kProtoText;
    if (encoding == "compact-text") return Format::kProtoCompactText;
  }
  if (entry.value == "text/plain") {
    const auto version = entry.Param("version");
    if (!version || *version == "0.0.4") return Format::kText;
  }
  return std::nullopt;
}

}  // namespace

Negotiated NegotiateFormat(std::string_view accept) {
  struct Ranked {
    ListEntry entry;
    int specificity;
  };
  std::vector<Ranked> ranked;
  for (ListEntry& entry : ParseHeaderList(accept)) {
    if (const auto specificity = Specificity(entry.value)) {
      ranked.push_back({std::move(entry), *specificity});
    }
  }
  std::ranges::stable_sort(ranked, [](const Ranked& a, const Ranked& b) {
    if (a.entry.q != b.entry.q) return a.entry.q > b.entry.q;
    return a.specificity > b.specificity;
  });

  std::string_view escaping = "underscores";
  Format format = Format::kText;
  for (const Ranked& r : ranked) {
    // The scheme is read before the format is tried, so an entry that names no format can still
    // set it, and the deciding entry has the last word.
    const auto scheme = r.entry.Param("escaping");
    if (scheme && std::ranges::find(kEscapingSchemes, *scheme) != kEscapingSchemes.end()) {
      escaping = *scheme;
    }
    if (const auto chosen = FormatOf(r.entry); chosen && r.entry.q > 0) {
      format = *chosen;
      break;
    }
  }
  std::string contentType(ContentType(format));
  contentType.append("; escaping=").append(escaping);
  return {format, std::move(contentType)};
}

Coding NegotiateEncoding(std::string_view acceptEncoding) {
  const std::vector<ListEntry> entries = ParseHeaderList(acceptEncoding);
  struct Offer {
    std::string_view name;
    Coding coding;
  };
  constexpr std::array<Offer, 2> kOffers = {
      {{"identity", Coding::kIdentity}, {"gzip", Coding::kGzip}}};
  Coding best = Coding::kIdentity;
  double bestQ = -1;
  for (const Offer& offer : kOffers) {
    for (const ListEntry& entry : entries) {
      // The strict comparison keeps identity on a tie because it is offered first: "*;q=0.5" gives
      // identity, while "identity;q=0.5, gzip;q=0.8" gives gzip.
      if ((entry.value == offer.name || entry.value == "*") && entry.q > bestQ) {
        best = offer.coding;
        bestQ = entry.q;
      }
    }
  }
  return bestQ > 0 ? best : Coding::kIdentity;
}

}  // namespace prom
