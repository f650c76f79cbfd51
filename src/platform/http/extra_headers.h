#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/types.h"

namespace httpd {

// Sets fixed header fields on every response of a handler, before it runs (so a handler may
// still replace them).
class ExtraHeaders final : public Handler {
 public:
  ExtraHeaders(std::vector<std::pair<std::string, std::string>> fields,
               std::shared_ptr<Handler> next)
      : fields_(std::move(fields)), next_(std::move(next)) {}

  void ServeHTTP(ResponseWriter& w, const Request& r) override {
    for (const auto& [name, value] : fields_) w.Header().Set(name, value);
    next_->ServeHTTP(w, r);
  }

 private:
  const std::vector<std::pair<std::string, std::string>> fields_;
  const std::shared_ptr<Handler> next_;
};

}  // namespace httpd
