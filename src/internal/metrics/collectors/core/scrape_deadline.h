#pragma once

#include <chrono>
#include <optional>

namespace morvane::core {

// The time by which the scrape served on the calling thread must answer. The metrics handler
// sets it for as long as it serves a request; elsewhere there is none, and a collection waits
// for its components however long they take.
using Deadline = std::chrono::steady_clock::time_point;

class DeadlineScope {
 public:
  explicit DeadlineScope(std::optional<Deadline> deadline);
  ~DeadlineScope();
  DeadlineScope(const DeadlineScope&) = delete;
  DeadlineScope& operator=(const DeadlineScope&) = delete;

 private:
  std::optional<Deadline> previous_;
};

[[nodiscard]] std::optional<Deadline> CurrentDeadline();

}  // namespace morvane::core
