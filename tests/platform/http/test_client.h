#pragma once

#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "platform/http/types.h"

namespace httpd::testing {

struct Response {
  int status = 0;
  unsigned version = 0;
  Headers header;
  std::string body;
  bool chunked = false;
};

// A plain HTTP/1.1 client over one TCP connection, written against Beast's client parser so the
// server's framing is checked by code that is not the server's.
class TestClient {
 public:
  // Connects to "host:port" as the server reports it.
  explicit TestClient(std::string_view address);

  void Send(std::string_view raw);
  // Sends "METHOD target HTTP/1.1" with a Host header and `extra` header lines.
  void Request(std::string_view method, std::string_view target, std::string_view extra = "");
  // Reads one response; a HEAD response has no body, whatever its headers say.
  [[nodiscard]] Response Read(bool head = false);
  // Reads raw bytes until the server closes the connection.
  [[nodiscard]] std::string ReadToEnd();
  // True when the server has closed the connection and sent nothing more.
  [[nodiscard]] bool AtEnd();
  void Close();

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

// Port of a "host:port" text.
[[nodiscard]] unsigned short PortOf(std::string_view address);

}  // namespace httpd::testing
