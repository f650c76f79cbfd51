#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace errors {

// Identifies a class of errors that callers test for (like a sentinel error value): declare one
// `inline constexpr Kind kSomething{"something"};` and construct errors with it.
struct Kind {
  std::string_view name;
};

// An error value: a text and an optional cause. A wrapped error reads "context: cause".
class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}
  Error(const Kind& kind, std::string text) : text_(std::move(text)), kind_(&kind) {}

  // The whole text, contexts and causes included.
  [[nodiscard]] const std::string& Text() const { return text_; }
  // The wrapped cause, or nullptr.
  [[nodiscard]] const Error* Cause() const { return cause_.get(); }
  // True when this error or one of its causes was built with `kind`.
  [[nodiscard]] bool Is(const Kind& kind) const;

  friend Error Wrap(std::string_view context, Error cause);

 private:
  std::string text_;
  const Kind* kind_ = nullptr;
  std::shared_ptr<const Error> cause_;
};

// "context: cause", keeping the cause reachable through Cause() and Is().
[[nodiscard]] Error Wrap(std::string_view context, Error cause);

// The texts of `list` in order, separated by one blank, in brackets: "[a b]".
[[nodiscard]] std::string JoinTexts(std::span<const Error> list);

}  // namespace errors
