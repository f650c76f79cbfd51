#include "platform/prom/handler.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/prom/format.h"
#include "platform/prom/gzip.h"
#include "platform/prom/negotiation.h"
#include "platform/prom/text_format.h"
#include "platform/prom/writer.h"

namespace prom {
namespace {

// Encoded families are handed to the client in pieces of about this size.
constexpr size_t kChunkSize = size_t{32} * 1024;

class ResponseBody : public Writer {
 public:
  explicit ResponseBody(httpd::ResponseWriter& w) : w_(w) {}
  errors::Result<void> Write(std::string_view bytes) override { return w_.Write(bytes); }

 private:
  httpd::ResponseWriter& w_;
};

// Fields of one name repeated in a request form one comma-separated list.
std::string JoinedValues(const httpd::Headers& headers, std::string_view name) {
  std::string joined;
  for (const std::string_view value : headers.Values(name)) {
    if (!joined.empty()) joined += ", ";
    joined += value;
  }
  return joined;
}

void ServeError(httpd::ResponseWriter& w, const errors::Error& error) {
  httpd::Headers& header = w.Header();
  header.Del("Content-Encoding");
  header.Set("Content-Type", "text/plain; charset=utf-8");
  header.Set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(500);
  (void)w.Write("An error has occurred while serving metrics:\n\n" + error.Text() + "\n");
}

// Collects encoded bytes and hands them on whenever a chunk's worth has gathered.
class ChunkedOutput {
 public:
  explicit ChunkedOutput(Writer& out) : out_(out) { buffer_.reserve(kChunkSize * 2); }

  std::string& Buffer() { return buffer_; }

  [[nodiscard]] errors::Result<void> Flush(bool always = false) {
    if (buffer_.size() < kChunkSize && (!always || buffer_.empty())) return {};
    auto written = out_.Write(buffer_);
    buffer_.clear();
    return written;
  }

 private:
  Writer& out_;
  std::string buffer_;
};

// The text format goes out series by series, so that a family of many series never stands
// whole in memory beside the gathered series themselves. The protobuf forms put a family's
// length first and are encoded a family at a time.
errors::Result<void> Stream(const Gathered& gathered, Format format, Writer& out) {
  ChunkedOutput chunks(out);
  for (const MetricFamily* entry : gathered.families) {
    const MetricFamily& family = *entry;
    if (format != Format::kText) {
      AppendFamily(format, family, chunks.Buffer());
      if (auto flushed = chunks.Flush(); !flushed) return flushed;
      continue;
    }
    AppendTextHeader(family, chunks.Buffer());
    const TextSeriesWriter writer(family);
    for (const Series& series : family.series) {
      writer.Append(series, chunks.Buffer());
      if (auto flushed = chunks.Flush(); !flushed) return flushed;
    }
  }
  return chunks.Flush(true);
}

}  // namespace

void Handler::ServeHTTP(httpd::ResponseWriter& w, const httpd::Request& r) {
  auto gathered = registry_.GatherShared(context_);
  if (!gathered) {
    ServeError(w, gathered.error());
    return;
  }
  // Giving back the memory of a large scrape takes milliseconds: after the answer, not before.
  const auto families = std::make_shared<const Gathered>(std::move(*gathered));
  w.KeepUntilSent(families);
  const Negotiated negotiated = NegotiateFormat(JoinedValues(r.header, "Accept"));
  w.Header().Set("Content-Type", negotiated.contentType);
  ResponseBody body(w);
  std::optional<GzipWriter> gzip;
  if (NegotiateEncoding(JoinedValues(r.header, "Accept-Encoding")) == Coding::kGzip) {
    // Should the compressor not start (no memory), the body goes out uncompressed.
    if (auto started = GzipWriter::New(body)) gzip.emplace(std::move(*started));
  }
  if (gzip) {
    w.Header().Set("Content-Encoding", "gzip");
  } else {
    w.Header().Del("Content-Encoding");
  }
  // A failed write means the client has gone: the answer ends there, with nothing to report.
  Writer& out = gzip ? static_cast<Writer&>(*gzip) : body;
  if (!Stream(*families, negotiated.format, out)) return;
  if (gzip) (void)gzip->Close();
}

}  // namespace prom
