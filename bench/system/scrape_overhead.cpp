// scrape_overhead --port P [--calls FILE] [--scrapes N] [--warmup N] [--pid PID]
//
// What a scrape costs beyond the tools it runs. Each round first runs the tool calls of FILE
// one after the other with bare posix_spawn (the same fake tools, same arguments, output
// captured), then scrapes http://127.0.0.1:P/metrics once over one keep-alive connection.
// Pairing the two in every round keeps a busy machine's drift out of their difference.
// FILE holds one call a line, "NAME ARG...", for /usr/sbin/NAME (what the sandbox's fake tools
// record in SANDBOX_CALLS). With --pid, the CPU time of that process (the exporter) itself and
// of its reaped children is read from /proc before and after the rounds.
// Prints key=value lines, times in microseconds.
#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "system/spawn_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  unsigned short port = 0;
  std::string calls;
  int scrapes = 200;
  int warmup = 5;
  long pid = 0;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--port") {
      options.port = static_cast<unsigned short>(std::atoi(value));
    } else if (name == "--calls") {
      options.calls = value;
    } else if (name == "--scrapes") {
      options.scrapes = std::atoi(value);
    } else if (name == "--warmup") {
      options.warmup = std::atoi(value);
    } else if (name == "--pid") {
      options.pid = std::atol(value);
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || options.port == 0 || options.scrapes < 1) return std::nullopt;
  return options;
}

// One tool call as argv: the strings and the pointers into them that posix_spawn takes.
class Call {
 public:
  explicit Call(const std::string& line) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) words_.push_back(words_.empty() ? "/usr/sbin/" + word : word);
    for (std::string& w : words_) argv_.push_back(w.data());
    argv_.push_back(nullptr);
  }
  [[nodiscard]] bool Empty() const { return words_.empty(); }
  [[nodiscard]] char* const* Argv() const { return argv_.data(); }
  [[nodiscard]] const std::string& Path() const { return words_.front(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

std::vector<Call> ReadCalls(const std::string& path) {
  std::vector<Call> calls;
  if (path.empty()) return calls;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    Call call(line);
    if (!call.Empty()) calls.push_back(std::move(call));
  }
  return calls;
}

bool RunTools(const std::vector<Call>& calls) {
  for (const Call& call : calls) {
    if (spawn_capture(call.Argv()) < 0) {
      std::fprintf(stderr, "scrape_overhead: cannot run %s\n", call.Path().c_str());
      return false;
    }
  }
  return true;
}

// Microseconds of CPU time of process `pid`: itself (utime + stime) and its waited-for
// children (cutime + cstime), from /proc/PID/stat.
struct ProcessCpu {
  double self = 0;
  double children = 0;
};

std::optional<ProcessCpu> ReadProcessCpu(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks; the fields after it are counted from its ")".
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> values;
  for (std::string field; fields >> field;) values.push_back(field);
  // Fields 14 to 17 of stat(5); values[0] is field 3.
  if (values.size() < 15) return std::nullopt;
  const double tick = 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
  const auto at = [&](size_t field) { return std::strtod(values[field - 3].c_str(), nullptr); };
  return ProcessCpu{(at(14) + at(15)) * tick, (at(16) + at(17)) * tick};
}

double ChildrenCpu() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// One keep-alive HTTP/1.1 connection on a plain socket, read in large pieces: the client must
// cost far less than the exporter it measures, even for a body of megabytes (a general-purpose
// HTTP client spent more time taking a large chunked body apart than the exporter took to
// build it).
class Scraper {
 public:
  explicit Scraper(unsigned short port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    }
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Scraper() {
    if (fd_ >= 0) close(fd_);
  }
  Scraper(const Scraper&) = delete;
  Scraper& operator=(const Scraper&) = delete;

  // The body of one GET /metrics, or nothing when the answer is not 200.
  std::optional<std::string> Scrape() {
    static constexpr std::string_view kRequest = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(fd_, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(kRequest.size())) {
      throw std::runtime_error("the request could not be sent");
    }
    const size_t headEnd = Find("\r\n\r\n") + 4;
    std::string head(Received().substr(0, headEnd));
    std::ranges::transform(head, head.begin(), [](char c) { return std::tolower(c); });
    Consume(headEnd);
    std::string body;
    body.reserve(lastBodySize_);
    if (head.find("\r\ntransfer-encoding: chunked\r\n") != std::string::npos) {
      for (;;) {
        const size_t lineEnd = Find("\r\n");
        const size_t size = std::strtoul(Received().data(), nullptr, 16);
        Consume(lineEnd + 2);
        if (size == 0) break;
        Want(size + 2);
        body.append(Received().substr(0, size));
        Consume(size + 2);
      }
      Consume(Find("\r\n") + 2);  // the end of the (empty) trailer
    } else {
      const size_t at = head.find("\r\ncontent-length:");
      if (at == std::string::npos) throw std::runtime_error("an answer without a length");
      const size_t size = std::strtoul(head.c_str() + at + 17, nullptr, 10);
      Want(size);
      body.assign(Received().substr(0, size));
      Consume(size);
    }
    lastBodySize_ = body.size();
    if (!head.starts_with("http/1.1 200 ")) return std::nullopt;
    return body;
  }

 private:
  [[nodiscard]] std::string_view Received() const {
    return {buffer_.data() + begin_, end_ - begin_};
  }
  void Consume(size_t n) { begin_ += n; }

  // The offset of `text` in the received bytes, reading until it arrives.
  size_t Find(std::string_view text) {
    for (;;) {
      if (const size_t at = Received().find(text); at != std::string_view::npos) return at;
      Receive();
    }
  }
  void Want(size_t n) {
    while (end_ - begin_ < n) Receive();
  }
  void Receive() {
    if (begin_ == end_) begin_ = end_ = 0;
    if (buffer_.size() - end_ < kPiece) {
      // Keep what is still unread at the front, and make room for one more piece.
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      if (buffer_.size() - end_ < kPiece) buffer_.resize(end_ + kPiece);
    }
    const ssize_t n = recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
    if (n <= 0) throw std::runtime_error("the connection ended early");
    end_ += static_cast<size_t>(n);
  }

  static constexpr size_t kPiece = 1024 * 1024;
  int fd_;
  std::vector<char> buffer_ = std::vector<char>(kPiece);
  size_t begin_ = 0;
  size_t end_ = 0;
  size_t lastBodySize_ = 0;
};

// The exporter's own verdict, its "morvane_scrape_success" sample ("name 1" or
// "name{labels} 1"); other exporters, measured for reference, have none and pass.
bool Succeeded(std::string_view body) {
  constexpr std::string_view kName = "\nmorvane_scrape_success";
  const size_t at = body.find(kName);
  if (at == std::string_view::npos) return true;
  const size_t end = body.find('\n', at + 1);
  const std::string_view line =
      body.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
  return line.ends_with(" 1");
}

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// The q-quantile (0..1) of `values`, nearest rank.
double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
  return values[rank];
}

void PrintSpread(const char* name, const std::vector<double>& values) {
  std::printf("%s_median_us=%.1f\n%s_p10_us=%.1f\n%s_p90_us=%.1f\n", name, Quantile(values, 0.5),
              name, Quantile(values, 0.1), name, Quantile(values, 0.9));
}

int Measure(const Options& options) {
  const std::vector<Call> calls = ReadCalls(options.calls);
  Scraper scraper(options.port);
  size_t bodyBytes = 0;
  int failedScrapes = 0;
  const auto round = [&](std::vector<double>* tools, std::vector<double>* scrapes) {
    const Clock::time_point t0 = Clock::now();
    if (!RunTools(calls)) return false;
    const Clock::time_point t1 = Clock::now();
    const std::optional<std::string> body = scraper.Scrape();
    const Clock::time_point t2 = Clock::now();
    if (!body) return false;
    bodyBytes = body->size();
    if (!Succeeded(*body)) ++failedScrapes;
    if (tools != nullptr) tools->push_back(Micros(t1 - t0));
    if (scrapes != nullptr) scrapes->push_back(Micros(t2 - t1));
    return true;
  };
  for (int i = 0; i < options.warmup; ++i) {
    if (!round(nullptr, nullptr)) return 1;
  }
  failedScrapes = 0;

  std::vector<double> tools;
  std::vector<double> scrapes;
  const std::optional<ProcessCpu> cpuBefore =
      options.pid > 0 ? ReadProcessCpu(options.pid) : std::nullopt;
  const double toolCpuBefore = ChildrenCpu();
  for (int i = 0; i < options.scrapes; ++i) {
    if (!round(&tools, &scrapes)) {
      std::fprintf(stderr, "scrape_overhead: round %d failed\n", i);
      return 1;
    }
  }
  const double toolCpu = ChildrenCpu() - toolCpuBefore;
  const std::optional<ProcessCpu> cpuAfter =
      options.pid > 0 ? ReadProcessCpu(options.pid) : std::nullopt;

  std::vector<double> overheads(scrapes.size());
  for (size_t i = 0; i < scrapes.size(); ++i) overheads[i] = scrapes[i] - tools[i];
  const double n = options.scrapes;
  std::printf("scrapes=%d\ncalls=%zu\nbody_bytes=%zu\nfailed_scrapes=%d\n", options.scrapes,
              calls.size(), bodyBytes, failedScrapes);
  PrintSpread("tools", tools);
  PrintSpread("scrape", scrapes);
  PrintSpread("overhead", overheads);
  if (!calls.empty()) std::printf("ratio=%.3f\n", Quantile(scrapes, 0.5) / Quantile(tools, 0.5));
  std::printf("tools_cpu_per_round_us=%.1f\n", toolCpu / n);
  if (cpuBefore && cpuAfter) {
    std::printf("exporter_cpu_per_scrape_us=%.1f\nexporter_children_cpu_per_scrape_us=%.1f\n",
                (cpuAfter->self - cpuBefore->self) / n,
                (cpuAfter->children - cpuBefore->children) / n);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: scrape_overhead --port P [--calls FILE] [--scrapes N] [--warmup N] "
                 "[--pid PID]\n");
    return 2;
  }
  try {
    return Measure(*options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scrape_overhead: %s\n", e.what());
    return 1;
  }
}
