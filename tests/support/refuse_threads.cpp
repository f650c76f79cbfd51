#include "support/refuse_threads.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

namespace testing_support {
namespace {

std::atomic<bool> refusing{false};

}  // namespace

RefuseThreads::RefuseThreads() {
  refusing = true;
}
RefuseThreads::~RefuseThreads() {
  refusing = false;
}

}  // namespace testing_support

// Defined in the test binary, so the C++ library's thread starts reach it first; it hands the
// others on to the next definition (the sanitizer's, then the C library's).
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) noexcept {
  if (testing_support::refusing) return EAGAIN;
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  return next(thread, attributes, start, argument);
}
