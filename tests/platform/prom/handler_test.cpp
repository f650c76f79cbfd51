/*
 * Drives Handler with hand-made requests and a writer that keeps status, headers and each written
 * chunk. The fixture fills a registry with a chosen amount of series, Serve runs one request, and
 * the body is compared with Encoded, which gathers the same registry and encodes it without the
 * handler. Compressed bodies go through Gunzip first, so both codings are held to the same text.
 * Chunk sizes and write counts show that the body is streamed and that a refused write ends the
 * answer.
 */
#include "platform/prom/handler.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/prom/fixtures.h"
#include "platform/prom/format.h"

namespace prom {
namespace {

using ::testing::Each;
using ::testing::Le;
using ::testing::Optional;
using ::testing::SizeIs;

// Records the answer; refuses every write from the `failFrom`-th on (counting from 1), as a
// connection does once the client has gone.
class RecordingWriter : public httpd::ResponseWriter {
 public:
  httpd::Headers& Header() override { return header; }
  // The first code stays, as on a connection where the status line is already sent; a later call
  // changes nothing.
  void WriteHeader(int code) override {
    if (status == 0) status = code;
  }
  errors::Result<void> Write(std::string_view bytes) override {
    // Refused writes count as attempts too, which lets a test see whether the handler tried again
    // after a failure. They leave status and chunks as they were.
    ++attempts;
    if (failFrom != 0 && attempts >= failFrom) return errors::Error("broken pipe");
    // A body written without a status implies 200, as is usual for HTTP response writers.
    if (status == 0) status = 200;
    chunks.emplace_back(bytes);
    return {};
  }
  [[nodiscard]] std::string Body() const { return fmt::format("{}", fmt::join(chunks, "")); }

  httpd::Headers header;
  int status = 0;
  int attempts = 0;
  // 0 refuses nothing, since attempts are counted from 1.
  int failFrom = 0;
  std::vector<std::string> chunks;
};

std::string Gunzip(std::string_view compressed) {
  z_stream stream{};
  // In zlib's window bits, 15 is the largest window and the added 16 accepts a gzip header and
  // trailer only, so a bare zlib stream fails here.
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  int code = Z_OK;
  // Each round offers a fresh 4096-byte buffer and appends the part that inflate filled. The loop
  // ends at the end of the stream or at an error; input that runs out early yields Z_BUF_ERROR
  // rather than Z_OK, so a truncated body ends the loop too and fails the check below.
  while (code == Z_OK) {
    char buf[4096];
    stream.next_out = reinterpret_cast<Bytef*>(buf);
    stream.avail_out = sizeof buf;
    code = inflate(&stream, Z_NO_FLUSH);
    out.append(buf, sizeof buf - stream.avail_out);
  }
  EXPECT_EQ(code, Z_STREAM_END) << "the gzip stream is cut short or corrupt";
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the gzip trailer";
  inflateEnd(&stream);
  return out;
}

httpd::Request Get(std::vector<std::pair<std::string, std::string>> headers = {}) {
  httpd::Request r;
  r.method = "GET";
  r.target = r.path = "/metrics";
  // Add keeps repeated names as separate fields, which the test of two Accept fields relies on.
  // The list is taken by value, so its values can be moved out.
  for (auto& [name, value] : headers) r.header.Add(name, std::move(value));
  return r;
}

// A registry of `families` families of `series` series each: about 60 bytes of text per series.
class HandlerTest : public ::testing::Test {
 protected:
  void Fill(int families, int series = 50) {
    // The old registry goes first, so none is left that could gather from the old collector once
    // the descriptors behind its items are freed. A test may therefore call Fill repeatedly.
    registry_ = std::make_unique<Registry>();
    descs_.clear();
    for (int f = 0; f < families; ++f) {
      // Held by pointer so that a descriptor keeps its address while the vector grows; the items
      // below store that address.
      descs_.push_back(std::make_unique<Desc>(fmt::format("morvane_family_{:03}", f), "A family.",
                                              std::vector<std::string>{"node", "id"}));
    }
    std::vector<testing::StaticCollector::Item> items;
    for (const auto& desc : descs_) {
      for (int i = 0; i < series; ++i) {
        // Scrambled ids keep the text from compressing too well, so gzip output spans writes.
        const uint64_t id = (items.size() + 1) * 0x9E3779B97F4A7C15ull;
        // The running count times an odd number, modulo 2^64, gives a different id for each item,
        // so no two series of a family clash and the gathering is not refused as a duplicate.
        items.push_back(
            {desc.get(), ValueType::kGauge, i * 0.5, {"node-1", fmt::format("{:016x}", id)}});
      }
    }
    collector_ = std::make_unique<testing::StaticCollector>(std::move(items));
    ASSERT_TRUE(registry_->Register(*collector_));
  }

  // The expected body: a gathering of its own, with the families appended one after the other in
  // the order gathered.
  std::string Encoded(Format format) {
    const auto families = registry_->Gather();
    EXPECT_TRUE(families);
    std::string out;
    for (const MetricFamily& family : *families) AppendFamily(format, family, out);
    return out;
  }

  RecordingWriter Serve(const httpd::Request& r) {
    RecordingWriter w;
    Handler(*registry_).ServeHTTP(w, r);
    return w;
  }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // registry goes before the collector it was given, and the collector before the descriptors its
  // items point to.
  std::vector<std::unique_ptr<Desc>> descs_;
  std::unique_ptr<testing::StaticCollector> collector_;
  std::unique_ptr<Registry> registry_ = std::make_unique<Registry>();
};

TEST_F(HandlerTest, WithoutHeadersAnswersPlainText) {
  Fill(3);
  const RecordingWriter w = Serve(Get());
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.header.Get("Content-Type"),
            "text/plain; version=0.0.4; charset=utf-8; escaping=underscores");
  // The field has to be absent, not present with an empty value.
  EXPECT_EQ(w.header.Get("Content-Encoding"), std::nullopt);
  EXPECT_EQ(w.Body(), Encoded(Format::kText));
}

TEST_F(HandlerTest, EncodesTheNegotiatedFormat) {
  Fill(2);
  const std::string proto =
      "application/vnd.google.protobuf;proto=io.prometheus.client.MetricFamily;";
  const std::pair<std::string, Format> cases[] = {
      {proto + "encoding=delimited", Format::kProtoDelimited},
      {proto + "encoding=text", Format::kProtoText},
      {proto + "encoding=compact-text", Format::kProtoCompactText},
      {"application/json", Format::kText},
  };
  // The request's type has no blanks after its semicolons; the answer carries the canonical
  // spelling from ContentType with the escaping appended.
  for (const auto& [accept, format] : cases) {
    SCOPED_TRACE(accept);
    const RecordingWriter w = Serve(Get({{"Accept", accept}}));
    EXPECT_EQ(w.header.Get("Content-Type"),
              std::string(ContentType(format)) + "; escaping=underscores");
    EXPECT_EQ(w.Body(), Encoded(format));
  }
  // Repeated Accept fields form one list: the second field's higher quality wins.
  const RecordingWriter w =
      Serve(Get({{"Accept", "text/plain;q=0.5"}, {"Accept", proto + "encoding=delimited"}}));
  EXPECT_EQ(w.Body(), Encoded(Format::kProtoDelimited));
}

TEST_F(HandlerTest, StreamsTheBodyInChunks) {
  // About 250 KiB of text, some 50 KiB compressed: many small families, then one large family,
  // whose text must not be built whole either.
  for (const auto& [families, series] : {std::pair{80, 50}, std::pair{1, 4000}}) {
    SCOPED_TRACE(families);
    Fill(families, series);
    const RecordingWriter plain = Serve(Get());
    EXPECT_GT(plain.chunks.size(), 4u);
    EXPECT_THAT(plain.chunks, Each(SizeIs(Le(64 * 1024))));
    EXPECT_EQ(plain.Body(), Encoded(Format::kText));

    const RecordingWriter gzip = Serve(Get({{"Accept-Encoding", "gzip"}}));
    // Some 50 KiB would fit into a single write of 64 KiB, so more than one chunk shows that
    // compressed output is passed on while the text is still being encoded.
    EXPECT_GT(gzip.chunks.size(), 1u);
    EXPECT_THAT(gzip.chunks, Each(SizeIs(Le(64 * 1024))));
    EXPECT_EQ(Gunzip(gzip.Body()), Encoded(Format::kText));
  }
}

TEST_F(HandlerTest, GzipBodyDecompressesToTheTextBody) {
  // With 0 families the text is empty, yet the body must still be a complete gzip stream: Gunzip
  // expects to reach its end mark even when it yields nothing.
  for (const int families : {0, 1, 40}) {
    SCOPED_TRACE(families);
    Fill(families);
    const RecordingWriter w = Serve(Get({{"Accept-Encoding", "gzip"}}));
    EXPECT_EQ(w.status, 200);
    EXPECT_EQ(w.header.Get("Content-Encoding"), "gzip");
    EXPECT_THAT(
        w.header.Get("Content-Type"),
        Optional(std::string("text/plain; version=0.0.4; charset=utf-8; escaping=underscores")));
    EXPECT_EQ(Gunzip(w.Body()), Encoded(Format::kText));
  }
}

TEST_F(HandlerTest, ContentCodingFollowsAcceptEncoding) {
  Fill(1);
  const std::pair<std::string, bool> cases[] = {
      {"*", false}, {"gzip;q=0", false}, {"gzip;q=1, identity;q=0.5", true}, {"br", false}};
  for (const auto& [acceptEncoding, gzip] : cases) {
    SCOPED_TRACE(acceptEncoding);
    RecordingWriter w;
    // A coding left in the headers by an earlier layer must be replaced by gzip or removed, or the
    // client would decode a plain body wrongly. Serve makes its own writer, so this one is set up
    // by hand.
    w.header.Set("Content-Encoding", "stale");
    Handler(*registry_).ServeHTTP(w, Get({{"Accept-Encoding", acceptEncoding}}));
    if (gzip) {
      EXPECT_EQ(w.header.Get("Content-Encoding"), "gzip");
      EXPECT_EQ(Gunzip(w.Body()), Encoded(Format::kText));
    } else {
      EXPECT_EQ(w.header.Get("Content-Encoding"), std::nullopt);
      EXPECT_EQ(w.Body(), Encoded(Format::kText));
    }
  }
}

TEST_F(HandlerTest, RefusedGatheringAnswers500WithTheError) {
  const Desc d("morvane_x", "X.", {"a"});
  // Two samples with the same name and label value. The second, with value 2, is the one the error
  // shows.
  const testing::StaticCollector twice(
      {{&d, ValueType::kGauge, 1, {"v"}}, {&d, ValueType::kGauge, 2, {"v"}}});
  ASSERT_TRUE(registry_->Register(twice));
  RecordingWriter w;
  // The error text is sent uncompressed although the request accepts gzip, so the coding set here
  // must be gone from the answer.
  w.header.Set("Content-Encoding", "gzip");
  Handler(*registry_).ServeHTTP(w, Get({{"Accept-Encoding", "gzip"}}));
  EXPECT_EQ(w.status, 500);
  EXPECT_EQ(w.header.Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(w.header.Get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(w.header.Get("Content-Encoding"), std::nullopt);
  EXPECT_EQ(w.Body(),
            "An error has occurred while serving metrics:\n\ncollected metric \"morvane_x\" { "
            "label:<name:\"a\" value:\"v\" > gauge:<value:2 > } was collected before with the "
            "same name and label values\n");
}

TEST_F(HandlerTest, StopsWritingWhenTheClientHasGone) {
  // Large enough that both codings need more than one write; with a smaller body the refusal of
  // the second write would not be reached.
  Fill(80);
  for (const std::string_view coding : {"identity", "gzip"}) {
    SCOPED_TRACE(coding);
    RecordingWriter w;
    // The first write is kept and the second refused. For gzip this also covers the end of the
    // stream: finishing the compressor must not lead to a third attempt.
    w.failFrom = 2;
    Handler(*registry_).ServeHTTP(w, Get({{"Accept-Encoding", std::string(coding)}}));
    EXPECT_EQ(w.attempts, 2);  // the refused write is the last one tried
    EXPECT_EQ(w.chunks.size(), 1u);
  }
}

}  // namespace
}  // namespace prom
