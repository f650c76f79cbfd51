#pragma once

namespace testing_support {

// While one of these lives, every new thread of the process is refused as when the system has
// none left: pthread_create fails with EAGAIN, so std::thread throws std::system_error. A test
// binary that uses it links refuse_threads.cpp, which stands in for pthread_create.
class RefuseThreads {
 public:
  RefuseThreads();
  ~RefuseThreads();
  RefuseThreads(const RefuseThreads&) = delete;
  RefuseThreads& operator=(const RefuseThreads&) = delete;
};

}  // namespace testing_support
