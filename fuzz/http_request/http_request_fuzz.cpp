// A whole byte stream from a client through the connection code: request parsing, body
// discarding, routing and response framing, with reads cut at a chosen size and writes failing
// after a chosen budget.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/http/connection.h"
#include "platform/http/mux.h"

namespace {

// Plays the client from memory: reads hand out the input from its front, writes are charged to a
// budget and dropped. It holds only a view, so the fuzzer's bytes must outlive it.
class ScriptedTransport final : public httpd::Transport {
 public:
  ScriptedTransport(std::string_view input, std::size_t readSize, std::size_t writeBudget)
      : input_(input), readSize_(readSize), writeBudget_(writeBudget) {}

  errors::Result<std::size_t> Read(std::span<char> buffer) override {
    // With 10 bytes left, a read size of 4 and a larger buffer, successive reads give 4, 4, 2 and
    // then 0, the end of the stream.
    const std::size_t n = std::min({readSize_, buffer.size(), input_.size()});
    std::memcpy(buffer.data(), input_.data(), n);
    input_.remove_prefix(n);
    return n;
  }

  errors::Result<void> Write(std::span<const std::string_view> parts) override {
    for (const std::string_view part : parts) {
      // Testing before subtracting keeps the unsigned budget from wrapping. With 64 left, parts of
      // 40 and 30 bytes leave 24 and then fail.
      if (part.size() > writeBudget_) return errors::Error("write: broken pipe");
      writeBudget_ -= part.size();
    }
    return {};
  }

 private:
  std::string_view input_;
  const std::size_t readSize_;
  std::size_t writeBudget_;
};

// Accepts each state change and gives one fixed answer to Closing for the whole connection.
class FixedTracker final : public httpd::ConnectionTracker {
 public:
  explicit FixedTracker(bool closing) : closing_(closing) {}
  bool Idle() override { return true; }
  bool Reading() override { return true; }
  bool Active() override { return true; }
  void WriteBlocked(bool /*blocked*/) override {}
  bool Closing() const override { return closing_; }

 private:
  const bool closing_;
};

std::shared_ptr<httpd::Mux> Routes() {
  using httpd::Request;
  using httpd::ResponseWriter;
  auto mux = std::make_shared<httpd::Mux>();
  (void)mux->HandleFunc("/", [](ResponseWriter& w, const Request& r) { (void)w.Write(r.path); });
  (void)mux->HandleFunc("/stream", [](ResponseWriter& w, const Request&) {
    for (int i = 0; i < 3; ++i) {
      if (!w.Write(std::string(5000, 's'))) return;
    }
  });
  (void)mux->HandleFunc("/declared", [](ResponseWriter& w, const Request& r) {
    // The declared length stays 10 whatever the target's length, so the body can fall short of it
    // or run over.
    w.Header().Set("Content-Length", "10");
    (void)w.Write(r.target);
  });
  (void)mux->HandleFunc("/echo-header", [](ResponseWriter& w, const Request& r) {
    // Value and name are swapped on purpose of coverage: the client's header values become
    // response header names.
    for (const auto& [name, value] : r.header.All()) w.Header().Add(value, name);
    // An even count, zero included, answers 204, a status without a body, although a byte is
    // written next.
    w.WriteHeader(r.header.All().size() % 2 == 0 ? 204 : 299);
    (void)w.Write("x");
  });
  return mux;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto mux = Routes();
  if (size < 2) return 0;
  const std::size_t readSize = 1 + data[0];
  // A zero byte means no limit; 1 to 255 give 64 to 16320 bytes, so a write can fail partway
  // through an answer.
  const std::size_t writeBudget = data[1] == 0 ? SIZE_MAX : data[1] * std::size_t{64};
  // Shares its byte with the read size: a first byte of 3 gives reads of 4 bytes on a closing
  // connection.
  const bool closing = (data[0] & 1) != 0;
  ScriptedTransport transport(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2),
                              readSize, writeBudget);
  FixedTracker tracker(closing);
  (void)httpd::ServeConnection(transport, *mux, tracker, "192.0.2.1:4000");
  return 0;
}
