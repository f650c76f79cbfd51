#pragma once

#include <string_view>

#include "platform/errors/result.h"

namespace prom {

// A destination of bytes that may refuse them, as a client connection does once the client has
// gone; the writer of a stream stops at the first refusal.
class Writer {
 public:
  virtual ~Writer() = default;
  [[nodiscard]] virtual errors::Result<void> Write(std::string_view bytes) = 0;
};

}  // namespace prom
