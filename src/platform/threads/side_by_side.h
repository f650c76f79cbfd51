#pragma once

#include <system_error>
#include <thread>

// Work that runs on the second core when the system grants a thread.
namespace threads {

// Runs `beside` on a thread of its own while `here` runs on the caller's, and returns once both
// are done. Without a thread to spare (the system refuses one) they run one after the other,
// `here` first.
template <typename Beside, typename Here>
void RunSideBySide(Beside&& beside, Here&& here) {
  std::thread thread;
  try {
    thread = std::thread([&beside] { beside(); });
  } catch (const std::system_error&) {
    // Not started: run below, in turn.
  }
  here();
  if (thread.joinable()) {
    thread.join();
  } else {
    beside();
  }
}

}  // namespace threads
