// The other shape a server could take, for comparison with http_echo_server (one thread per
// connection): Asio's asynchronous model, every connection on one event loop thread. It keeps
// the rules the exporter's server has for a flood (a request head must arrive within the header
// timeout; past the connection limit, the connection that has waited for or read its request
// longest is closed to make room) and answers every request with a short text, keep-alive.
// Prints "listening ADDRESS" once it listens and stops on SIGINT or SIGTERM.
//
//   http_async_server host:port [MAX_CONNECTIONS [HEADER_TIMEOUT_SECONDS]]   (0: no limit; 30)
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <string_view>
// Boost 1.74's Asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <boost/asio.hpp>

#include "host_port.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr std::string_view kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
    "6\r\n\r\nhello\n";
constexpr std::size_t kMaxHead = 64 * 1024;

class Connection;

// The open connections; those waiting for or reading a request queue in the order they began.
struct Connections {
  std::size_t open = 0;
  std::size_t limit = 0;
  std::chrono::seconds headerTimeout{30};
  std::list<std::weak_ptr<Connection>> waiting;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Connections& all)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), all_(all) {
    ++all_.open;
  }
  ~Connection() {
    Dequeue();
    --all_.open;
  }

  void Start() { WaitForRequest(); }

  // Closed by the server to make room; its pending read then ends with an error.
  void Evict() { Leave(); }

 private:
  void Close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
  }

  void WaitForRequest() {
    place_ = all_.waiting.insert(all_.waiting.end(), weak_from_this());
    queued_ = true;
    timer_.expires_after(all_.headerTimeout);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
      if (!error) self->Close();
    });
    Read();
  }

  void Read() {
    socket_.async_read_some(
        asio::buffer(chunk_),
        [self = shared_from_this()](boost::system::error_code error, std::size_t n) {
          if (error) return self->Leave();
          self->head_.append(self->chunk_.data(), n);
          const std::size_t end = self->head_.find("\r\n\r\n");
          if (end == std::string::npos) {
            if (self->head_.size() > kMaxHead) return self->Leave();
            return self->Read();
          }
          self->head_.erase(0, end + 4);
          self->Answer();
        });
  }

  void Answer() {
    Dequeue();
    timer_.cancel();
    asio::async_write(socket_, asio::buffer(kAnswer),
                      [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                        if (error) return self->Leave();
                        self->WaitForRequest();
                      });
  }

  void Leave() {
    Dequeue();
    Close();
  }

  void Dequeue() {
    if (!queued_) return;
    all_.waiting.erase(place_);
    queued_ = false;
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  Connections& all_;
  std::array<char, 4096> chunk_{};
  std::string head_;
  std::list<std::weak_ptr<Connection>>::iterator place_;
  bool queued_ = false;
};

void Accept(tcp::acceptor& acceptor, Connections& all) {
  acceptor.async_accept([&acceptor, &all](boost::system::error_code error, tcp::socket socket) {
    if (!error) {
      if (all.limit != 0 && all.open >= all.limit) {
        // Full: the connection that has waited for its request longest makes room.
        if (!all.waiting.empty()) {
          if (auto oldest = all.waiting.front().lock()) oldest->Evict();
        }
      }
      std::make_shared<Connection>(std::move(socket), all)->Start();
    }
    if (acceptor.is_open()) Accept(acceptor, all);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const auto where = ParseHostPort(argc > 1 ? argv[1] : "127.0.0.1:0");
  if (!where) {
    std::fprintf(stderr, "usage: %s host:port [max_connections [header_timeout_seconds]]\n",
                 argv[0]);
    return 2;
  }
  Connections all;
  if (argc > 2) all.limit = std::strtoul(argv[2], nullptr, 10);
  if (argc > 3) all.headerTimeout = std::chrono::seconds(std::strtoul(argv[3], nullptr, 10));

  asio::io_context loop(1);
  tcp::acceptor acceptor(loop, tcp::endpoint(asio::ip::address_v4(ntohl(where->sin_addr.s_addr)),
                                             ntohs(where->sin_port)));
  acceptor.listen(asio::socket_base::max_listen_connections);
  std::printf("listening %s:%u\n", acceptor.local_endpoint().address().to_string().c_str(),
              acceptor.local_endpoint().port());
  std::fflush(stdout);

  asio::signal_set stop(loop, SIGINT, SIGTERM);
  stop.async_wait([&](boost::system::error_code, int) {
    acceptor.close();
    loop.stop();
  });
  Accept(acceptor, all);
  loop.run();
  return 0;
}
