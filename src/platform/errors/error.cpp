/*
 * Links errors into chains through shared cause pointers, with each wrapper's text already holding
 * the texts below it.
 */
#include "platform/errors/error.h"

namespace errors {

bool Error::Is(const Kind& kind) const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    // Kinds match by address, not by name, so two kinds with equal names stay distinct.
    if (e->kind_ == &kind) return true;
  }
  return false;
}

Error Wrap(std::string_view context, Error cause) {
  Error wrapped(std::string(context) + ": " + cause.Text());
  wrapped.cause_ = std::make_shared<const Error>(std::move(cause));
  return wrapped;
}

std::string JoinTexts(std::span<const Error> list) {
  std::string text = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += ' ';
    text += list[i].Text();
  }
  text += ']';
  return text;
}

}  // namespace errors
