#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/result.h"
#include "platform/http/transport.h"
#include "platform/http/types.h"

namespace httpd {

// What the request says about how it wants its answer.
struct Exchange {
  bool head = false;      // a HEAD request: GET's headers, no body
  unsigned version = 11;  // HTTP/1.0 is 10, HTTP/1.1 is 11
  bool keepAlive = true;  // the client allows another request on the connection
};

// The response to one request on a connection. Bodies up to a few kilobytes are held back and
// go out with a Content-Length once the handler returns; a longer body is streamed as it is
// written, in chunks unless the handler declared its Content-Length (HTTP/1.0 clients get it
// unframed and the connection closes after it). A Date header is added when the handler set
// none; Content-Type is left to the handler (nothing is guessed from the body). A status
// outside 200-999 is answered as 500.
class ConnectionResponse final : public ResponseWriter {
 public:
  ConnectionResponse(Transport& transport, const ConnectionTracker& tracker, Exchange exchange);

  Headers& Header() override;
  void WriteHeader(int status) override;
  errors::Result<void> Write(std::string_view body) override;
  // Held until the response object goes, after Finish has sent the end of the body.
  void KeepUntilSent(const std::shared_ptr<const void>& resources) override {
    kept_.push_back(resources);
  }

  // Sends what is held back and ends the response. True when the connection can carry another
  // request.
  [[nodiscard]] bool Finish();
  // True when a write to the connection failed: nothing more can reach the peer.
  [[nodiscard]] bool Failed() const { return failure_.has_value(); }

 private:
  enum class Framing { kLength, kChunked, kUntilClose };

  [[nodiscard]] errors::Result<void> Send(bool last);
  [[nodiscard]] std::string HeaderBlock(Framing framing);

  Transport& transport_;
  const ConnectionTracker& tracker_;
  const Exchange exchange_;
  Headers header_;
  Headers ignored_;  // what the handler changes once the status is sent
  int status_ = 0;   // 0 until the status is sent
  bool bodyAllowed_ = true;
  bool closeAfter_ = false;
  bool keepAlive_ = false;
  bool headerSent_ = false;
  Framing framing_ = Framing::kLength;
  std::optional<std::uint64_t> declaredLength_;
  std::uint64_t written_ = 0;
  std::string pending_;
  std::optional<errors::Error> failure_;
  std::vector<std::shared_ptr<const void>> kept_;
};

// "Mon, 02 Jan 2006 15:04:05 GMT", the form of the Date header.
[[nodiscard]] std::string FormatHttpDate(std::chrono::system_clock::time_point time);

}  // namespace httpd
