#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/errors/result.h"

namespace morvane::server::landpage {

// One value of a template: the field name without the dot, and its text.
using TemplateValue = std::pair<std::string_view, std::string_view>;

// Fills the fields of the template `text`, each written "{{.Field}}", with `values`. Values go in
// as they are, without escaping, and are not searched for fields themselves. An unclosed field or
// one without a value is a fault of the template, reported as
// "template: <name>: ..." with the offset of the field.
[[nodiscard]] errors::Result<std::string> FillTemplate(std::string_view name, std::string_view text,
                                                       std::span<const TemplateValue> values);

}  // namespace morvane::server::landpage
