#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/errors/result.h"
#include "platform/prom/writer.h"

struct z_stream_s;

namespace prom {

// Compresses a stream into gzip at zlib's default level and passes the compressed bytes on to
// another writer as its buffer fills, so nothing waits for the whole body.
class GzipWriter final : public Writer {
 public:
  [[nodiscard]] static errors::Result<GzipWriter> New(Writer& next);

  [[nodiscard]] errors::Result<void> Write(std::string_view bytes) override;
  // Ends the stream: passes on what the compressor still holds and the gzip trailer.
  [[nodiscard]] errors::Result<void> Close();

 private:
  struct StreamDeleter {
    void operator()(z_stream_s* stream) const;
  };
  using Stream = std::unique_ptr<z_stream_s, StreamDeleter>;

  GzipWriter(Writer& next, Stream stream);
  // Runs the compressor over the pending input with `flush`, passing on every full buffer.
  errors::Result<void> Deflate(int flush);

  Writer* next_;
  Stream stream_;    // on the heap: zlib's state points back at it, so it must not move
  std::string out_;  // compressed bytes waiting for a full buffer
  size_t used_ = 0;
};

}  // namespace prom
