/*
 * Hands out a fixed number of slots under one mutex and queues callers by source when none is
 * free. A source stands in turns_ exactly while its queue in queues_ holds a waiter, so both
 * change together.
 */
#include "platform/http/fair_slots.h"

#include <algorithm>

namespace httpd {

FairSlots::FairSlots(std::size_t slots) : free_(std::max<std::size_t>(slots, 1)) {}

FairSlots::Held FairSlots::Acquire(std::string_view source) {
  std::unique_lock lock(mutex_);
  if (free_ > 0 && turns_.empty()) {
    --free_;
    return Held(*this);
  }
  // Queued by pointer though it lives on this stack: Acquire returns only after Release has popped
  // it and set granted.
  Waiter self;
  const auto [queue, added] = queues_.try_emplace(std::string(source));
  queue->second.push_back(&self);
  if (added) turns_.push_back(queue);
  ++waiting_;
  self.woken.wait(lock, [&] { return self.granted; });
  return Held(*this);
}

std::size_t FairSlots::Waiting() const {
  const std::lock_guard lock(mutex_);
  return waiting_;
}

void FairSlots::Release() {
  const std::lock_guard lock(mutex_);
  if (turns_.empty()) {
    ++free_;
    return;
  }
  // The slot passes straight to the next waiter, so no newcomer can take it in between.
  const Queues::iterator queue = turns_.front();
  turns_.pop_front();
  Waiter* next = queue->second.front();
  queue->second.pop_front();
  if (queue->second.empty()) {
    queues_.erase(queue);
  } else {
    // Back of the line: with two waiters from A and one from B, the order is A, B, A.
    turns_.push_back(queue);
  }
  --waiting_;
  next->granted = true;
  // Notified under the mutex, so the waiter cannot return and destroy its condition variable
  // during this call.
  next->woken.notify_one();
}

}  // namespace httpd
