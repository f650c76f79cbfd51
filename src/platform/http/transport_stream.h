#pragma once

#include <span>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include "platform/http/transport.h"
#include "platform/lifetime/forever.h"

namespace httpd {

// A Transport as a synchronous Asio stream: what Beast's parser reads from, and what Asio's TLS
// engine reads and writes its records through, so that whatever the socket transport does holds
// for the encrypted bytes as well.
class TransportStream {
 public:
  // Asio's TLS stream wants an executor for timers that synchronous use never arms; one idle
  // context serves every connection. Asio's stream concept fixes the spelling of these names and
  // of the members below.
  // NOLINTNEXTLINE(readability-identifier-naming)
  using executor_type = boost::asio::io_context::executor_type;
  // NOLINTNEXTLINE(readability-identifier-naming)
  using lowest_layer_type = TransportStream;

  explicit TransportStream(Transport& transport) : transport_(transport) {}

  // NOLINTNEXTLINE(readability-identifier-naming)
  executor_type get_executor() {
    return lifetime::Forever<boost::asio::io_context>().get_executor();
  }
  // NOLINTNEXTLINE(readability-identifier-naming)
  lowest_layer_type& lowest_layer() { return *this; }

  // From now on reads see the end of the stream.
  void StopReading() { reading_ = false; }

  template <class MutableBuffers>
  // NOLINTNEXTLINE(readability-identifier-naming)
  std::size_t read_some(const MutableBuffers& buffers, boost::system::error_code& ec) {
    namespace net = boost::asio;
    if (!reading_) {
      ec = net::error::eof;
      return 0;
    }
    // Readers here use one flat buffer, so the first non-empty region is the whole space.
    for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers);
         ++it) {
      const net::mutable_buffer region = *it;
      if (region.size() == 0) continue;
      auto got = transport_.Read(std::span(static_cast<char*>(region.data()), region.size()));
      if (!got) {
        ec = net::error::connection_reset;
        return 0;
      }
      if (*got == 0) ec = net::error::eof;
      return *got;
    }
    return 0;
  }

  // The throwing form completes the stream concept Beast checks for; the server never calls it.
  template <class MutableBuffers>
  // NOLINTNEXTLINE(readability-identifier-naming)
  std::size_t read_some(const MutableBuffers& buffers) {
    boost::system::error_code ec;
    const std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  // Writes the first region whole (Asio's TLS engine hands over one record at a time).
  template <class ConstBuffers>
  // NOLINTNEXTLINE(readability-identifier-naming)
  std::size_t write_some(const ConstBuffers& buffers, boost::system::error_code& ec) {
    namespace net = boost::asio;
    const net::const_buffer region = *net::buffer_sequence_begin(buffers);
    const std::string_view part(static_cast<const char*>(region.data()), region.size());
    if (!transport_.Write(std::span(&part, 1))) {
      ec = net::error::connection_reset;
      return 0;
    }
    return region.size();
  }

 private:
  Transport& transport_;
  bool reading_ = true;
};

}  // namespace httpd
