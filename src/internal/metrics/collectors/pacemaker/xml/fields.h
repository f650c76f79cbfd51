#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "internal/metrics/collectors/pacemaker/xml/decoder.h"
#include "platform/errors/result.h"

namespace morvane::pacemaker::xml {

// Binds an attribute name to a field of a record of type R: text, boolean or integer.
template <typename R>
struct Field {
  std::string_view attribute;
  std::variant<std::string R::*, bool R::*, int64_t R::*> member;
};

// The error of an attribute value that does not read as its field's type.
[[nodiscard]] errors::Error InvalidAttribute(const Attributes& attributes, size_t index,
                                             errors::Error cause);

// Sets each field of `record` whose attribute the start tag carries; fields of attributes it
// lacks keep their value, so a later occurrence of an element overwrites only what it names.
// Attributes that no field binds are ignored. A boolean or integer that does not read fails.
template <typename R, size_t N>
[[nodiscard]] errors::Result<void> Bind(R& record, const Field<R> (&fields)[N],
                                        const Attributes& attributes) {
  for (size_t i = 0; i < attributes.size(); ++i) {
    for (const Field<R>& field : fields) {
      if (!attributes.NameIs(i, field.attribute)) continue;
      const std::string_view value = attributes.Value(i);
      if (const auto* text = std::get_if<std::string R::*>(&field.member)) {
        record.*(*text) = value;
      } else if (const auto* flag = std::get_if<bool R::*>(&field.member)) {
        auto parsed = ParseBool(value);
        if (!parsed) return InvalidAttribute(attributes, i, std::move(parsed).error());
        record.*(*flag) = *parsed;
      } else {
        auto parsed = ParseInt(value);
        if (!parsed) return InvalidAttribute(attributes, i, std::move(parsed).error());
        record.*std::get<int64_t R::*>(field.member) = *parsed;
      }
      break;
    }
  }
  return {};
}

// Binds the attributes to `record` and gives the element `state`: the usual way a Handler
// enters an element that maps to a record.
template <typename R, size_t N>
[[nodiscard]] errors::Result<State> Enter(State state, R& record, const Field<R> (&fields)[N],
                                          const Attributes& attributes) {
  auto bound = Bind(record, fields, attributes);
  if (!bound) return std::move(bound).error();
  return state;
}

}  // namespace morvane::pacemaker::xml
