#include "platform/http/connection.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include "platform/http/reply.h"
#include "platform/http/response.h"
#include "platform/http/transport_stream.h"
#include "platform/http/url.h"

namespace httpd {
namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;

std::string_view View(beast::string_view text) {
  return {text.data(), text.size()};
}

enum class Outcome { kKeepOpen, kClose, kCloseAfterAnswer };

// Answers a request the server refuses before any handler sees it, and ends the connection.
Outcome Refuse(Transport& transport, const ConnectionTracker& tracker, int status) {
  ConnectionResponse response(transport, tracker, Exchange{.keepAlive = false});
  response.Header().Set("Content-Type", "text/plain; charset=utf-8");
  response.WriteHeader(status);
  (void)response.Write(std::to_string(status) + " " + std::string(StatusText(status)));
  (void)response.Finish();
  return Outcome::kCloseAfterAnswer;
}

// The answer to a failed read: parse errors get an answer, a vanished client gets none.
Outcome AfterReadError(const beast::error_code& ec, Transport& transport,
                       const ConnectionTracker& tracker) {
  if (ec.category() != http::make_error_code(http::error::end_of_stream).category() ||
      ec == http::error::end_of_stream || ec == http::error::partial_message) {
    return Outcome::kClose;
  }
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    return Refuse(transport, tracker, 431);
  }
  if (ec == http::error::body_limit) return Refuse(transport, tracker, 413);
  return Refuse(transport, tracker, 400);
}

// True when the request's Transfer-Encoding, if any, ends in `chunked` applied once: the only
// framing the parser reads. Any other coding leaves the body's end unknown (RFC 9112, 6.1 and 6.3).
bool FramingIsReadable(const http::request_parser<http::buffer_body>& parser) {
  const auto& message = parser.get();
  const auto fields = message.equal_range(http::field::transfer_encoding);
  if (fields.first == fields.second) return true;
  if (message.find(http::field::content_length) != message.end()) return false;
  std::vector<std::string_view> codings;
  for (auto field = fields.first; field != fields.second; ++field) {
    std::string_view list = View(field->value());
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      std::string_view coding = list.substr(0, comma);
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      coding = coding.substr(0, coding.find(';'));
      const std::size_t first = coding.find_first_not_of(" \t");
      if (first == std::string_view::npos) continue;
      coding = coding.substr(first, coding.find_last_not_of(" \t") - first + 1);
      codings.push_back(coding);
    }
  }
  const auto isChunked = [](std::string_view coding) {
    return beast::iequals(beast::string_view(coding.data(), coding.size()), "chunked");
  };
  return !codings.empty() && isChunked(codings.back()) &&
         std::ranges::count_if(codings, isChunked) == 1;
}

bool ExpectsContinue(const http::request_parser<http::buffer_body>& parser) {
  const auto expect = parser.get()[http::field::expect];
  return parser.get().version() >= 11 && beast::iequals(expect, "100-continue");
}

class Connection {
 public:
  Connection(Transport& transport, Handler& handler, ConnectionTracker& tracker,
             std::string_view remoteAddress, const Timeouts& timeouts)
      : transport_(transport),
        handler_(handler),
        tracker_(tracker),
        remoteAddress_(remoteAddress),
        timeouts_(timeouts),
        stream_(transport),
        buffer_(kMaxHeaderBytes + kReadSize) {}

  ConnectionEnd Serve() {
    // A new connection has the header time for its first request, silence included.
    std::chrono::milliseconds wait = timeouts_.header;
    for (;;) {
      if (buffer_.size() == 0) {
        // A large header must not stay allocated while the connection idles.
        if (buffer_.capacity() > kReadSize) buffer_.shrink_to_fit();
        if (!tracker_.Idle()) return ConnectionEnd::kDone;
        SetReadDeadline(wait);
        if (!ReadMore()) return ConnectionEnd::kDone;
        SetReadDeadline(timeouts_.header);
      }
      wait = timeouts_.idle;
      // Until the request is whole, a client that sends it slowly holds no more than an idle one.
      if (!tracker_.Reading()) return ConnectionEnd::kDone;
      switch (ServeRequest()) {
        case Outcome::kKeepOpen:
          break;
        case Outcome::kClose:
          return ConnectionEnd::kDone;
        case Outcome::kCloseAfterAnswer:
          return ConnectionEnd::kAfterAnswer;
      }
    }
  }

 private:
  static constexpr std::size_t kReadSize = 8192;

  void SetReadDeadline(std::chrono::milliseconds timeout) {
    if (timeout.count() > 0) {
      transport_.SetReadDeadline(std::chrono::steady_clock::now() + timeout);
    } else {
      transport_.SetReadDeadline(std::nullopt);
    }
  }

  // Waits for the first bytes of the next request.
  bool ReadMore() {
    beast::error_code ec;
    const std::size_t n = stream_.read_some(buffer_.prepare(kReadSize), ec);
    buffer_.commit(n);
    return !ec && n > 0;
  }

  Outcome ServeRequest() {
    http::request_parser<http::buffer_body> parser;
    parser.header_limit(kMaxHeaderBytes);
    parser.body_limit(kMaxBodyBytes);
    beast::error_code ec;
    http::read_header(stream_, buffer_, parser, ec);
    if (ec) return AfterReadError(ec, transport_, tracker_);

    const auto& message = parser.get();  // HTTP/1.0 or 1.1: the parser refuses other versions
    auto target = ParseTarget(View(message.target()));
    if (!target || !FramingIsReadable(parser)) return Refuse(transport_, tracker_, 400);

    if (!parser.is_done()) {
      if (ExpectsContinue(parser)) {
        const std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!transport_.Write(std::span(&interim, 1))) return Outcome::kClose;
      }
      if (!DiscardBody(parser, ec)) return AfterReadError(ec, transport_, tracker_);
    }
    if (!tracker_.Active()) return Outcome::kClose;
    // The handler may take its time; the next request's wait sets a deadline again.
    transport_.SetReadDeadline(std::nullopt);

    Request request{.method = std::string(message.method_string()),
                    .target = std::string(message.target()),
                    .path = std::move(target->path),
                    .header = {},
                    .remoteAddress = std::string(remoteAddress_)};
    for (const auto& field : message) {
      request.header.Add(View(field.name_string()), std::string(field.value()));
    }
    ConnectionResponse response(transport_, tracker_,
                                Exchange{.head = message.method() == http::verb::head,
                                         .version = message.version(),
                                         .keepAlive = message.keep_alive()});
    handler_.ServeHTTP(response, request);
    if (response.Finish()) return Outcome::kKeepOpen;
    // After a failed write no answer is left for the peer to read: nothing to linger for.
    return response.Failed() ? Outcome::kClose : Outcome::kCloseAfterAnswer;
  }

  bool DiscardBody(http::request_parser<http::buffer_body>& parser, beast::error_code& ec) {
    char scratch[kReadSize];
    while (!parser.is_done()) {
      parser.get().body().data = scratch;
      parser.get().body().size = sizeof scratch;
      http::read(stream_, buffer_, parser, ec);
      if (ec == http::error::need_buffer) ec = {};
      if (ec) return false;
    }
    return true;
  }

  Transport& transport_;
  Handler& handler_;
  ConnectionTracker& tracker_;
  const std::string_view remoteAddress_;
  const Timeouts timeouts_;
  TransportStream stream_;
  beast::flat_buffer buffer_;
};

}  // namespace

ConnectionEnd ServeConnection(Transport& transport, Handler& handler, ConnectionTracker& tracker,
                              std::string_view remoteAddress, const Timeouts& timeouts) {
  try {
    return Connection(transport, handler, tracker, remoteAddress, timeouts).Serve();
  } catch (...) {
    // A handler's or the allocator's exception must not end the process: drop the connection.
    return ConnectionEnd::kDone;
  }
}

}  // namespace httpd
