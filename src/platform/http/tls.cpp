#include "platform/http/tls.h"

#include <mutex>
#include <sys/stat.h>

#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>

#include "platform/http/tls_context.h"
#include "platform/http/transport_stream.h"

namespace httpd {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;

class TlsSession final : public SecureTransport {
 public:
  TlsSession(Transport& socket, std::shared_ptr<TlsContext> context)
      : socket_(socket), context_(std::move(context)), stream_(socket, context_->Ssl()) {}

  errors::Result<void> Handshake() {
    boost::system::error_code ec;
    stream_.handshake(ssl::stream_base::server, ec);
    if (ec) return errors::Error("TLS handshake: " + ec.message());
    return {};
  }

  errors::Result<std::size_t> Read(std::span<char> buffer) override {
    boost::system::error_code ec;
    const std::size_t n = stream_.read_some(net::buffer(buffer.data(), buffer.size()), ec);
    if (n > 0) return n;
    // A peer that closes without close_notify ends the stream all the same.
    if (ec == net::error::eof || ec == ssl::error::stream_truncated) return std::size_t{0};
    return errors::Error("read: " + ec.message());
  }

  // Parts go out together, so that a chunk's size line, data and line end make one record.
  errors::Result<void> Write(std::span<const std::string_view> parts) override {
    pending_.clear();
    for (const std::string_view part : parts) pending_.append(part);
    boost::system::error_code ec;
    net::write(stream_, net::buffer(pending_), ec);
    if (pending_.capacity() > kKeptBytes) std::string().swap(pending_);
    if (ec) return errors::Error("write: " + ec.message());
    return {};
  }

  // Records come from the socket, so its reads keep the connection's deadline.
  void SetReadDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) override {
    socket_.SetReadDeadline(deadline);
  }

  void Close() override {
    // Sends close_notify without waiting for the peer's (the socket lingers instead).
    stream_.next_layer().StopReading();
    boost::system::error_code ec;
    stream_.shutdown(ec);
  }

 private:
  static constexpr std::size_t kKeptBytes = std::size_t{64} * 1024;

  Transport& socket_;
  const std::shared_ptr<TlsContext> context_;
  ssl::stream<TransportStream> stream_;
  std::string pending_;
};

// What identifies one version of a file: a rotation that renames a new file into place changes
// the inode, one that rewrites it changes the times or the size.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileStamp Of(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  }

  bool operator==(const FileStamp& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
  }
};

}  // namespace

struct TlsListener::State {
  std::mutex mutex;
  std::shared_ptr<TlsContext> context;
  // The files as last tried, loaded or not: a broken pair is tried once, not at every handshake.
  FileStamp cert;
  FileStamp key;
};

errors::Result<std::shared_ptr<TlsListener>> TlsListener::Create(TlsSettings settings,
                                                                 TlsEvents events) {
  // Stamped before loading: a change while loading is then seen at the next handshake.
  const FileStamp cert = FileStamp::Of(settings.certFile);
  const FileStamp key = FileStamp::Of(settings.keyFile);
  auto context = TlsContext::Build(settings);
  if (!context) return std::move(context).error();
  auto listener =
      std::make_shared<TlsListener>(std::move(settings), std::move(events), std::move(*context));
  listener->state_->cert = cert;
  listener->state_->key = key;
  return listener;
}

TlsListener::TlsListener(TlsSettings settings, TlsEvents events,
                         std::shared_ptr<TlsContext> context)
    : settings_(std::move(settings)),
      events_(std::move(events)),
      state_(std::make_shared<State>()) {
  state_->context = std::move(context);
}

std::shared_ptr<TlsContext> TlsListener::Current() {
  const FileStamp cert = FileStamp::Of(settings_.certFile);
  const FileStamp key = FileStamp::Of(settings_.keyFile);
  const std::lock_guard lock(state_->mutex);
  if (cert == state_->cert && key == state_->key) return state_->context;
  state_->cert = cert;
  state_->key = key;
  auto rebuilt = TlsContext::Build(settings_);
  if (rebuilt) {
    state_->context = std::move(*rebuilt);
  } else if (events_.reloadFailed) {
    events_.reloadFailed(rebuilt.error());
  }
  return state_->context;
}

errors::Result<std::unique_ptr<SecureTransport>> TlsListener::Handshake(Transport& socket,
                                                                        std::string_view peer) {
  auto session = std::make_unique<TlsSession>(socket, Current());
  if (auto shaken = session->Handshake(); !shaken) {
    if (events_.handshakeFailed) events_.handshakeFailed(peer, shaken.error());
    return std::move(shaken).error();
  }
  return std::unique_ptr<SecureTransport>(std::move(session));
}

}  // namespace httpd
