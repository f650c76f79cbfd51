/*
 * Fills templates in a single pass from left to right, copying the text between fields unchanged
 * and putting each field's value in its place. The first fault ends the work, and no partial text
 * is returned.
 */
#include "internal/server/landpage/template.h"

#include <algorithm>

#include <fmt/format.h>

namespace morvane::server::landpage {

errors::Result<std::string> FillTemplate(std::string_view name, std::string_view text,
                                         std::span<const TemplateValue> values) {
  constexpr std::string_view kOpen = "{{.";
  constexpr std::string_view kClose = "}}";
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  // For "a{{.X}}b" with X = "1", `open` is 1, `close` is 5, `field` is "X" and `done` becomes 7;
  // the append after the loop adds "b".
  for (size_t open = text.find(kOpen); open != std::string_view::npos;
       open = text.find(kOpen, done)) {
    const size_t close = text.find(kClose, open + kOpen.size());
    if (close == std::string_view::npos) {
      return errors::Error(fmt::format("template: {}: unclosed field at offset {}", name, open));
    }
    const std::string_view field = text.substr(open + kOpen.size(), close - open - kOpen.size());
    const auto value = std::find_if(values.begin(), values.end(),
                                    [field](const TemplateValue& v) { return v.first == field; });
    if (value == values.end()) {
      return errors::Error(
          fmt::format("template: {}: no value for field \"{}\" at offset {}", name, field, open));
    }
    out.append(text.substr(done, open - done));
    out.append(value->second);
    done = close + kClose.size();
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace morvane::server::landpage
