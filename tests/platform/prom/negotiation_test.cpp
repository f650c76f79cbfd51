#include "platform/prom/negotiation.h"

#include <gtest/gtest.h>

namespace prom {
namespace {

constexpr std::string_view kDelimited =
    "application/vnd.google.protobuf; proto=io.prometheus.client.MetricFamily; "
    "encoding=delimited";
constexpr std::string_view kProtoText =
    "application/vnd.google.protobuf; proto=io.prometheus.client.MetricFamily; encoding=text";
constexpr std::string_view kCompact =
    "application/vnd.google.protobuf; proto=io.prometheus.client.MetricFamily; "
    "encoding=compact-text";
constexpr std::string_view kText = "text/plain; version=0.0.4; charset=utf-8";

std::string With(std::string_view type, std::string_view escaping = "underscores") {
  return std::string(type) + "; escaping=" + std::string(escaping);
}

#define PROTO "application/vnd.google.protobuf;proto=io.prometheus.client.MetricFamily;"

TEST(NegotiationTest, FormatFromAccept) {
  struct Case {
    std::string_view accept;
    Format format;
    std::string contentType;
  };
  const Case cases[] = {
      // Each format, and the fall-back.
      {"", Format::kText, With(kText)},
      {PROTO "encoding=delimited", Format::kProtoDelimited, With(kDelimited)},
      {PROTO "encoding=text", Format::kProtoText, With(kProtoText)},
      {PROTO "encoding=compact-text", Format::kProtoCompactText, With(kCompact)},
      {"text/plain", Format::kText, With(kText)},
      {"text/plain;version=0.0.4", Format::kText, With(kText)},
      {"application/json", Format::kText, With(kText)},
      {PROTO "encoding=json", Format::kText, With(kText)},
      {"application/vnd.google.protobuf;proto=other.Message;encoding=delimited", Format::kText,
       With(kText)},
      // A text entry of another version matches nothing, so a later entry decides.
      {"text/plain;version=1.0.0, " PROTO "encoding=delimited;q=0.5", Format::kProtoDelimited,
       With(kDelimited)},
      // What Prometheus sends.
      {PROTO "encoding=delimited;q=0.7,text/plain;version=0.0.4;q=0.3,*/*;q=0.2",
       Format::kProtoDelimited, With(kDelimited)},
      // Higher quality first, whatever the order in the header.
      {"text/plain;q=0.5, " PROTO "encoding=text", Format::kProtoText, With(kProtoText)},
      {PROTO "encoding=text;q=0.4, text/plain;q=0.5", Format::kText, With(kText)},
      // A quality of 0 refuses the type.
      {PROTO "encoding=delimited;q=0", Format::kText, With(kText)},
      // Names are case-insensitive, values may be quoted, blanks may surround the separators.
      {"Application/Vnd.Google.Protobuf; PROTO=io.prometheus.client.MetricFamily; "
       "Encoding=\"compact-text\"",
       Format::kProtoCompactText, With(kCompact)},
      {" \t text/plain ; version = 0.0.4 ;  escaping=dots , ", Format::kText, With(kText, "dots")},
      // A quoted comma does not end the entry.
      {"application/json;x=\"a, text/plain;q=1\", " PROTO "encoding=text;q=0.9", Format::kProtoText,
       With(kProtoText)},
      // Malformed entries are ignored, the rest of the header still counts.
      {"text/plain;q=2, " PROTO "encoding=text;q=0.1", Format::kProtoText, With(kProtoText)},
      {"text/plain;q=0.1234, " PROTO "encoding=text;q=0.1", Format::kProtoText, With(kProtoText)},
      {"text/plain;version, " PROTO "encoding=text;q=0.1", Format::kProtoText, With(kProtoText)},
      {"text/plain;=x, " PROTO "encoding=text;q=0.1", Format::kProtoText, With(kProtoText)},
      {"text/plain junk, " PROTO "encoding=text;q=0.1", Format::kProtoText, With(kProtoText)},
      {"*/plain, " PROTO "encoding=text;q=0.1", Format::kProtoText, With(kProtoText)},
      {PROTO "encoding=delimited;x=\"open", Format::kText, With(kText)},
      // Of a repeated parameter the last counts.
      {PROTO "encoding=text;encoding=delimited", Format::kProtoDelimited, With(kDelimited)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept);
    const Negotiated got = NegotiateFormat(c.accept);
    EXPECT_EQ(got.format, c.format);
    EXPECT_EQ(got.contentType, c.contentType);
  }
}

TEST(NegotiationTest, EscapingNamesTheLastKnownSchemeUpToTheDecidingEntry) {
  struct Case {
    std::string_view accept;
    std::string contentType;
  };
  const Case cases[] = {
      {"text/plain;escaping=allow-utf-8", With(kText, "allow-utf-8")},
      {PROTO "encoding=delimited;escaping=values", With(kDelimited, "values")},
      // Unknown schemes are ignored.
      {"text/plain;escaping=bogus", With(kText)},
      {"application/json;escaping=dots, text/plain;escaping=bogus", With(kText, "dots")},
      // Entries after the deciding one are not looked at.
      {"text/plain;escaping=values, application/json;escaping=dots", With(kText, "values")},
      {"text/plain, application/json;escaping=dots", With(kText)},
      // The concrete type sorts before the wildcard of equal quality and decides first.
      {"*/*;escaping=dots, text/plain", With(kText)},
      // When nothing decides, every entry is looked at in sorted order: "text/*" before "*/*",
      // higher quality before lower.
      {"*/*;escaping=dots, text/*;escaping=values", With(kText, "dots")},
      {"application/json;escaping=dots;q=0.5, application/json;escaping=values",
       With(kText, "dots")},
      // A refused entry is looked at but does not decide.
      {"text/plain;q=0;escaping=values", With(kText, "values")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept);
    EXPECT_EQ(NegotiateFormat(c.accept).contentType, c.contentType);
  }
}

TEST(NegotiationTest, CodingFromAcceptEncoding) {
  struct Case {
    std::string_view acceptEncoding;
    Coding want;
  };
  const Case cases[] = {
      {"", Coding::kIdentity},
      {"gzip", Coding::kGzip},
      {"GZip", Coding::kGzip},
      {"*", Coding::kIdentity},
      {"gzip;q=0", Coding::kIdentity},
      {"gzip;q=1, identity;q=0.5", Coding::kGzip},
      {"identity;q=0.5, gzip", Coding::kGzip},
      {"gzip, identity", Coding::kIdentity},  // equal quality: identity is offered first
      {"gzip, deflate, br", Coding::kGzip},
      {"deflate, br", Coding::kIdentity},
      {"x-gzip", Coding::kIdentity},
      {"*;q=0.5, gzip;q=0.8", Coding::kGzip},
      {"gzip;q=0.5, *;q=0", Coding::kGzip},
      {"identity;q=0, *;q=0", Coding::kIdentity},
      {"gzip;q=0.001", Coding::kGzip},
      {"gzip;q=1.5", Coding::kIdentity},  // malformed, so ignored
      {" , gzip ; q=0.8 ,", Coding::kGzip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acceptEncoding);
    EXPECT_EQ(NegotiateEncoding(c.acceptEncoding), c.want);
  }
}

#undef PROTO

}  // namespace
}  // namespace prom
