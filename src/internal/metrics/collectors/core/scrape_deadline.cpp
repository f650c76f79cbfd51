#include "internal/metrics/collectors/core/scrape_deadline.h"

namespace morvane::core {
namespace {

// One per thread: a scrape is served on one connection thread from start to end.
thread_local std::optional<Deadline> current;

}  // namespace

DeadlineScope::DeadlineScope(std::optional<Deadline> deadline) : previous_(current) {
  current = deadline;
}

DeadlineScope::~DeadlineScope() {
  current = previous_;
}

std::optional<Deadline> CurrentDeadline() {
  return current;
}

}  // namespace morvane::core
