#include "platform/http/server.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/errors/errno_text.h"
#include "platform/files/fd.h"
#include "platform/http/connection.h"
#include "platform/http/socket.h"
#include "platform/http/tls.h"
#include "platform/memory/idle_trim.h"

namespace httpd {

struct ServerState {
  struct Connection {
    int fd;
    std::string host;           // the client's machine (HostOf its address)
    bool busy = false;          // its handler runs
    bool writeBlocked = false;  // one of its writes waits for the peer to make room
    bool closedByServer = false;
    std::uint64_t since = 0;  // a tick of `clock`, for choosing whom to close first

    // Whether the server may close it to make room: it waits for a request or reads one (a new
    // connection has sent nothing yet), or its peer does not take its answer.
    [[nodiscard]] bool Closable() const { return !busy || writeBlocked; }
  };

  ServerState(std::shared_ptr<Handler> h, std::shared_ptr<TlsListener> t, Limits l,
              std::function<void()> releaseMemory)
      : handler(std::move(h)), tls(std::move(t)), limits(l), trimmer(std::move(releaseMemory)) {}

  // Under `mutex`: closes a connection; its thread then ends and forgets it. A peer that does
  // not take its answer gets a reset: the unsent bytes are dropped rather than kept sending.
  static void CloseByServer(Connection& connection) {
    if (connection.writeBlocked) DropUnsentOnClose(connection.fd);
    shutdown(connection.fd, SHUT_RDWR);
    connection.closedByServer = true;
  }

  // Under `mutex`: applies `change` to a connection; one that thereby becomes closable queues
  // behind those that already were.
  template <class Change>
  void Update(Connection& connection, Change change) {
    const bool was = connection.Closable();
    change(connection);
    if (!was && connection.Closable()) connection.since = ++clock;
  }

  // Under `mutex`: whether one more connection fits, after closing one when the server is full:
  // a closable one of the client machine that holds the most connections, the one of those that
  // has waited longest. So a flood from one machine makes room with its own connections, and a
  // scraper elsewhere keeps its own. Connections closed by the server no longer count: their
  // threads are on the way out.
  bool MakeRoom() {
    if (limits.maxConnections == 0) return true;
    std::unordered_map<std::string_view, std::size_t> perHost;
    std::size_t open = 0;
    for (const auto& [id, connection] : connections) {
      if (connection.closedByServer) continue;
      ++open;
      ++perHost[connection.host];
    }
    if (open < limits.maxConnections) return true;
    Connection* chosen = nullptr;
    const auto rank = [&](const Connection& c) {
      return std::pair(perHost[c.host], std::numeric_limits<std::uint64_t>::max() - c.since);
    };
    for (auto& [id, connection] : connections) {
      if (connection.closedByServer || !connection.Closable()) continue;
      if (chosen == nullptr || rank(connection) > rank(*chosen)) chosen = &connection;
    }
    if (chosen == nullptr) return false;
    CloseByServer(*chosen);
    return true;
  }

  // Under `mutex`: stops the listener and closes the connections that wait for or read a
  // request. The listener is only shut down while Serve blocks in accept on it (Serve then
  // closes it), so its descriptor number cannot be reused under Serve.
  void BeginClosing() {
    closing = true;
    if (serving) {
      shutdown(listener.Get(), SHUT_RDWR);
    } else {
      listener.Reset();
    }
    for (auto& [id, connection] : connections) {
      if (!connection.busy && !connection.closedByServer) CloseByServer(connection);
    }
    changed.notify_all();
  }

  void Forget(std::uint64_t id) {
    const std::lock_guard lock(mutex);
    connections.erase(id);
    changed.notify_all();
  }

  const std::shared_ptr<Handler> handler;
  const std::shared_ptr<TlsListener> tls;  // null: plain HTTP
  const Limits limits;
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<bool> closing = false;  // written under `mutex`
  bool serving = false;
  files::Fd listener;
  std::uint64_t nextId = 0;
  std::uint64_t clock = 0;  // ticks whenever a connection becomes closable
  std::map<std::uint64_t, Connection> connections;
  // Connections at work (a handshake, a request) are its tasks: after a storm of them, what
  // they freed goes back to the system.
  memory::IdleTrimmer trimmer;
};

namespace {

errors::Error ServerClosed() {
  return errors::Error(kServerClosed, "http: Server closed");
}

class Tracker final : public ConnectionTracker {
 public:
  // A new connection is at work (its handshake, its first request) until it first idles.
  Tracker(ServerState& state, std::uint64_t id)
      : state_(state), id_(id), working_(std::in_place, state.trimmer) {}

  bool Idle() override {
    working_.reset();
    return Waiting();
  }

  bool Reading() override {
    if (!working_) working_.emplace(state_.trimmer);
    return Waiting();
  }

  bool Active() override {
    const std::lock_guard lock(state_.mutex);
    auto& connection = state_.connections.at(id_);
    state_.Update(connection, [](auto& c) { c.busy = true; });
    return !connection.closedByServer;
  }

  void WriteBlocked(bool blocked) override {
    const std::lock_guard lock(state_.mutex);
    // The last writes of a connection (its TLS close) come after the server forgot it.
    const auto found = state_.connections.find(id_);
    if (found == state_.connections.end()) return;
    state_.Update(found->second, [&](auto& c) { c.writeBlocked = blocked; });
  }

  bool Closing() const override { return state_.closing; }

 private:
  bool Waiting() {
    const std::lock_guard lock(state_.mutex);
    if (state_.closing) return false;
    auto& connection = state_.connections.at(id_);
    state_.Update(connection, [](auto& c) { c.busy = false; });
    return !connection.closedByServer;
  }

  ServerState& state_;
  const std::uint64_t id_;
  std::optional<memory::IdleTrimmer::Task> working_;
};

// Serves one connection on the calling thread, then closes it. The connection leaves the
// server's set before its descriptor is closed, so Shutdown never touches a reused number.
// On a TLS listener the handshake runs here too, on the connection's own thread.
void RunConnection(const std::shared_ptr<ServerState>& state, std::uint64_t id,
                   const Accepted& accepted) {
  // Declared first, so that the connection's memory is freed before its work ends.
  Tracker tracker(*state, id);
  SocketTransport socket(accepted.fd.Get(), &tracker);
  // A peer that reads nothing holds its connection no longer than an idle one.
  socket.SetWriteStallLimit(state->limits.timeouts.idle);
  std::unique_ptr<SecureTransport> secure;
  if (state->tls) {
    // A client that never finishes its handshake must not hold its thread either.
    if (const auto limit = state->limits.timeouts.header; limit.count() > 0) {
      socket.SetReadDeadline(std::chrono::steady_clock::now() + limit);
    }
    auto shaken = state->tls->Handshake(socket, accepted.remoteAddress);
    if (!shaken) {
      state->Forget(id);
      return;
    }
    secure = std::move(*shaken);
  }
  Transport& transport = secure ? static_cast<Transport&>(*secure) : socket;
  const ConnectionEnd end = ServeConnection(transport, *state->handler, tracker,
                                            accepted.remoteAddress, state->limits.timeouts);
  state->Forget(id);
  if (end == ConnectionEnd::kAfterAnswer) {
    if (secure) secure->Close();
    socket.Linger();
  }
}

void StartConnection(const std::shared_ptr<ServerState>& state, Accepted accepted) {
  std::uint64_t id = 0;
  {
    const std::lock_guard lock(state->mutex);
    if (state->closing || !state->MakeRoom()) return;
    id = state->nextId++;
    state->connections.emplace(
        id, ServerState::Connection{.fd = accepted.fd.Get(),
                                    .host = std::string(HostOf(accepted.remoteAddress)),
                                    .busy = false,
                                    .writeBlocked = false,
                                    .closedByServer = false,
                                    .since = ++state->clock});
  }
  auto owned = std::make_shared<Accepted>(std::move(accepted));
  try {
    std::thread([state, id, owned] { RunConnection(state, id, *owned); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: drop the connection (closed when `owned` goes, after Forget).
    state->Forget(id);
  }
}

// Failures of accept that pass once other connections close or memory frees up.
bool IsTemporary(int err) {
  return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

}  // namespace

Server::Server(std::string address, std::shared_ptr<Handler> handler,
               std::shared_ptr<TlsListener> tls, Limits limits, std::function<void()> releaseMemory)
    : address_(std::move(address)),
      state_(std::make_shared<ServerState>(std::move(handler), std::move(tls), limits,
                                           std::move(releaseMemory))) {}

Server::~Server() {
  const std::lock_guard lock(state_->mutex);
  if (!state_->closing) state_->BeginClosing();
}

errors::Result<void> Server::Listen() {
  const std::lock_guard lock(state_->mutex);
  if (state_->closing) return ServerClosed();
  if (state_->listener.Get() >= 0) return errors::Error("http: server is already listening");
  auto listener = ListenTcp(address_);
  if (!listener) return std::move(listener).error();
  state_->listener = std::move(*listener);
  return {};
}

errors::Result<void> Server::Serve() {
  int listener = -1;
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->closing) return ServerClosed();
    if (state_->listener.Get() < 0) return errors::Error("http: Serve called before Listen");
    if (state_->serving) return errors::Error("http: server is already serving");
    state_->serving = true;
    listener = state_->listener.Get();
  }
  const auto stop = [&] {
    const std::lock_guard lock(state_->mutex);
    state_->serving = false;
    state_->listener.Reset();
  };
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    Accepted accepted;
    const int err = Accept(listener, accepted);
    if (err == 0) {
      pause = std::chrono::milliseconds(5);
      StartConnection(state_, std::move(accepted));
      continue;
    }
    if (state_->closing) {
      stop();
      return ServerClosed();
    }
    if (err == EINTR || err == ECONNABORTED) continue;
    if (IsTemporary(err)) {
      // Out of descriptors or memory: wait a little longer each time, unless shut down.
      std::unique_lock lock(state_->mutex);
      state_->changed.wait_for(lock, pause, [&] { return state_->closing.load(); });
      pause = std::min(pause * 2, std::chrono::milliseconds(1000));
      continue;
    }
    const std::string where = BoundAddress();
    stop();
    return errors::Error("accept tcp " + where + ": " + errors::ErrnoText(err));
  }
}

errors::Result<void> Server::ListenAndServe() {
  if (auto listening = Listen(); !listening) return listening;
  return Serve();
}

std::string Server::BoundAddress() const {
  const std::lock_guard lock(state_->mutex);
  if (state_->listener.Get() < 0) return "";
  return LocalAddress(state_->listener.Get());
}

errors::Result<void> Server::Shutdown(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  state_->BeginClosing();
  const bool done =
      state_->changed.wait_until(lock, deadline, [&] { return state_->connections.empty(); });
  if (!done) return errors::Error(kDeadlineExceeded, "context deadline exceeded");
  return {};
}

}  // namespace httpd
