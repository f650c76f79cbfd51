/*
 * Runs a real server on the loopback interface and talks to it through TestClient, so parsing,
 * framing, keep-alive, limits and shutdown are checked on the wire. With the fixture, a test
 * registers its routes, calls Start, which listens and then serves on a second thread, and
 * connects to the address found. TearDown shuts the server down and collects the result of Serve.
 * Handlers run away from the test's thread, so what they share with it is ordered by responses,
 * latches, futures or atomics. The lifecycle tests build servers of their own to check addresses,
 * errors and the closed state.
 */
#include "platform/http/server.h"

#include <atomic>
#include <dirent.h>
#include <functional>
#include <future>
#include <latch>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/http/connection.h"
#include "platform/http/mux.h"
#include "test_client.h"

namespace httpd {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Optional;
using ::testing::StartsWith;
using testing::TestClient;

using Clock = std::chrono::steady_clock;

// A server on a port of the system's choice, serving `mux`, shut down after each test; every
// test thereby also checks that Serve ends with the server-closed outcome.
class ServerTest : public ::testing::Test {
 protected:
  // The default gives freed memory back to the system; a test can pass its own function to count
  // the calls instead.
  void Start(std::function<void()> releaseMemory = memory::ReleaseFreeMemory) {
    server_ =
        std::make_unique<Server>("127.0.0.1:0", mux_, nullptr, Limits{}, std::move(releaseMemory));
    // Listening happens here, before the serving thread starts, so a client can connect as soon as
    // Start returns, even if Serve has not run yet.
    ASSERT_TRUE(server_->Listen());
    // Port 0 was asked for, so the real port is known only after Listen.
    address_ = server_->BoundAddress();
    // Serve blocks until the server is shut down, hence the separate thread.
    serving_ = std::async(std::launch::async, [this] { return server_->Serve(); });
  }

  void TearDown() override {
    // True for a test that never started a server or has already dismantled it.
    if (!server_) return;
    // Some tests have shut the server down by now; a repeated Shutdown must succeed as well.
    EXPECT_TRUE(server_->Shutdown(Clock::now() + std::chrono::seconds(30)));
    // Waits for Serve to return, so it has to follow Shutdown or it would wait forever.
    const auto served = serving_.get();
    // Even an orderly end is reported as an error value, kServerClosed.
    ASSERT_FALSE(served);
    EXPECT_TRUE(served.error().Is(kServerClosed));
  }

  void Route(std::string pattern, FunctionHandler::Function function) {
    ASSERT_TRUE(mux_->HandleFunc(std::move(pattern), std::move(function)));
  }

  std::shared_ptr<Mux> mux_ = std::make_shared<Mux>();
  std::unique_ptr<Server> server_;
  std::string address_;
  // Declared last and so destroyed first: the future of std::async waits for its thread, which
  // still uses server_.
  std::future<errors::Result<void>> serving_;
};

TEST_F(ServerTest, HandlerWritingNothingSendsEmpty200) {
  Route("/", [](ResponseWriter&, const Request&) {});
  Start();
  TestClient client(address_);
  client.Request("GET", "/");
  const auto response = client.Read();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header.Get("Content-Length"), "0");
  // The value changes with the clock, so just its presence is checked.
  EXPECT_TRUE(response.header.Get("Date"));
  EXPECT_EQ(response.header.Get("Content-Type"), std::nullopt);
  EXPECT_EQ(response.body, "");
}

TEST_F(ServerTest, HandlerSeesRequestAndItsHeadersGoOut) {
  Request seen;
  Route("/", [&](ResponseWriter& w, const Request& r) {
    // Copied before the answer is written: once the client has read that answer, the test can look
    // at the copy although the handler's request may be gone.
    seen = r;
    w.Header().Set("Content-Type", "text/plain");
    w.WriteHeader(202);
    w.Header().Set("X-Too-Late", "1");  // after the status: ignored
    ASSERT_TRUE(w.Write("accepted"));
  });
  Start();
  TestClient client(address_);
  client.Request("PATCH", "/a%20b?x=1", "X-Custom: yes\r\n");
  const auto response = client.Read();
  EXPECT_EQ(response.status, 202);
  EXPECT_EQ(response.header.Get("Content-Type"), "text/plain");
  EXPECT_EQ(response.header.Get("Content-Length"), "8");
  EXPECT_EQ(response.header.Get("X-Too-Late"), std::nullopt);
  EXPECT_EQ(response.body, "accepted");
  EXPECT_EQ(seen.method, "PATCH");
  // The target stays as sent, while the path is decoded and has lost its query.
  EXPECT_EQ(seen.target, "/a%20b?x=1");
  EXPECT_EQ(seen.path, "/a b");
  // Header names are found regardless of case.
  EXPECT_EQ(seen.header.Get("x-custom"), "yes");
  EXPECT_THAT(seen.remoteAddress, StartsWith("127.0.0.1:"));
}

TEST_F(ServerTest, LongBodyIsStreamedInChunksUnlessItsLengthIsDeclared) {
  const std::string part(5000, 'x');
  Route("/stream", [&](ResponseWriter& w, const Request&) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.Write(part));
  });
  Route("/declared", [&](ResponseWriter& w, const Request&) {
    // Declares 15000 bytes for the three writes of 5000, so no chunks are needed.
    w.Header().Set("Content-Length", std::to_string(3 * part.size()));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.Write(part));
  });
  Start();
  TestClient client(address_);
  client.Request("GET", "/stream");
  const auto streamed = client.Read();
  EXPECT_TRUE(streamed.chunked);
  EXPECT_EQ(streamed.header.Get("Content-Length"), std::nullopt);
  EXPECT_EQ(streamed.body, part + part + part);

  // Goes over the same connection, so it also shows that the chunked body before it ended exactly
  // where it should.
  client.Request("GET", "/declared");
  const auto declared = client.Read();
  EXPECT_FALSE(declared.chunked);
  EXPECT_EQ(declared.header.Get("Content-Length"), std::to_string(3 * part.size()));
  EXPECT_EQ(declared.body, part + part + part);
}

// A HEAD answer carries GET's headers and no body; the next answer on the connection parses
// only if not one body byte was sent.
TEST_F(ServerTest, HeadGetsTheHeadersOfGetAndNoBody) {
  Route("/small", [](ResponseWriter& w, const Request&) { ASSERT_TRUE(w.Write("hello")); });
  Route("/large", [](ResponseWriter& w, const Request&) {
    // Together 12000 bytes, meant to be streamed, so that HEAD is compared with GET for a chunked
    // answer as well as for a short one of known length.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(w.Write(std::string(3000, 'y')));
  });
  Start();
  TestClient client(address_);
  for (const std::string_view path : {"/small", "/large"}) {
    client.Request("GET", path);
    const auto get = client.Read();
    client.Request("HEAD", path);
    // The client has to be told, because the headers announce a body that does not follow.
    const auto head = client.Read(/*head=*/true);
    EXPECT_EQ(head.status, 200) << path;
    EXPECT_EQ(head.header.Get("Content-Length"), get.header.Get("Content-Length")) << path;
    EXPECT_EQ(head.chunked, get.chunked) << path;
  }
  client.Request("GET", "/small");
  EXPECT_EQ(client.Read().body, "hello");
}

TEST_F(ServerTest, KeepAliveServesRequestsInTurnOnOneConnection) {
  // "/" catches the paths used below, and echoing the path shows which request an answer belongs
  // to.
  Route("/", [](ResponseWriter& w, const Request& r) { ASSERT_TRUE(w.Write(r.path)); });
  Start();
  TestClient client(address_);
  client.Request("GET", "/one");
  EXPECT_EQ(client.Read().body, "/one");
  client.Request("GET", "/two");
  EXPECT_EQ(client.Read().body, "/two");
  // Pipelined: both requests in one write, answered in order.
  client.Send("GET /three HTTP/1.1\r\nHost: t\r\n\r\nGET /four HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(client.Read().body, "/three");
  EXPECT_EQ(client.Read().body, "/four");
}

TEST_F(ServerTest, ConnectionEndsWhenTheClientAsksOrSpeaksHttp10) {
  Route("/",
        [](ResponseWriter& w, const Request&) { ASSERT_TRUE(w.Write(std::string(9000, 'z'))); });
  Start();
  {
    TestClient client(address_);
    client.Request("GET", "/", "Connection: close\r\n");
    const auto response = client.Read();
    EXPECT_EQ(response.header.Get("Connection"), "close");
    EXPECT_EQ(response.body.size(), 9000u);
    EXPECT_TRUE(client.AtEnd());
  }
  {
    // HTTP/1.0 knows no chunks: a streamed body is delimited by the close.
    TestClient client(address_);
    // The client asks for keep-alive, but the server must close all the same, as nothing else
    // would mark the end of the body.
    client.Send("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    const std::string raw = client.ReadToEnd();
    EXPECT_THAT(raw, StartsWith("HTTP/1.0 200 OK\r\n"));
    EXPECT_THAT(raw, Not(HasSubstr("Transfer-Encoding")));
    // The body follows the header block directly, with no chunk sizes in between.
    EXPECT_THAT(raw, ::testing::EndsWith("\r\n\r\n" + std::string(9000, 'z')));
  }
}

TEST_F(ServerTest, RefusedRequestsGetAnErrorAndTheConnectionCloses) {
  bool called = false;
  // A catch-all route: were a refused request passed on, this handler would run.
  Route("/", [&](ResponseWriter&, const Request&) { called = true; });
  Start();
  struct Case {
    std::string_view request;
    std::string_view statusLine;
    std::string_view body;
  };
  // The cases cover a broken request line, header, length, target, escape, chunk size and version.
  // The last one declares 1048577 bytes, one over 1 MiB, and sends none of them, so it is refused
  // on the declared length alone.
  const Case cases[] = {
      {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request", "400 Bad Request"},
      {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", "HTTP/1.1 400 Bad Request", "400 Bad Request"},
      {"GET / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", "HTTP/1.1 400 Bad Request",
       "400 Bad Request"},
      {"GET * HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", "400 Bad Request"},
      {"GET /a%zz HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", "400 Bad Request"},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "HTTP/1.1 400 Bad Request",
       "400 Bad Request"},
      {"GET / HTTP/2.0\r\n\r\n", "HTTP/1.1 400 Bad Request", "400 Bad Request"},
      {"POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", "HTTP/1.1 413 Payload Too Large",
       "413 Payload Too Large"},
  };
  for (const Case& c : cases) {
    // A fresh connection for each case, since the server closes it after refusing.
    TestClient client(address_);
    client.Send(c.request);
    const std::string raw = client.ReadToEnd();  // ends: the server closed the connection
    EXPECT_THAT(raw, StartsWith(std::string(c.statusLine) + "\r\n")) << c.request;
    EXPECT_THAT(raw, HasSubstr("\r\nConnection: close\r\n")) << c.request;
    EXPECT_THAT(raw, HasSubstr("\r\nContent-Type: text/plain; charset=utf-8\r\n")) << c.request;
    EXPECT_THAT(raw, ::testing::EndsWith("\r\n\r\n" + std::string(c.body))) << c.request;
  }
  EXPECT_FALSE(called);
}

TEST_F(ServerTest, OversizedHeaderIsRefused) {
  Route("/", [](ResponseWriter&, const Request&) {});
  Start();
  TestClient client(address_);
  // The value alone exceeds the limit, whatever the other header bytes add.
  client.Send("GET / HTTP/1.1\r\nX-Big: " + std::string(kMaxHeaderBytes + 1, 'a') + "\r\n\r\n");
  EXPECT_THAT(client.ReadToEnd(), StartsWith("HTTP/1.1 431 Request Header Fields Too Large\r\n"));
}

TEST_F(ServerTest, RequestBodyIsReadAndDiscardedUpToTheLimit) {
  Route("/", [](ResponseWriter& w, const Request& r) { ASSERT_TRUE(w.Write(r.method)); });
  Start();
  TestClient client(address_);
  // Exactly the limit, the largest body that is still accepted.
  const std::string body(kMaxBodyBytes, 'b');
  client.Request("POST", "/", "Content-Length: " + std::to_string(body.size()) + "\r\n");
  client.Send(body);
  // The later answers on this connection can be right only if the server has consumed this body to
  // its last byte; leftovers would be parsed as the next request.
  EXPECT_EQ(client.Read().body, "POST");
  client.Send("PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
  EXPECT_EQ(client.Read().body, "PUT");
  // A client that waits for leave to send its body gets it.
  client.Request("POST", "/", "Content-Length: 3\r\nExpect: 100-continue\r\n");
  // The interim answer has to arrive before the client sends its three bytes; the final one
  // follows on the same connection.
  EXPECT_EQ(client.Read().status, 100);
  client.Send("abc");
  EXPECT_EQ(client.Read().body, "POST");
  // A chunked body over the limit is refused once it passes the limit.
  client.Send("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
  // The size line is hexadecimal, and the chunk is one byte over the limit. No closing chunk is
  // sent, so the refusal cannot depend on reaching the end of the body.
  client.Send(fmt::format("{:x}\r\n", kMaxBodyBytes + 1) + std::string(kMaxBodyBytes + 1, 'c'));
  EXPECT_THAT(client.ReadToEnd(), StartsWith("HTTP/1.1 413 "));
}

TEST_F(ServerTest, WriteFailsOnceTheClientHasGone) {
  // Carries the failed result from the handler's thread to the test.
  std::promise<errors::Result<void>> failure;
  Route("/", [&](ResponseWriter& w, const Request&) {
    const std::string block(64 * 1024, 'w');
    // The first writes can succeed after the client has left, because the kernel buffers them, so
    // the handler keeps writing until one fails.
    for (;;) {
      auto written = w.Write(block);
      if (!written) {
        // Once failed, it stays failed.
        EXPECT_FALSE(w.Write("more"));
        // Set last, since it lets the test go on and the handler uses the test's locals.
        failure.set_value(std::move(written));
        return;
      }
    }
  });
  Start();
  {
    TestClient client(address_);
    // The client goes out of scope without reading, which closes its socket while the handler is
    // still writing.
    client.Request("GET", "/");
  }
  // Blocks until the handler has met the failure.
  const auto written = failure.get_future().get();
  EXPECT_THAT(written.error().Text(), StartsWith("write: "));
}

TEST_F(ServerTest, ThrowingHandlerLosesItsConnectionOnly) {
  Route("/throw", [](ResponseWriter&, const Request&) { throw std::runtime_error("bug"); });
  Route("/ok", [](ResponseWriter& w, const Request&) { ASSERT_TRUE(w.Write("ok")); });
  Start();
  TestClient thrower(address_);
  thrower.Request("GET", "/throw");
  // The connection ends without a single byte of an answer.
  EXPECT_TRUE(thrower.AtEnd());
  // A second connection shows that the server itself survived the exception.
  TestClient other(address_);
  other.Request("GET", "/ok");
  EXPECT_EQ(other.Read().body, "ok");
}

TEST_F(ServerTest, RouterRedirectsUncleanPathsAsSent) {
  Route("/healthz", [](ResponseWriter&, const Request&) {});
  Start();
  TestClient client(address_);
  client.Request("GET", "//healthz?a=1");
  // The double slash is cleaned and the query is kept, so the client is sent to the same resource
  // in its normal form.
  const auto response = client.Read();
  EXPECT_EQ(response.status, 301);
  EXPECT_EQ(response.header.Get("Location"), "/healthz?a=1");
}

TEST_F(ServerTest, ShutdownClosesIdleConnectionsAndStopsAccepting) {
  Route("/", [](ResponseWriter&, const Request&) {});
  Start();
  TestClient idle(address_);
  idle.Request("GET", "/");
  // Reading the answer first makes sure that this connection has finished its request and is
  // waiting for another.
  EXPECT_EQ(idle.Read().status, 200);
  TestClient silent(address_);  // connected, never sent a byte

  // Succeeds although both clients are still connected: neither the kept-alive nor the silent one
  // counts as busy.
  EXPECT_TRUE(server_->Shutdown(Clock::now() + std::chrono::seconds(30)));
  EXPECT_TRUE(idle.AtEnd());
  EXPECT_TRUE(silent.AtEnd());
  // Nothing listens on the port any more, so connecting throws in the constructor.
  EXPECT_THROW(TestClient late(address_), boost::system::system_error);
}

TEST_F(ServerTest, ShutdownWaitsForBusyConnectionsUntilItsDeadline) {
  // `entered` tells the test that the handler is running, and `release` holds it there until the
  // test lets go.
  std::latch entered(1);
  std::latch release(1);
  Route("/slow", [&](ResponseWriter& w, const Request&) {
    entered.count_down();
    release.wait();
    ASSERT_TRUE(w.Write("finished"));
  });
  Start();
  TestClient busy(address_);
  busy.Request("GET", "/slow");
  // Without this wait Shutdown could come before the request and close the connection as idle.
  entered.wait();

  // The handler is still held by `release`, so the 100 milliseconds must run out.
  const auto late = server_->Shutdown(Clock::now() + std::chrono::milliseconds(100));
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().Is(kDeadlineExceeded));
  EXPECT_EQ(late.error().Text(), "context deadline exceeded");

  // The busy request was left running: it still answers, then the connection closes.
  auto waiting = std::async(std::launch::async, [&] {
    // Runs on another thread because it waits for the busy connection, which this thread has yet
    // to release.
    return server_->Shutdown(Clock::now() + std::chrono::seconds(30));
  });
  release.count_down();
  const auto response = busy.Read();
  EXPECT_EQ(response.body, "finished");
  // The handler writes after the first Shutdown call, so its answer already announces the close.
  EXPECT_EQ(response.header.Get("Connection"), "close");
  EXPECT_TRUE(busy.AtEnd());
  EXPECT_TRUE(waiting.get());
}

// A connection is at work from a request's first byte until it idles or closes: once the last
// of a storm of them ends, what they freed goes back to the system, also while a keep-alive
// connection idles on. A request alone gives nothing back, as the next needs the same memory.
TEST_F(ServerTest, FreedMemoryGoesBackAfterAStormOfConnections) {
  // Atomic, because it is incremented outside the test's thread.
  std::atomic<int> trims = 0;
  Route("/", [](ResponseWriter&, const Request&) {});
  Start([&] { ++trims; });
  TestClient keptAlive(address_);
  keptAlive.Request("GET", "/");
  // From here on this connection idles; its finished request must not have counted as a reason to
  // release memory, which the check for 0 further down confirms.
  EXPECT_EQ(keptAlive.Read().status, 200);
  {
    // Each stops before its body, once the server has asked for it: all are at work at once.
    std::vector<std::unique_ptr<TestClient>> storm;
    for (int i = 0; i < 20; ++i) {
      storm.push_back(std::make_unique<TestClient>(address_));
      // The ten bytes are never sent, so the connection stays at work until its client is
      // destroyed.
      storm.back()->Request("POST", "/", "Expect: 100-continue\r\nContent-Length: 10\r\n");
    }
    // Once all twenty have been asked for their bodies they overlap, and no early one can end as
    // the last of its group.
    for (const auto& client : storm) EXPECT_EQ(client->Read().status, 100);
    EXPECT_EQ(trims, 0);
  }
  // The server notices the closed sockets in its own time, so this polls for up to 10 seconds,
  // 1000 times 10 milliseconds, and stops at the first release.
  for (int i = 0; i < 1000 && trims == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One release for the whole storm, not one for each of its twenty connections.
  EXPECT_EQ(trims, 1);
  keptAlive.Request("GET", "/");
  EXPECT_EQ(keptAlive.Read().status, 200);
  // Another request on the idle connection adds none.
  EXPECT_EQ(trims, 1);
}

// Counts the entries of /proc/self/task, where Linux keeps one directory for each thread of the
// process. Names beginning with a dot, "." and "..", are left out; the others are thread numbers.
std::size_t ThreadCount() {
  std::size_t count = 0;
  DIR* tasks = opendir("/proc/self/task");
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

#if defined(__SANITIZE_THREAD__)
// GCC reports ThreadSanitizer through this macro and Clang through __has_feature. The second test
// is nested so that a compiler without __has_feature does not have to parse it.
#define MORVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORVANE_THREAD_SANITIZER 1
#endif
#endif
#ifdef MORVANE_THREAD_SANITIZER
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// Threads leave just after their connection does: give them time to be gone.
std::size_t ThreadsOnceSettled(std::size_t expected) {
  // Waits at most 10 seconds and just while there are too many threads. The count is taken anew
  // afterwards, so a caller's failed check shows the real number.
  for (int i = 0; i < 1000 && ThreadCount() > expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ThreadCount();
}

TEST_F(ServerTest, ConnectionThreadsEndWithTheirConnections) {
  Route("/", [](ResponseWriter&, const Request&) {});
  // The test's own thread, and ThreadSanitizer's helper, which it starts with the first thread.
  std::thread([] {}).join();
  // The baseline without a server, which the count must return to at the end.
  const std::size_t expected = kThreadSanitizer ? 2 : 1;
  // Connections of earlier tests are gone too.
  ASSERT_EQ(ThreadsOnceSettled(expected), expected);
  // Started after the baseline check, because serving adds threads of its own.
  Start();
  {
    // Holding the clients here keeps the twenty connections open together until the scope ends.
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 20; ++i) {
      clients.push_back(std::make_unique<TestClient>(address_));
      clients.back()->Request("GET", "/");
      EXPECT_EQ(clients.back()->Read().status, 200);
    }
    clients[0]->Send("GARBAGE\r\n\r\n");  // one ends on the server's side
    // Returns once the server has closed the connection, so one thread ends that way while the
    // others end through their clients.
    EXPECT_TRUE(clients[0]->ReadToEnd().starts_with("HTTP/1.1 400"));
  }
  EXPECT_TRUE(server_->Shutdown(Clock::now() + std::chrono::seconds(30)));
  // Takes the result that TearDown would otherwise collect; a future can be read just once.
  // Resetting the server next makes TearDown return at once.
  EXPECT_TRUE(serving_.get().error().Is(kServerClosed));
  server_.reset();
  EXPECT_EQ(ThreadsOnceSettled(expected), expected);
}

TEST(ServerLifecycleTest, ListenAndServeEndsWithServerClosedAfterShutdown) {
  Server server("127.0.0.1:0", std::make_shared<Mux>());
  // Shutdown may overtake this thread or arrive while it is serving; the outcome must be
  // kServerClosed in either order.
  auto serving = std::async(std::launch::async, [&] { return server.ListenAndServe(); });
  EXPECT_TRUE(server.Shutdown(Clock::now() + std::chrono::seconds(30)));
  const auto served = serving.get();
  ASSERT_FALSE(served);
  EXPECT_TRUE(served.error().Is(kServerClosed));
  EXPECT_EQ(served.error().Text(), "http: Server closed");
  // A shut-down server stays closed.
  const auto again = server.ListenAndServe();
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(kServerClosed));
}

TEST(ServerLifecycleTest, ListenReportsAddressAndCause) {
  Server first("127.0.0.1:0", std::make_shared<Mux>());
  ASSERT_TRUE(first.Listen());
  // `first` stays alive and keeps the port occupied, so the second server's bind has to fail.
  const std::string taken = first.BoundAddress();
  EXPECT_NE(testing::PortOf(taken), 0);

  Server second(taken, std::make_shared<Mux>());
  const auto bound = second.Listen();
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().Text(), "listen tcp " + taken + ": bind: address already in use");
  EXPECT_FALSE(bound.error().Is(kServerClosed));

  struct Case {
    std::string_view address;
    std::string_view error;
  };
  const Case cases[] = {
      {"127.0.0.1", "listen tcp: address 127.0.0.1: missing port in address"},
      {"::1:80", "listen tcp: address ::1:80: too many colons in address"},
      {"127.0.0.1:http", "listen tcp: address 127.0.0.1:http: invalid port"},
      {"127.0.0.1:65536", "listen tcp: address 127.0.0.1:65536: invalid port"},
      {"[::1:80", "listen tcp: address [::1:80: missing ']' in address"},
      {"192.0.2.1:0", "listen tcp 192.0.2.1:0: bind: cannot assign requested address"},
      {"example.invalid:80",
       "listen tcp: lookup example.invalid: not a numeric address (host names other than "
       "localhost are not looked up)"},
      {"[fe80::1%nosuchif0]:80",
       "listen tcp: lookup fe80::1%nosuchif0: no network interface nosuchif0"},
  };
  for (const Case& c : cases) {
    Server server(std::string(c.address), std::make_shared<Mux>());
    const auto listened = server.Listen();
    ASSERT_FALSE(listened) << c.address;
    EXPECT_EQ(listened.error().Text(), c.error);
  }
}

// Listen addresses are never looked up in a name service: localhost is the IPv4 loopback, and
// numeric addresses are taken as written.
TEST(ServerLifecycleTest, LocalhostAndNumericHostsNeedNoLookUp) {
  struct Case {
    std::string_view address;
    std::string_view bound;
  };
  const Case cases[] = {{"localhost:0", "127.0.0.1:"}, {"127.0.0.1:0", "127.0.0.1:"}};
  for (const Case& c : cases) {
    Server server(std::string(c.address), std::make_shared<Mux>());
    ASSERT_TRUE(server.Listen()) << c.address;
    const std::string bound = server.BoundAddress();
    EXPECT_THAT(bound, StartsWith(std::string(c.bound))) << c.address;
    // Connecting is the check, as the constructor throws on failure. Serve is not running, but the
    // kernel completes connections to a listening socket by itself.
    TestClient client(bound);
  }
  // IPv6 loopback where the machine has IPv6.
  Server v6("[::1]:0", std::make_shared<Mux>());
  // A machine without IPv6 skips the check and does not fail the test.
  if (v6.Listen()) {
    EXPECT_THAT(v6.BoundAddress(), StartsWith("[::1]:"));
  }
}

TEST(ServerLifecycleTest, EmptyHostListensOnEveryAddress) {
  Server server(":0", std::make_shared<Mux>());
  ASSERT_TRUE(server.Listen());
  const std::string bound = server.BoundAddress();
  // Which wildcard address is bound depends on whether the machine offers IPv6, so either is
  // accepted.
  EXPECT_THAT(bound, ::testing::AnyOf(StartsWith("[::]:"), StartsWith("0.0.0.0:")));
  // Reachable over IPv4 loopback.
  TestClient client(bound);
}

}  // namespace
}  // namespace httpd
