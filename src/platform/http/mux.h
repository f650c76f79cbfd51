#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/result.h"
#include "platform/http/types.h"

namespace httpd {

// A Handler made of a function.
class FunctionHandler final : public Handler {
 public:
  using Function = std::function<void(ResponseWriter&, const Request&)>;
  explicit FunctionHandler(Function function) : function_(std::move(function)) {}
  void ServeHTTP(ResponseWriter& w, const Request& r) override { function_(w, r); }

 private:
  Function function_;
};

// Routes a request by its path to the handler of the most specific matching pattern. A pattern
// without a final "/" matches that path only; one with a final "/" matches every path below it,
// so "/" catches what nothing else takes. Paths holding "." or ".." segments or repeated
// slashes are first redirected (301) to their clean form, and "/tree" to "/tree/" when only the
// subtree is registered. No match answers 404. Method and host play no part.
//
// Routes are registered before serving starts and only read afterwards.
class Mux final : public Handler {
 public:
  // Refuses an empty pattern, one not beginning with "/", a pattern already registered and a
  // null handler.
  [[nodiscard]] errors::Result<void> Handle(std::string pattern, std::shared_ptr<Handler> handler);
  [[nodiscard]] errors::Result<void> HandleFunc(std::string pattern,
                                                FunctionHandler::Function function);

  void ServeHTTP(ResponseWriter& w, const Request& r) override;

 private:
  [[nodiscard]] Handler* Match(std::string_view path) const;
  [[nodiscard]] bool RedirectsToSubtree(std::string_view path) const;

  std::map<std::string, std::shared_ptr<Handler>, std::less<>> exact_;
  // Longest pattern first, so the first prefix found is the most specific.
  std::vector<std::pair<std::string, std::shared_ptr<Handler>>> subtrees_;
};

}  // namespace httpd
