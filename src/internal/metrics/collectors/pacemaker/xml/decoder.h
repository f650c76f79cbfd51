// pacemaker/xml/: the streaming XML decoder that both Pacemaker parsers build on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/errors/result.h"

// A streaming decoder of the XML that the Pacemaker tools print. It walks the first element of a
// document and hands every element start, with its attributes, to a Handler that tracks where it
// is by a small state number: no tree is built.
//
// Everything before the first element that is not markup of the document is skipped: text (a
// byte-order mark, stray lines), comments and processing instructions; XML declarations are
// checked (UTF-8 only). Once the first element closes, nothing after it is read. A DOCTYPE may
// name the root but may not declare entities or refer to an external subset: no entity other than
// the predefined ones and character references is ever expanded, and attributes defaulted by a
// DTD are not reported.
namespace morvane::pacemaker::xml {

// The state of an element, as the handler numbers them. kDocument is the parent state of the
// first element; kIgnore, returned for an element, skips it with everything inside it.
using State = int;
inline constexpr State kDocument = 0;
inline constexpr State kIgnore = -1;

// The attributes written in one start tag, entity references decoded.
class Attributes {
 public:
  Attributes(std::string_view element, const char** pairs, int count)
      : element_(element), pairs_(pairs), count_(count) {}

  [[nodiscard]] std::string_view Element() const { return element_; }
  [[nodiscard]] size_t size() const { return static_cast<size_t>(count_); }
  [[nodiscard]] std::string_view Name(size_t i) const { return pairs_[2 * i]; }
  // Whether attribute i is named `name`; cheaper than comparing Name(i), which measures it.
  [[nodiscard]] bool NameIs(size_t i, std::string_view name) const {
    const char* n = pairs_[2 * i];
    return !name.empty() && n[0] == name[0] && std::strncmp(n, name.data(), name.size()) == 0 &&
           n[name.size()] == '\0';
  }
  [[nodiscard]] std::string_view Value(size_t i) const { return pairs_[2 * i + 1]; }

 private:
  std::string_view element_;
  const char** pairs_;
  int count_;
};

class Handler {
 public:
  virtual ~Handler() = default;
  // Called for an element whose parent is in state `parent` (kDocument for the first element)
  // and not ignored. Returns the element's state, kIgnore, or an error that fails the document.
  virtual errors::Result<State> Start(State parent, std::string_view name,
                                      const Attributes& attributes) = 0;
};

// Decodes `document` into `handler`. Errors: "EOF" when there is no element at all,
// "XML syntax error on line N: unexpected EOF" when the document stops inside the first element,
// "XML syntax error on line N: <what expat found>" for any other well-formedness error, a
// declared encoding other than UTF-8, a DOCTYPE that declares entities, and the handler's errors
// under "line N".
[[nodiscard]] errors::Result<void> Decode(std::string_view document, Handler& handler);

// Decodes `document` as Decode does, in two parts side by side: the elements that begin before
// offset `at` go to `before`, those from `at` on to `from`; both handlers see the first element
// start. Meant for an `at` where a child of the first element begins. Returns false, with the
// handlers holding nothing to keep, when the document cannot be split there: `at` is not between
// two children of the first element (or not in the document), the first element ends before it,
// or a DOCTYPE comes first.
// Errors are the ones Decode reports.
[[nodiscard]] errors::Result<bool> DecodeApart(std::string_view document, size_t at,
                                               Handler& before, Handler& from);

// Reads a boolean attribute value: empty gives false; else, blanks around it removed, one of
// 1 t T TRUE true True 0 f F FALSE false False.
[[nodiscard]] errors::Result<bool> ParseBool(std::string_view value);

// Reads a signed 64-bit integer attribute value: empty gives 0; else, blanks around it removed,
// decimal digits with an optional sign, within range.
[[nodiscard]] errors::Result<int64_t> ParseInt(std::string_view value);

}  // namespace morvane::pacemaker::xml
