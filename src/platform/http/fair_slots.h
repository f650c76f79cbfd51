#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace httpd {

// A few slots for costly work, handed out in turns by source once they are all taken: the next
// free slot goes to the source whose turn it is, round by round. A source that sends many requests
// waits behind its own; a newcomer waits for one turn of each other source waiting, at most.
class FairSlots {
 public:
  explicit FairSlots(std::size_t slots);

  // A slot, given back when it goes out of scope.
  class Held {
   public:
    explicit Held(FairSlots& slots) : slots_(slots) {}
    ~Held() { slots_.Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held(Held&&) = delete;
    Held& operator=(Held&&) = delete;

   private:
    FairSlots& slots_;
  };

  // Waits for a slot in `source`'s turn.
  [[nodiscard]] Held Acquire(std::string_view source);

  // How many wait for a slot now.
  [[nodiscard]] std::size_t Waiting() const;

 private:
  struct Waiter {
    std::condition_variable woken;
    bool granted = false;
  };
  using Queues = std::map<std::string, std::deque<Waiter*>, std::less<>>;

  void Release();

  mutable std::mutex mutex_;
  std::size_t free_;
  std::size_t waiting_ = 0;
  Queues queues_;                       // only sources with someone waiting
  std::deque<Queues::iterator> turns_;  // each source of queues_ once, in the order of its turn
};

}  // namespace httpd
