#pragma once

#include <condition_variable>
#include <mutex>

namespace morvane::server {

// A one-shot event: starts unset, is set once and never reset. Wait returns once it is set, at
// once when that happened before.
class OneShotEvent {
 public:
  void Close() {
    {
      const std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return closed_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
};

}  // namespace morvane::server
