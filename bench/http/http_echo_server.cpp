// A small server for load measurements: "/" answers a short text, "/echo/..." its path, any
// other path 404. Prints "listening ADDRESS" once it listens and stops on SIGINT or SIGTERM.
// Optionally with a connection limit and a header timeout, as the exporter sets them.
//
//   http_echo_server [host:port [MAX_CONNECTIONS [HEADER_TIMEOUT_SECONDS]]]
//                                    (default 127.0.0.1:0, no limit, no timeout)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/http/mux.h"
#include "platform/http/reply.h"
#include "platform/http/server.h"

int main(int argc, char** argv) {
  // Blocked before any thread starts, so only sigwait below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  auto mux = std::make_shared<httpd::Mux>();
  (void)mux->HandleFunc("/", [](httpd::ResponseWriter& w, const httpd::Request& r) {
    if (r.path != "/") {
      httpd::NotFound(w);
      return;
    }
    w.Header().Set("Content-Type", "text/plain; charset=utf-8");
    (void)w.Write("hello\n");
  });
  (void)mux->HandleFunc("/echo/", [](httpd::ResponseWriter& w, const httpd::Request& r) {
    w.Header().Set("Content-Type", "text/plain; charset=utf-8");
    (void)w.Write(r.path);
  });

  httpd::Limits limits;
  if (argc > 2) limits.maxConnections = std::strtoul(argv[2], nullptr, 10);
  if (argc > 3) limits.timeouts.header = std::chrono::seconds(std::strtoul(argv[3], nullptr, 10));
  httpd::Server server(argc > 1 ? argv[1] : "127.0.0.1:0", mux, nullptr, limits);
  if (auto listening = server.Listen(); !listening) {
    std::fprintf(stderr, "%s\n", listening.error().Text().c_str());
    return 1;
  }
  std::printf("listening %s\n", server.BoundAddress().c_str());
  std::fflush(stdout);

  std::thread serving([&] { (void)server.Serve(); });
  int received = 0;
  sigwait(&stopSignals, &received);
  const auto stopped = server.Shutdown(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  serving.join();
  if (!stopped) std::fprintf(stderr, "%s\n", stopped.error().Text().c_str());
  return 0;
}
