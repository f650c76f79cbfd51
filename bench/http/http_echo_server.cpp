// A small server for load measurements: "/" answers a short text, "/echo/..." its path, any
// other path 404. Prints "listening ADDRESS" once it listens and stops on SIGINT or SIGTERM.
//
//   http_echo_server [host:port]     (default 127.0.0.1:0)
#include <csignal>
#include <cstdio>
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

  httpd::Server server(argc > 1 ? argv[1] : "127.0.0.1:0", mux);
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
