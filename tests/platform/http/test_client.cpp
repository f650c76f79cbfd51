/*
 * Talks to a server under test through one blocking loopback socket: requests go out as raw text,
 * responses come back through Beast's parser. A read may take more from the socket than one
 * response needs. The surplus stays in buffer_, and the next Read, ReadToEnd or AtEnd starts from
 * it.
 */
#include "test_client.h"

#include <charconv>
#include <stdexcept>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

namespace httpd::testing {

namespace net = boost::asio;
namespace http = boost::beast::http;

unsigned short PortOf(std::string_view address) {
  const std::string_view port = address.substr(address.rfind(':') + 1);
  unsigned short value = 0;
  std::from_chars(port.data(), port.data() + port.size(), value);
  return value;
}

TestClient::TestClient(std::string_view address) : socket_(io_) {
  socket_.connect({net::ip::make_address("127.0.0.1"), PortOf(address)});
}

void TestClient::Send(std::string_view raw) {
  net::write(socket_, net::buffer(raw));
}

void TestClient::Request(std::string_view method, std::string_view target, std::string_view extra) {
  Send(std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: test\r\n" +
       std::string(extra) + "\r\n");
}

Response TestClient::Read(bool head) {
  http::response_parser<http::string_body> parser;
  // Must precede the read: a HEAD response may carry Content-Length, and the parser would wait for
  // a body that never comes.
  parser.skip(head);
  http::read(socket_, buffer_, parser);
  const auto& message = parser.get();
  Response response{.status = static_cast<int>(message.result_int()),
                    .version = message.version(),
                    .header = {},
                    .body = message.body(),
                    .chunked = message.chunked()};
  for (const auto& field : message) {
    response.header.Add(std::string_view(field.name_string().data(), field.name_string().size()),
                        std::string(field.value()));
  }
  return response;
}

std::string TestClient::ReadToEnd() {
  std::string raw(static_cast<const char*>(buffer_.data().data()), buffer_.size());
  buffer_.consume(buffer_.size());
  boost::system::error_code ec;
  std::string rest;
  net::read(socket_, net::dynamic_buffer(rest), ec);
  // A reset counts as the end too, since a server may close that way.
  if (ec && ec != net::error::eof && ec != net::error::connection_reset) {
    throw std::runtime_error("read: " + ec.message());
  }
  return raw + rest;
}

bool TestClient::AtEnd() {
  return buffer_.size() == 0 && ReadToEnd().empty();
}

void TestClient::Close() {
  socket_.close();
}

}  // namespace httpd::testing
