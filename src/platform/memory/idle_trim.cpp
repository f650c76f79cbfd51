#include "platform/memory/idle_trim.h"

#include <malloc.h>
#include <system_error>
#include <utility>

namespace memory {

void ReleaseFreeMemory() {
  malloc_trim(0);
}

IdleTrimmer::IdleTrimmer(std::function<void()> trim, std::chrono::milliseconds quiet)
    : trim_(std::move(trim)), quiet_(quiet) {}

IdleTrimmer::~IdleTrimmer() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (quietTrims_.joinable()) quietTrims_.join();
}

void IdleTrimmer::Started() {
  const std::lock_guard lock(mutex_);
  if (++inFlight_ > 1) overlapped_ = true;
  trimAt_.reset();
}

// Trims under the lock, so that no task runs while memory goes back: a task that begins
// meanwhile waits for the trim (a few milliseconds at most).
void IdleTrimmer::Ended() {
  std::unique_lock lock(mutex_);
  if (--inFlight_ > 0) return;
  if (overlapped_) {
    overlapped_ = false;
    trim_();
    return;
  }
  if (noThread_) return;
  if (!quietTrims_.joinable()) {
    try {
      quietTrims_ = std::thread([this] { TrimWhenQuiet(); });
    } catch (const std::system_error&) {
      noThread_ = true;
      return;
    }
  }
  trimAt_ = Clock::now() + quiet_;
  lock.unlock();
  changed_.notify_all();
}

void IdleTrimmer::TrimWhenQuiet() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!trimAt_) {
      changed_.wait(lock);
    } else if (Clock::now() >= *trimAt_) {
      trimAt_.reset();
      trim_();
    } else {
      changed_.wait_until(lock, *trimAt_);
    }
  }
}

}  // namespace memory
