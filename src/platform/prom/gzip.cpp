#include "platform/prom/gzip.h"

#include <fmt/format.h>
#include <zlib.h>

namespace prom {
namespace {

constexpr size_t kBufferSize = size_t{16} * 1024;
// 15 bits of window, plus 16 for a gzip header and trailer instead of zlib's.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemLevel = 8;  // zlib's default

errors::Error ZlibError(std::string_view step, const z_stream& stream, int code) {
  return errors::Error(
      fmt::format("gzip {}: {}", step, stream.msg != nullptr ? stream.msg : zError(code)));
}

}  // namespace

void GzipWriter::StreamDeleter::operator()(z_stream_s* stream) const {
  deflateEnd(stream);
  delete stream;
}

errors::Result<GzipWriter> GzipWriter::New(Writer& next) {
  auto raw = std::make_unique<z_stream>();
  const int code = deflateInit2(raw.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits,
                                kMemLevel, Z_DEFAULT_STRATEGY);
  if (code != Z_OK) return ZlibError("init", *raw, code);
  return GzipWriter(next, Stream(raw.release()));
}

GzipWriter::GzipWriter(Writer& next, Stream stream)
    : next_(&next), stream_(std::move(stream)), out_(kBufferSize, '\0') {}

errors::Result<void> GzipWriter::Write(std::string_view bytes) {
  constexpr size_t kMaxInput = size_t{1} << 30;  // avail_in is 32 bits wide
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kMaxInput);
    bytes.remove_prefix(piece.size());
    // zlib takes a non-const pointer but does not write through next_in.
    stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream_->avail_in = static_cast<uInt>(piece.size());
    if (auto deflated = Deflate(Z_NO_FLUSH); !deflated) return deflated;
  }
  return {};
}

errors::Result<void> GzipWriter::Close() {
  stream_->next_in = nullptr;
  stream_->avail_in = 0;
  return Deflate(Z_FINISH);
}

errors::Result<void> GzipWriter::Deflate(int flush) {
  for (;;) {
    stream_->next_out = reinterpret_cast<Bytef*>(out_.data() + used_);
    stream_->avail_out = static_cast<uInt>(out_.size() - used_);
    const int code = deflate(stream_.get(), flush);
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
      return ZlibError("compress", *stream_, code);
    }
    used_ = out_.size() - stream_->avail_out;
    const bool full = stream_->avail_out == 0;
    // Full buffers go on at once; a partial one waits for more, unless the stream has ended.
    if (full || (code == Z_STREAM_END && used_ > 0)) {
      if (auto written = next_->Write(std::string_view(out_).substr(0, used_)); !written) {
        return written;
      }
      used_ = 0;
    }
    if (code == Z_STREAM_END) return {};
    if (!full) {
      // Room left: the compressor took all input and holds nothing more for this flush mode.
      // Finishing always ends the stream when there is room, so anything else is stuck.
      if (flush != Z_FINISH) return {};
      return ZlibError("finish", *stream_, code);
    }
  }
}

}  // namespace prom
