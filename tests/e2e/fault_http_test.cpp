// Clients that misbehave, many clients, and a stop in the middle of a burst of scrapes: the
// service keeps answering others, every answer it finishes is whole, and the stop answers the
// scrapes that end within its grace period.
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "e2e/exporter_process.h"
#include "e2e/fault_support.h"

namespace e2e::fault {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kHealthRequest = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
// Its answer is some kilobytes: a client that never reads fills its buffers sooner.
constexpr const char* kLandingPageRequest = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";

ExporterProcess::Options Scenario(std::string name) {
  ExporterProcess::Options options;
  options.scenario = std::move(name);
  return options;
}

// Lets this process (and so the exporter it starts) hold `count` more descriptors.
bool RaiseDescriptorLimit(rlim_t count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= count) return true;
  if (limit.rlim_max < count) return false;
  limit.rlim_cur = count;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

TEST(FaultHttp, BadAndGreedyClientsDoNotStopOthersBeingServed) {
  ASSERT_TRUE(RaiseDescriptorLimit(4096)) << "1,000 connections need more descriptors";
  ExporterProcess exporter(Scenario("empty"));
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  ASSERT_TRUE(Answers(exporter));
  ASSERT_TRUE(Eventually([&] { return OpenSockets(exporter.pid()) == 1; })) << "the listener";
  const int descriptors = OpenDescriptors(exporter.pid());
  const std::string threadsBefore = StatusField(exporter.pid(), "Threads");
  const std::string rssBefore = StatusField(exporter.pid(), "VmRSS");

  // 1,000 keep-alive connections, each answered once and then idle.
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 1000; ++i) {
    auto client = std::make_unique<Client>(exporter.port());
    ASSERT_TRUE(client->connected()) << i;
    ASSERT_TRUE(client->Send(kHealthRequest)) << i;
    ASSERT_THAT(client->ReadAtLeast(1), StartsWith("HTTP/1.1 200")) << i;
    idle.push_back(std::move(client));
  }
  EXPECT_TRUE(Answers(exporter));
  std::cout << "1,000 idle connections: threads " << threadsBefore << " -> "
            << StatusField(exporter.pid(), "Threads") << ", RSS " << rssBefore << " -> "
            << StatusField(exporter.pid(), "VmRSS") << "\n";

  // A client that asks and asks and never reads: the server ends up blocked writing to it.
  auto greedy = std::make_unique<Client>(exporter.port());
  ASSERT_TRUE(greedy->connected());
  ::fcntl(greedy->fd(), F_SETFL, O_NONBLOCK);
  std::string pipeline;
  for (int i = 0; i < 1000; ++i) pipeline += kHealthRequest;
  bool blocked = false;
  for (int round = 0; round < 1000 && !blocked; ++round) {
    blocked =
        ::send(greedy->fd(), pipeline.data(), pipeline.size(), MSG_NOSIGNAL) < 0 && errno == EAGAIN;
    if (!blocked) ::usleep(1000);
  }
  EXPECT_TRUE(blocked) << "the server kept reading the greedy client";
  EXPECT_TRUE(Answers(exporter));

  // A request that stops in the middle of its header and idles there.
  auto halfway = std::make_unique<Client>(exporter.port());
  ASSERT_TRUE(halfway->Send("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Half"));
  EXPECT_TRUE(Answers(exporter));

  // Malformed streams get their error answer and the connection ends.
  struct Malformed {
    std::string what;
    std::string bytes;
    std::string status;
  };
  const Malformed streams[] = {
      {"not HTTP", "hello there\r\n\r\n", "HTTP/1.1 400"},
      {"binary", std::string("\0\377\r\n\001\002\r\n\r\n", 9), "HTTP/1.1 400"},
      {"unknown version", "GET / HTTP/7.0\r\n\r\n", "HTTP/1.1 400"},
      {"header line without a colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", "HTTP/1.1 400"},
      {"control byte in the target", "GET /a\001b HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400"},
      {"bad chunk", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "HTTP/1.1 400"},
      {"a 1 MiB header",
       "GET /healthz HTTP/1.1\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
      {"one 70 KiB header value",
       "GET /healthz HTTP/1.1\r\nX-Big: " + std::string(70 << 10, 'a') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"100 KiB of header that never ends",
       "GET /healthz HTTP/1.1\r\nX-Big: " + std::string(100 << 10, 'a'), "HTTP/1.1 431"},
      // A body framed in a coding the server does not read must not be taken for a request.
      {"gzip coding",
       "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n" + std::string(kHealthRequest),
       "HTTP/1.1 400"},
      {"a coding that only contains chunked",
       "POST / HTTP/1.1\r\nTransfer-Encoding: xchunked\r\n\r\n" + std::string(kHealthRequest),
       "HTTP/1.1 400"},
      {"chunked not last",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, identity\r\n\r\n" +
           std::string(kHealthRequest),
       "HTTP/1.1 400"},
      {"chunked twice",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: "
       "chunked\r\n\r\n0\r\n\r\n" +
           std::string(kHealthRequest),
       "HTTP/1.1 400"},
  };
  for (const Malformed& m : streams) {
    Client client(exporter.port());
    (void)client.Send(m.bytes);  // the server may answer and close before taking it all
    const std::string answer = client.ReadToEnd();
    EXPECT_THAT(answer, StartsWith(m.status)) << m.what;
    EXPECT_EQ(answer.find("HTTP/1.1 ", 1), std::string::npos) << m.what << ": a second answer";
    EXPECT_TRUE(client.PeerClosed()) << m.what;
    EXPECT_TRUE(Answers(exporter)) << m.what;
  }

  // Once the misbehaving clients go, their threads and descriptors go too; with only idle
  // connections left the stop is graceful.
  idle.resize(500);
  greedy.reset();
  halfway.reset();
  EXPECT_TRUE(Eventually([&] { return OpenDescriptors(exporter.pid()) == descriptors + 500; }))
      << OpenDescriptors(exporter.pid()) << " descriptors open, " << descriptors << " before";
  EXPECT_EQ(ZombieChildren(exporter.pid()), 0);
  exporter.Signal(SIGTERM);
  EXPECT_EQ(exporter.Wait(), 0);
  EXPECT_THAT(exporter.Log(), HasSubstr("Server gracefully stopped"));
}

TEST(FaultHttp, SilentSlowAndIdleConnectionsAreClosed) {
  ExporterProcess::Options options = Scenario("empty");
  options.yaml = "header_timeout: 1s\nidle_timeout: 2s\n";
  ExporterProcess exporter(options);
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  // A client that sends nothing, one that stops mid-header, one idle after an answer, and one
  // that pipelines requests until the server blocks writing to it, never reading an answer.
  Client silent(exporter.port());
  Client halfway(exporter.port());
  ASSERT_TRUE(halfway.Send("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Half"));
  Client idle(exporter.port());
  ASSERT_TRUE(idle.Send(kHealthRequest));
  ASSERT_THAT(idle.ReadAtLeast(1), StartsWith("HTTP/1.1 200"));
  Client greedy(exporter.port());
  ::fcntl(greedy.fd(), F_SETFL, O_NONBLOCK);
  std::string pipeline;
  for (int i = 0; i < 1000; ++i) pipeline += kLandingPageRequest;
  // Until the server stops reading: its writes wait for room, or it has given up on them.
  ASSERT_TRUE(Eventually([&] {
    return ::send(greedy.fd(), pipeline.data(), pipeline.size(), MSG_NOSIGNAL) < 0;
  })) << "the server kept reading the greedy client";
  EXPECT_TRUE(silent.PeerClosed());
  EXPECT_TRUE(halfway.PeerClosed());
  EXPECT_TRUE(idle.PeerClosed());
  EXPECT_TRUE(Eventually([&] { return greedy.HungUp(); })) << "the greedy client was kept";
  EXPECT_TRUE(Eventually([&] { return OpenSockets(exporter.pid()) == 1; })) << "the listener";
}

TEST(FaultHttp, AFloodOfSilentConnectionsCannotCrowdOutScrapes) {
  ExporterProcess::Options options = Scenario("empty");
  options.yaml = "max_connections: 20\nheader_timeout: 10m\nidle_timeout: 10m\n";
  ExporterProcess exporter(options);
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  // A scraper on another machine (127.0.0.1) connects first and has not sent its request yet
  // when the flood (from 127.0.0.2) begins: the flood's machine holds the most connections, so
  // the flood makes room with its own, however long the scraper has waited.
  Client scraper(exporter.port());
  ASSERT_TRUE(scraper.connected());
  // Five times more silent connections than the server keeps: each one past the limit closes
  // the one of the flood that has waited longest, so the server holds no more than its limit
  // and a scraper still gets in.
  std::vector<std::unique_ptr<Client>> flood;
  for (int i = 0; i < 100; ++i) {
    flood.push_back(std::make_unique<Client>(exporter.port(), "127.0.0.2"));
    ASSERT_TRUE(flood.back()->connected()) << i;
  }
  EXPECT_TRUE(Answers(exporter));
  ASSERT_TRUE(scraper.Send(kHealthRequest));
  EXPECT_THAT(scraper.ReadAtLeast(12), StartsWith("HTTP/1.1 200"))
      << "the scraper's connection was closed to make room for the flood";
  EXPECT_TRUE(Eventually([&] { return OpenSockets(exporter.pid()) <= 1 + 20; }))
      << OpenSockets(exporter.pid()) << " sockets open with a limit of 20 connections";
  const auto closed = [&] {
    return std::count_if(flood.begin(), flood.end(), [](const auto& client) {
      char byte;
      return ::recv(client->fd(), &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    });
  };
  EXPECT_TRUE(Eventually([&] { return closed() >= 80; })) << closed() << " closed by the server";
}

// Bad clients of one kind. Every tenth of a second a trickling client sends the next byte of a
// request head that never ends, and is reopened as soon as the server closes it, as an attacker's
// would be; a greedy one sends more pipelined requests for the landing page, as many as the
// server takes, and never reads an answer.
class Flood {
 public:
  enum class Kind { kTrickling, kGreedy };

  Flood(int port, int count, Kind kind) : port_(port), kind_(kind), slots_(count) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Flood() {
    stop_ = true;
    thread_.join();
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  // How many of its connections the server has closed so far.
  [[nodiscard]] int closed() const { return closed_; }
  // How many of its greedy connections the server no longer reads: their last send found no room.
  [[nodiscard]] int stuck() const { return stuck_; }

 private:
  struct Slot {
    std::unique_ptr<Client> client;
    std::size_t sent = 0;
    bool stuck = false;
    bool gone = false;  // closed by the server, not to be reopened
  };

  void Run() {
    while (!stop_) {
      for (Slot& slot : slots_) {
        if (slot.client && slot.client->HungUp()) {
          ++closed_;
          slot = Slot{.client = nullptr, .sent = 0, .stuck = false, .gone = kind_ == Kind::kGreedy};
        }
        if (slot.gone) continue;
        if (!slot.client) {
          slot.client = std::make_unique<Client>(port_);
          if (kind_ == Kind::kGreedy) ::fcntl(slot.client->fd(), F_SETFL, O_NONBLOCK);
        }
        if (!slot.client->connected()) continue;
        if (kind_ == Kind::kTrickling) {
          const std::string head = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ";
          const char next = slot.sent < head.size() ? head[slot.sent] : 'a';
          slot.sent += ::send(slot.client->fd(), &next, 1, MSG_NOSIGNAL) == 1;
        } else {
          slot.stuck = false;
          for (int i = 0; i < 8 && !slot.stuck; ++i) {
            slot.stuck =
                ::send(slot.client->fd(), pipeline_.data(), pipeline_.size(), MSG_NOSIGNAL) < 0 &&
                errno == EAGAIN;
          }
        }
      }
      stuck_ = static_cast<int>(
          std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.stuck; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  const int port_;
  const Kind kind_;
  const std::string pipeline_ = [] {
    std::string requests;
    for (int i = 0; i < 100; ++i) requests += kLandingPageRequest;
    return requests;
  }();
  std::vector<Slot> slots_;
  std::atomic<bool> stop_ = false;
  std::atomic<int> closed_ = 0;
  std::atomic<int> stuck_ = 0;
  std::thread thread_;
};

// A client sending its request head a byte at a time, or one that never reads its answers,
// holds its own connection only: once the server is full, such connections are closed to make
// room like silent ones, so that a scraper still gets in every time.
TEST(FaultHttp, FloodsOfTricklingOrGreedyClientsCannotCrowdOutScrapes) {
  struct Case {
    std::string name;
    Flood::Kind kind;
    int limit;    // max_connections
    int clients;  // of the flood
  };
  // A few greedy clients suffice: each takes megabytes of answers before the server blocks.
  const Case cases[] = {{"trickling heads", Flood::Kind::kTrickling, 20, 30},
                        {"pipelining without reading", Flood::Kind::kGreedy, 4, 4}};
  for (const Case& c : cases) {
    ExporterProcess::Options options = Scenario("empty");
    options.yaml =
        fmt::format("max_connections: {}\nheader_timeout: 10m\nidle_timeout: 10m\n", c.limit);
    ExporterProcess exporter(options);
    ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
    Flood flood(exporter.port(), c.clients, c.kind);
    // The server is full of them: trickling ones as soon as they are open, greedy ones once it
    // waits to write to each.
    ASSERT_TRUE(Eventually([&] {
      return c.kind == Flood::Kind::kTrickling ? OpenSockets(exporter.pid()) >= 1 + c.limit
                                               : flood.stuck() >= c.limit;
    })) << c.name
        << ": the flood never filled the server";
    int answered = 0;
    constexpr int kProbes = 5;
    for (int probe = 0; probe < kProbes; ++probe) {
      answered += Answers(exporter) && exporter.Get("/metrics").status == 200;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(answered, kProbes) << c.name;
    EXPECT_GT(flood.closed(), 0) << c.name;
    EXPECT_TRUE(Eventually([&] { return OpenSockets(exporter.pid()) <= 1 + c.limit; }))
        << c.name << ": " << OpenSockets(exporter.pid()) << " sockets open";
  }
}

// How a response read to the end of its connection ended.
enum class Ending { kWhole, kCut, kBroken };
struct Verdict {
  Ending ending;
  std::string why;
};

// The text inside a complete gzip stream, or nothing when the stream is incomplete or bad.
std::optional<std::string> Gunzip(const std::string& compressed) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string text;
  int result = Z_OK;
  while (result == Z_OK) {
    char buffer[65536];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    text.append(buffer, sizeof buffer - stream.avail_out);
  }
  const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!complete) return std::nullopt;
  return text;
}

// A response is whole when its framing is complete (the chunked terminator, or as many bytes as
// Content-Length says) and what it frames is a complete exposition; it is cut when the bytes
// end before the framing does. Anything else is broken: a truncated answer passed off as whole.
Verdict Judge(const std::string& raw) {
  const size_t headerEnd = raw.find("\r\n\r\n");
  if (headerEnd == std::string::npos) return {Ending::kCut, "inside the header"};
  if (!raw.starts_with("HTTP/1.1 200 ")) return {Ending::kBroken, raw.substr(0, 40)};
  const std::string header = raw.substr(0, headerEnd + 2);
  const bool gzip = header.find("\r\nContent-Encoding: gzip\r\n") != std::string::npos;
  std::string body;
  if (header.find("\r\nTransfer-Encoding: chunked\r\n") != std::string::npos) {
    for (size_t at = headerEnd + 4;;) {
      const size_t eol = raw.find("\r\n", at);
      if (eol == std::string::npos) return {Ending::kCut, "inside a chunk size"};
      const std::string digits = raw.substr(at, eol - at);
      if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return {Ending::kBroken, "chunk size " + digits};
      const size_t size = std::stoul(digits, nullptr, 16);
      const size_t end = eol + 2 + size + 2;
      if (size == 0) {
        if (raw.size() < end) return {Ending::kCut, "inside the terminator"};
        if (raw.size() > end || raw.compare(eol + 2, 2, "\r\n") != 0)
          return {Ending::kBroken, "bytes after the terminator"};
        break;
      }
      if (raw.size() < end) return {Ending::kCut, "inside a chunk"};
      if (raw.compare(end - 2, 2, "\r\n") != 0) return {Ending::kBroken, "chunk framing"};
      body += raw.substr(eol + 2, size);
      at = end;
    }
  } else if (const size_t length = header.find("\r\nContent-Length: ");
             length != std::string::npos) {
    body = raw.substr(headerEnd + 4);
    const size_t want = std::stoul(header.substr(length + 18));
    if (body.size() < want) return {Ending::kCut, "inside the body"};
    if (body.size() > want) return {Ending::kBroken, "more body than Content-Length"};
  } else {
    return {Ending::kBroken, "no framing"};
  }
  if (gzip) {
    auto text = Gunzip(body);
    if (!text) return {Ending::kBroken, "a whole response with an incomplete gzip stream"};
    body = std::move(*text);
  }
  // Families are sorted by name: the scrape's success comes after every cluster sample, and the
  // process metrics, the last of them process_virtual_memory_bytes, close every exposition.
  const size_t last = body.rfind("\nprocess_virtual_memory_bytes ");
  if (body.find("\nmorvane_scrape_success{collector=\"morvane\"} ") == std::string::npos ||
      last == std::string::npos || body.back() != '\n' ||
      body.find('\n', last + 1) + 1 != body.size())
    return {Ending::kBroken, "the exposition does not end with the process metrics"};
  return {Ending::kWhole, ""};
}

// The judge itself, on answers made by hand: it must tell a truncated answer passed off as whole
// from one cut at the connection.
TEST(FaultHttp, TheJudgeTellsWholeCutAndBrokenAnswersApart) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string text =
      "a 1\nmorvane_scrape_success{collector=\"morvane\"} 1\nprocess_virtual_memory_bytes 9e+06\n";
  const std::string chunk = fmt::format("{:x}\r\n{}\r\n", text.size(), text);
  const std::string early = "a 1\n";  // the exposition stops before the scrape's own samples
  struct Case {
    std::string raw;
    Ending want;
  };
  const Case cases[] = {
      {head + chunk + "0\r\n\r\n", Ending::kWhole},
      {head + chunk.substr(0, 20), Ending::kCut},
      {head + chunk + "0\r\n", Ending::kCut},
      {head.substr(0, 10), Ending::kCut},
      {head + "4\r\n" + early + "\r\n0\r\n\r\n", Ending::kBroken},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n" + text, Ending::kCut},
      {fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", text.size(), text),
       Ending::kWhole},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk +
           "0\r\n\r\n",
       Ending::kBroken},
  };
  for (const Case& c : cases) EXPECT_EQ(Judge(c.raw).ending, c.want) << c.raw;
}

// The scrapes share one run of each tool, held in cibadmin (the last cluster tool a scrape runs
// here) until the stop has begun; then it is let go and can end within the grace period. Every
// answer is whole or cut, never a truncated exposition, and since every scrape was still gathering
// at the stop, a whole answer is one the stop let finish: a stop that drops the connections it is
// serving leaves none.
TEST(FaultHttp, StopDuringABurstOfScrapesLetsAnswersFinish) {
  ExporterProcess exporter(Scenario("fault-tools"));
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  const std::filesystem::path fault = Inside(exporter, "/run/fault");
  std::filesystem::create_directories(fault);
  std::ofstream(fault / "cibadmin") << "gate\n";

  constexpr int kScrapes = 20;
  std::vector<std::string> answers(kScrapes);
  std::atomic<int> sent = 0;
  std::vector<std::thread> scrapes;
  for (int i = 0; i < kScrapes; ++i) {
    scrapes.emplace_back([&, i] {
      Client client(exporter.port());
      const std::string encoding = i % 2 == 0 ? "Accept-Encoding: gzip\r\n" : "";
      (void)client.Send("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + encoding +
                        "\r\n");
      ++sent;
      answers[i] = client.ReadToEnd();
    });
  }
  std::string held;  // the pid of the held cibadmin run
  const bool holding = Eventually([&] {
    for (const auto& entry : std::filesystem::directory_iterator(fault)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("cibadmin.waiting.")) held = name.substr(17);
    }
    return !held.empty() && sent == kScrapes;
  });
  exporter.Signal(SIGTERM);
  const bool stopping =
      Eventually([&] { return exporter.Log().find("Stopping Server") != std::string::npos; });
  std::ofstream(fault / ("cibadmin.go." + held)).flush();
  for (std::thread& scrape : scrapes) scrape.join();
  EXPECT_EQ(exporter.Wait(), 0);
  ASSERT_TRUE(holding) << "no scrape reached cibadmin";
  ASSERT_TRUE(stopping) << exporter.Log();

  int whole = 0;
  for (int i = 0; i < kScrapes; ++i) {
    const Verdict verdict = Judge(answers[i]);
    EXPECT_NE(verdict.ending, Ending::kBroken) << "scrape " << i << ": " << verdict.why;
    whole += verdict.ending == Ending::kWhole;
  }
  EXPECT_GT(whole, 0) << "the stop dropped every answer it was serving";
}

}  // namespace
}  // namespace e2e::fault
