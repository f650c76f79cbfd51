#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "platform/http/types.h"

namespace httpd {

// A ResponseWriter that records what a handler sends, for tests of handlers without a socket.
// It can also act as a client that goes away part-way.
class ResponseRecorder final : public ResponseWriter {
 public:
  ResponseRecorder() = default;
  // Writes fail once `bytes` bytes of body have been accepted.
  explicit ResponseRecorder(std::size_t bytes) : failAfter_(bytes) {}

  Headers& Header() override { return status_ == 0 ? header_ : ignored_; }
  void WriteHeader(int status) override;
  errors::Result<void> Write(std::string_view body) override;

  // The status sent: 200 once anything was written, 0 while nothing was.
  [[nodiscard]] int Status() const { return status_; }
  // The headers as they were when the status was sent (or are now, if it was not).
  [[nodiscard]] const Headers& SentHeader() const { return header_; }
  [[nodiscard]] const std::string& Body() const { return body_; }
  // How many Write calls were made, failed ones included.
  [[nodiscard]] std::size_t Writes() const { return writes_; }

 private:
  Headers header_;
  Headers ignored_;
  int status_ = 0;
  std::string body_;
  std::size_t writes_ = 0;
  std::size_t failAfter_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace httpd
